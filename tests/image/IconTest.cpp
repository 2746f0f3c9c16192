/*
 * Checks how SVG icons are recognised, sized, rasterised, cached, copied and saved. Most tests
 * pass SVG text through FromText, which loads it from a memory stream, then rasterise it at a
 * scale and look at the pixmap's size or pixels; others go through files in the temporary project
 * folder. Refused icons and scales show up as null results, and several tests that check the
 * printed reports clear the collected lines first so that earlier output does not count.
 */
#include "ImageAssetFixture.h"

#include "core/Paths.h"
#include "image/Icon.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>

using namespace Vornek;
using namespace Vornek::Testing;
using testing::ElementsAre;

namespace
{
    // A 24 x 24 icon: an opaque red top half and a blue disc of radius 6 centred in the bottom half.
    const std::string Picture = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\">"
                                "<rect width=\"24\" height=\"12\" fill=\"#ff0000\"/>"
                                "<circle cx=\"12\" cy=\"18\" r=\"6\" fill=\"#0000ff\"/></svg>";

    class IconTest : public ImageAssetTest
    {
    protected:
        std::shared_ptr<Icon> FromText(const std::string& text)
        {
            auto bytes = CreateBuffer(text.size());
            if (!text.empty())
                std::memcpy(bytes->Data(), text.data(), text.size());
            return LoadIcon(CreateBufferStream(bytes));
        }
    };

    Vec4 At(const Pixmap& pixmap, int x, int y)
    {
        return pixmap.Sample(iVec2(x, y));
    }
}

TEST_F(IconTest, RecognisesSvgByItsFirstBytesExactly)
{
    EXPECT_NE(FromText(Picture), nullptr);
    EXPECT_NE(FromText("<?xml version=\"1.0\"?>" + Picture), nullptr);
    // The signature must be the very first bytes and in lower case: a leading space, capitals or a
    // UTF-8 byte order mark each make loading fail, although the rest of the document is complete.
    EXPECT_EQ(FromText(" " + Picture), nullptr);
    EXPECT_EQ(FromText("<SVG" + Picture.substr(4)), nullptr);
    EXPECT_EQ(FromText("\xEF\xBB\xBF" + Picture), nullptr);
    EXPECT_EQ(FromText("<svg"), nullptr);
    EXPECT_EQ(FromText("<svg this is not a document"), nullptr);
}

TEST_F(IconTest, RasterisesAtTheRoundedScaledSizeAndLooksLikeTheDrawing)
{
    auto icon = FromText(Picture);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size, iVec2(24, 24));
    // 24 * 0.01 is 0.24, which rounds to 0 pixels, and an empty image is refused.
    EXPECT_EQ(icon->Rasterize(0.01f), nullptr);
    EXPECT_EQ(icon->Rasterize(0.0f), nullptr);
    EXPECT_EQ(icon->Rasterize(-1.0f), nullptr);

    auto pixmap = icon->Rasterize(1.5f);
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(pixmap->size, iVec2(36, 36));
    EXPECT_EQ(pixmap->format, TEXTURE_RGBA);
    const float tolerance = 1.5f / 255.0f;
    // Dividing by 1.5 leads back to the drawing: (12, 5.3) lies in the red half, while (18, 27)
    // below is the disc's centre (12, 18) and (1, 34) falls in the empty corner.
    const Vec4 red = At(*pixmap, 18, 8);
    EXPECT_NEAR(red.x, 1.0f, tolerance);
    EXPECT_NEAR(red.y, 0.0f, tolerance);
    EXPECT_NEAR(red.w, 1.0f, tolerance);
    const Vec4 blue = At(*pixmap, 18, 27);
    EXPECT_NEAR(blue.z, 1.0f, tolerance);
    EXPECT_NEAR(At(*pixmap, 1, 34).w, 0.0f, tolerance);

    // The disc's coverage adds up to its area at that scale, within a pixel's worth at the edge.
    double coverage = 0;
    // Rows from 12 * 1.5 = 18 on leave the red half out of the sum.
    for (int y = 18; y < 36; ++y)
        for (int x = 0; x < 36; ++x)
            coverage += At(*pixmap, x, y).w;
    // Radius 6 becomes 9, so the area is about 254.5 and the tolerance, a tenth of the
    // circumference, about 5.7.
    const double area = 3.14159265358979 * 9.0 * 9.0;
    EXPECT_NEAR(coverage, area, 2.0 * 3.14159265358979 * 9.0 * 0.1);
}

TEST_F(IconTest, AnIconOfTheProgramsOwnTextDrawsSavesAndCopiesLikeALoadedOne)
{
    const auto loaded = FromText(Picture);
    const auto made = CreateIcon(Picture, iVec2(24, 24));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->size, iVec2(24, 24));
    const auto copy = std::dynamic_pointer_cast<Icon>(made->Copy());
    ASSERT_NE(copy, nullptr);
    for (const auto& icon : {made, copy})
    {
        const auto expected = loaded->Rasterize(1.5f, false);
        const auto pixmap = icon->Rasterize(1.5f, false);
        ASSERT_NE(pixmap, nullptr);
        ASSERT_EQ(pixmap->size, expected->size);
        EXPECT_EQ(std::memcmp(pixmap->pixels->Data(), expected->pixels->Data(), expected->pixels->GetSize()), 0);
    }
    ASSERT_TRUE(made->Save(u"made.svg", SAVE_QUIET));
    EXPECT_EQ(project.Read("made.svg"), Picture);
    // Text that is no document draws nothing, and says so by giving no pixmap.
    EXPECT_EQ(CreateIcon("<svg this is not a document", iVec2(24, 24))->Rasterize(1.0f), nullptr);
}

TEST_F(IconTest, DocumentSizesOutsideTheImageCapsAreRefusedWithALine)
{
    struct Case
    {
        std::string width, height;
        bool loads;
    };
    // The accepted 16384 x 4096 is 67108864 pixels; 16384 x 4097 breaks the area limit and 16385 x
    // 1 the side limit. The huge values go beyond int, and 1e300 and 1e39 beyond float as well,
    // and must still be refused rather than wrap into range.
    const Case cases[] = {
        {"16384", "4096", true},     {"1", "1", true},         {"0", "24", false},
        {"24", "0.5", false},        {"-24", "24", false},     {"16385", "1", false},
        {"1", "16385", false},       {"16384", "4097", false}, {"3000000000", "3000000000", false},
        {"1e300", "24", false},      {"24", "1e39", false},
    };
    for (const Case& c : cases)
    {
        PrintedLines::Clear();
        const auto icon = FromText("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + c.width + "\" height=\"" +
                                   c.height + "\"/>");
        EXPECT_EQ(icon != nullptr, c.loads) << c.width << " x " << c.height;
        EXPECT_EQ(PrintedLines::AnyStartsWith("Error: Icon of "), !c.loads) << c.width << " x " << c.height;
    }
}

TEST_F(IconTest, RasterisingBeyondTheImageCapsIsRefusedBeforeAnyPixelIsMade)
{
    auto icon = FromText(Picture);
    ASSERT_NE(icon, nullptr);
    // 700 gives a side of 16800, over the limit; 600 gives 14400, which fits, but 207360000 pixels
    // in all. The rest leave the range of int, and 3e38 * 24 overflows float to infinity.
    for (float scale : {700.0f, 600.0f, 1e30f, 3e38f, INFINITY})
    {
        PrintedLines::Clear();
        EXPECT_EQ(icon->Rasterize(scale, false), nullptr) << scale;
        EXPECT_TRUE(PrintedLines::AnyStartsWith("Error: Icon of ")) << scale;
    }
}

TEST_F(IconTest, CachesRasterisationsWeaklyPerScale)
{
    auto icon = FromText(Picture);
    auto first = icon->Rasterize(2.0f, true);
    EXPECT_EQ(icon->Rasterize(2.0f, true), first);
    EXPECT_NE(icon->Rasterize(2.0f, false), first);
    // Dropping the last handle lets the weakly cached pixmap expire, so the next call has to draw
    // it again.
    first.reset();
    auto again = icon->Rasterize(2.0f, true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->size, iVec2(48, 48));
}

TEST_F(IconTest, SavingWritesTheTextAsReadWithoutAddingAZeroByte)
{
    const std::string path = Write("icons/star.svg", Picture);
    auto icon = LoadIcon(WString(path));
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(icon->Save(u"copy.SVG", SAVE_QUIET));
    EXPECT_EQ(project.Read("copy.SVG"), Picture);
    // Loading and saving again and again keeps the file as it was.
    for (int round = 0; round < 3; ++round)
    {
        auto reloaded = LoadIcon(u"copy.SVG", LOAD_UNMANAGED);
        ASSERT_NE(reloaded, nullptr);
        ASSERT_TRUE(reloaded->Save(u"copy.SVG", SAVE_QUIET));
    }
    EXPECT_EQ(project.Read("copy.SVG"), Picture);

    // Drops the earlier loading line, so that the refused png can be checked to print nothing
    // although it is not quiet.
    PrintedLines::Clear();
    EXPECT_FALSE(icon->Save(u"copy.png", SAVE_DEFAULT));
    EXPECT_TRUE(PrintedLines::Lines().empty());
    EXPECT_TRUE(icon->Save(u"loud.svg", SAVE_DEFAULT));
    EXPECT_THAT(PrintedLines::Lines(), ElementsAre("Saving icon \"loud.svg\"."));
}

TEST_F(IconTest, ACopyDrawsLikeItsSourceAndCanBeSaved)
{
    auto icon = FromText(Picture);
    auto copy = std::dynamic_pointer_cast<Icon>(icon->Copy());
    ASSERT_NE(copy, nullptr);
    auto a = icon->Rasterize(1.0f, false);
    auto b = copy->Rasterize(1.0f, false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::memcmp(a->pixels->Data(), b->pixels->Data(), a->pixels->GetSize()), 0);
    // The copy has to hold its own text, as the source handle is gone before saving.
    icon.reset();
    EXPECT_TRUE(copy->Save(u"copied.svg", SAVE_QUIET));
    EXPECT_EQ(project.Read("copied.svg"), Picture);
}

TEST_F(IconTest, LoadIconCachesAndReportsOnlyFilesItCouldOpen)
{
    Write("a.svg", Picture);
    Write("bad.svg", "<svg but broken");
    auto icon = LoadIcon(u"a.svg");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->path.empty());
    EXPECT_EQ(LoadIcon(u"a.svg"), icon);
    EXPECT_EQ(LoadIcon(u"missing.svg"), nullptr);
    EXPECT_EQ(LoadIcon(u"bad.svg"), nullptr);
    // The repeated load prints nothing, a file that cannot be opened gets just its loading line,
    // and one that opens but fails to parse gets a failure line too.
    EXPECT_THAT(PrintedLines::Lines(), ElementsAre("Loading icon \"a.svg\"", "Loading icon \"missing.svg\"",
                                                   "Loading icon \"bad.svg\"", "Failed to load icon \"bad.svg\""));
}
