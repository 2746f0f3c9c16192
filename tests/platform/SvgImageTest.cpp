#include "../support/TempFolder.h"

#include "platform/SvgImage.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

using namespace Vornek::Platform;

namespace
{
    const std::string Icon = "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>"
                             "<rect x='0' y='0' width='16' height='8' fill='#ff0000'/>"
                             "<rect x='0' y='8' width='8' height='8' fill='#00ff00' fill-opacity='0.5'/></svg>";

    std::shared_ptr<SvgImage> Parse(const std::string& text)
    {
        return SvgImage::Parse(text.data(), text.size());
    }

    std::array<int, 4> Pixel(const std::vector<uint8_t>& rgba, int width, int x, int y)
    {
        const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
}

TEST(SvgImage, TakesItsSizeFromTheDocumentOrItsViewBox)
{
    auto icon = Parse(Icon);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Width(), 16.0);
    EXPECT_EQ(icon->Height(), 16.0);

    auto boxed = Parse("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 12'/>");
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->Width(), 24.0);
    EXPECT_EQ(boxed->Height(), 12.0);

    auto inches = Parse("<svg xmlns='http://www.w3.org/2000/svg' width='1in' height='0.5in'/>");
    ASSERT_NE(inches, nullptr);
    EXPECT_EQ(inches->Width(), 96.0);

    EXPECT_EQ(Parse("not svg"), nullptr);
    EXPECT_EQ(SvgImage::Parse(nullptr, 0), nullptr);
}

TEST(SvgImage, DrawsScaledIntoStraightRgba)
{
    auto icon = Parse(Icon);
    ASSERT_NE(icon, nullptr);
    std::vector<uint8_t> rgba(32 * 32 * 4, 7);
    ASSERT_TRUE(icon->Render(2.0f, 32, 32, rgba.data()));
    EXPECT_EQ(Pixel(rgba, 32, 16, 4), (std::array<int, 4>{255, 0, 0, 255}));
    const std::array<int, 4> half = Pixel(rgba, 32, 4, 24);
    EXPECT_EQ(half[1], 255); // not darkened by premultiplication
    EXPECT_NEAR(half[3], 128, 1);
    EXPECT_EQ(Pixel(rgba, 32, 24, 24), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(SvgImage, LoadsNothingFromOutsideTheDocument)
{
    Vornek::Testing::TempFolder folder;
    const std::string picture = folder.Write("red.svg", Icon);
    const std::string outer = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                              "width='16' height='16'><image width='16' height='16' xlink:href='file://" +
                              picture + "'/></svg>";
    auto image = Parse(outer);
    ASSERT_NE(image, nullptr);
    std::vector<uint8_t> rgba(16 * 16 * 4, 0);
    image->Render(1.0f, 16, 16, rgba.data());
    EXPECT_EQ(Pixel(rgba, 16, 8, 4)[3], 0);
}

TEST(SvgImage, DocumentsParsedWhileTheLibraryOpensOnAWorkerWaitForIt)
{
    SvgImage::StartLoadingLibrary();
    SvgImage::StartLoadingLibrary(); // a second start is no second worker
    std::vector<std::shared_ptr<SvgImage>> parsed(4);
    std::vector<std::thread> parsers;
    for (auto& image : parsed)
        parsers.emplace_back([&image] { image = Parse(Icon); });
    for (auto& parser : parsers)
        parser.join();
    for (const auto& image : parsed)
    {
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Width(), 16.0);
    }
    EXPECT_EQ(Parse("not svg"), nullptr);
}
