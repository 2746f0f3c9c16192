// The native painter's pixel rules, drawn into a window's back buffer and probed pixel by pixel.

#include "gui/Window.h"
#include "platform/NativeImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace Vornek;

namespace
{
    // One pixel split into channels from 0 to 255, alpha first. The default comparison lets a
    // check cover all four channels at once.
    struct Pixel
    {
        int a, r, g, b;
        bool operator==(const Pixel&) const = default;
    };

    // GoogleTest finds this operator by the argument's type and uses it in failure messages, where
    // opaque red reads (a255 255,0,0).
    std::ostream& operator<<(std::ostream& out, const Pixel& p)
    {
        return out << "(a" << p.a << " " << p.r << "," << p.g << "," << p.b << ")";
    }

    class Painter : public ::testing::Test
    {
    protected:
        // Each test gets its own window with a blank 120 x 80 back buffer, where undrawn pixels
        // read as 0 in all four channels. The tests draw into that buffer and read it back
        // directly.
        void SetUp() override
        {
            window = std::make_shared<Window>();
            ASSERT_TRUE(window->GetBackBuffer().Reserve(120, 80));
        }

        Pixel At(int x, int y) const
        {
            // Alpha is in the top byte, then red, green and blue: 0x80FF0000 becomes alpha 128,
            // red 255 and no green or blue.
            const uint32_t p = window->GetBackBuffer().Pixel(x, y);
            return {int(p >> 24), int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
        }

        // Saved next to the test binary when VORNEK_SAVE_DRAWINGS is set, to look at while changing the painter.
        void Save(const char* name) const
        {
            if (std::getenv("VORNEK_SAVE_DRAWINGS"))
                window->GetBackBuffer().SavePng(std::string(name) + ".png");
        }

        // The bounding box of every pixel that differs from the background colour.
        iVec4 Ink(uint32_t background) const
        {
            // The start values lie outside any canvas used here, so the first differing pixel
            // replaces them all. If nothing was drawn, the width comes out as -1 - 1048576 + 1,
            // far below zero, and a check for a minimum width fails as it should.
            int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
            const auto& canvas = window->GetBackBuffer();
            for (int y = 0; y < canvas.Height(); ++y)
            {
                for (int x = 0; x < canvas.Width(); ++x)
                {
                    if (canvas.Pixel(x, y) == background)
                        continue;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
            // The result is left, top, width and height, with both end pixels counted: columns 20
            // to 29 give a width of 10.
            return iVec4(left, top, right - left + 1, bottom - top + 1);
        }

        std::shared_ptr<Window> window;
    };
}

TEST_F(Painter, OutlinesCoverTheBorderPixelsOfTheRectangle)
{
    window->SetColor(255, 0, 0);
    // The fifth argument picks the style, here 1 for an outline; the other tests use 0 for a fill
    // and 2 for a gradient. The last argument is the corner radius. At 10, 10 with a size of 20 x
    // 8, the last column is 29 and the last row 17.
    window->DrawRect(10, 10, 20, 8, 1, 0);
    Save("outline");
    const Pixel red{255, 255, 0, 0}, none{0, 0, 0, 0};
    EXPECT_EQ(At(10, 10), red);
    EXPECT_EQ(At(29, 10), red);
    EXPECT_EQ(At(29, 17), red);
    EXPECT_EQ(At(10, 17), red);
    EXPECT_EQ(At(30, 10), none) << "the outline ends at x + width - 1";
    EXPECT_EQ(At(10, 18), none);
    EXPECT_EQ(At(15, 14), none) << "outlines are not filled";
    EXPECT_EQ(At(9, 9), none);
}

TEST_F(Painter, SquareFillsTakeTheWindowsAlphaAndRoundedFillsAreOpaque)
{
    window->SetColor(0, 0, 255);
    window->SetAlpha(128);
    window->DrawRect(0, 0, 10, 10, 0, 0);
    window->DrawRect(20, 0, 10, 10, 0, 2);
    Save("alpha");
    EXPECT_EQ(At(5, 5).a, 128);
    // The window's alpha is still 128 here, yet the rounded fill comes out with 255.
    EXPECT_EQ(At(25, 5), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(At(10, 5).a, 0);
    // Only less than 255 is asked for, because a smoothed corner pixel may be partly covered.
    EXPECT_LT(At(20, 0).a, 255) << "the rounded corner is cut";
}

TEST_F(Painter, RadiusIsLimitedToHalfTheSmallerSide)
{
    window->SetColor(255);
    // Half of the smaller side is 3, so a radius of 4 must give the same pixels as the radius of 3
    // drawn below.
    window->DrawRect(0, 0, 6, 20, 0, 4);
    Platform::Canvas limited(120, 80);
    std::vector<uint32_t> four, three;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 6; ++x)
            four.push_back(window->GetBackBuffer().Pixel(x, y));
    window->GetBackBuffer().Clear({0, 0, 0, 0});
    window->GetBackBuffer().FillRect(0, 0, 120, 80, {0, 0, 0, 0});
    auto fresh = std::make_shared<Window>();
    fresh->GetBackBuffer().Reserve(120, 80);
    fresh->SetColor(255);
    fresh->DrawRect(0, 0, 6, 20, 0, 3);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 6; ++x)
            three.push_back(fresh->GetBackBuffer().Pixel(x, y));
    EXPECT_EQ(four, three);
}

TEST_F(Painter, GradientsRunFromTheDrawColourAtTheTopToTheSecondAtTheBottom)
{
    window->SetColor(255, 0, 0);
    // The trailing 1 selects the second colour, which the gradient reaches at its last row.
    window->SetColor(128, 0, 0, 1);
    window->DrawRect(0, 0, 10, 50, 2, 0);
    window->DrawRect(20, 0, 20, 50, 2, 5);
    Save("gradient");
    EXPECT_EQ(At(5, 0), (Pixel{255, 255, 0, 0}));
    EXPECT_EQ(At(5, 49), (Pixel{255, 128, 0, 0}));
    // Row 25 of 0 to 49 gives about 255 - 127 * 25 / 49 = 190, and the tolerance leaves room for
    // rounding.
    EXPECT_NEAR(At(5, 25).r, 192, 2);
    EXPECT_GT(At(30, 1).r, At(30, 48).r) << "rounded gradients run the same way";
    EXPECT_EQ(At(20, 0).a, 0) << "rounded corner";
}

TEST_F(Painter, ClippingKeepsDrawingInsideTheClipRectangle)
{
    window->SetColor(0, 255, 0);
    // Setting the rectangle does not turn clipping on; SetClipping does that separately.
    window->SetClipRect(10, 10, 20, 20);
    window->DrawRect(0, 0, 100, 60, 0, 0);
    EXPECT_EQ(At(5, 5).a, 255) << "clipping is off until switched on";
    window->GetBackBuffer().Clear({0, 0, 0, 0});
    window->GetBackBuffer().FillRect(0, 0, 120, 80, {0, 0, 0, 0});
    // A new window starts blank, so the fill above cannot be mistaken for pixels that escaped the
    // clip. The rectangle covers 10 to 29 both ways, which makes 30 the first column outside.
    auto fresh = std::make_shared<Window>();
    fresh->GetBackBuffer().Reserve(60, 60);
    fresh->SetColor(0, 255, 0);
    fresh->SetClipRect(10, 10, 20, 20);
    fresh->SetClipping(true);
    fresh->DrawRect(0, 0, 60, 60, 0, 0);
    EXPECT_EQ(fresh->GetBackBuffer().Pixel(9, 15) >> 24, 0u);
    EXPECT_EQ(fresh->GetBackBuffer().Pixel(10, 10) >> 24, 255u);
    EXPECT_EQ(fresh->GetBackBuffer().Pixel(29, 29) >> 24, 255u);
    EXPECT_EQ(fresh->GetBackBuffer().Pixel(30, 29) >> 24, 0u);
    fresh->SetClipping(false);
    fresh->DrawRect(0, 0, 5, 5, 0, 0);
    EXPECT_EQ(fresh->GetBackBuffer().Pixel(0, 0) >> 24, 255u);
}

TEST_F(Painter, ImagesSampleNearestOrBilinearAndAreMultipliedByTheColour)
{
    // A 2 x 1 image: black, white.
    const uint32_t pixels[] = {0xFF000000u, 0xFFFFFFFFu};
    auto image = Platform::NativeImage::FromArgb(2, 1, pixels);
    ASSERT_NE(image, nullptr);
    const float white[4] = {1, 1, 1, 1};
    // Stretched to 8 columns, each source pixel covers four: 0 to 3 are black and 4 to 7 white.
    // The argument after the colour selects the sampling, 0 for nearest and 1 for bilinear.
    window->DrawImage(image, 0, 0, 8, 2, white, 0, 0);
    window->DrawImage(image, 0, 10, 8, 2, white, 1, 0);
    const float red[4] = {1, 0, 0, 1};
    window->DrawImage(image, 0, 20, 8, 2, red, 1, 0);
    Save("images");
    EXPECT_EQ(At(3, 0), (Pixel{255, 0, 0, 0}));
    EXPECT_EQ(At(4, 0), (Pixel{255, 255, 255, 255})) << "nearest keeps the pixels sharp";
    // Measured between pixel centres, column 3 lies 0.375 of the way from black to white, about
    // 96. The wide bounds accept other sampling positions but not a hard edge.
    EXPECT_GT(At(3, 10).r, 40) << "bilinear blends across the middle";
    EXPECT_LT(At(3, 10).r, 215);
    EXPECT_EQ(At(7, 20), (Pixel{255, 255, 0, 0})) << "white times red";
}

TEST_F(Painter, TextIsAlignedInsideItsRectangle)
{
    struct Case
    {
        int flags;
        const char* name;
    };
    const Case cases[] = {{TEXT_CENTER | TEXT_MIDDLE, "centred"},
                          {TEXT_LEFT, "top left"},
                          {TEXT_RIGHT | TEXT_BOTTOM, "bottom right"}};
    for (const auto& test : cases)
    {
        auto canvas = std::make_shared<Window>();
        canvas->GetBackBuffer().Reserve(140, 60);
        canvas->SetColor(0, 0, 0);
        canvas->DrawText(WString("Hello"), 20, 10, 100, 40, test.flags);
        // Save and Ink read the fixture's window, so each case puts its own blank one in its
        // place.
        window = canvas;
        Save(test.name);
        // Black text still differs from the background of 0 because its alpha is not 0.
        const iVec4 ink = Ink(0);
        ASSERT_GT(ink.z, 10) << test.name;
        EXPECT_GE(ink.x, 20) << test.name;
        EXPECT_GE(ink.y, 10) << test.name;
        EXPECT_LE(ink.x + ink.z, 120) << test.name;
        EXPECT_LE(ink.y + ink.w, 50) << test.name;
        const int leftgap = ink.x - 20, rightgap = 120 - (ink.x + ink.z);
        const int topgap = ink.y - 10, bottomgap = 50 - (ink.y + ink.w);
        if (test.flags & TEXT_CENTER)
        {
            // Letters keep a little space of their own at each side, so the gaps around the ink
            // need not match exactly.
            EXPECT_LE(std::abs(leftgap - rightgap), 3) << test.name;
        }
        if (test.flags & TEXT_MIDDLE)
        {
            EXPECT_LE(std::abs(topgap - bottomgap), 4) << test.name;
        }
        // The whole value is compared, since a mask test could never succeed if this flag were 0.
        if (test.flags == TEXT_LEFT)
        {
            EXPECT_LE(leftgap, 2) << test.name;
        }
        if (test.flags & TEXT_BOTTOM)
        {
            EXPECT_LT(bottomgap, topgap) << "bottom alignment is honoured";
        }
    }
}

TEST_F(Painter, TextIsCutAtItsRectangleAndMeasuredPerFont)
{
    window->SetColor(0, 0, 0);
    // The rectangle ends at x 40 and y 18, too narrow for the text and too low for its line, so
    // both cuts are tested.
    window->DrawText(WString("A long line of text"), 10, 10, 30, 8, 0);
    const iVec4 ink = Ink(0);
    EXPECT_GE(ink.x, 10);
    EXPECT_LE(ink.x + ink.z, 40);
    EXPECT_LE(ink.y + ink.w, 18);

    const int narrow = window->GetTextWidth(nullptr, WString("Width"), 1.0f, 0);
    EXPECT_GT(narrow, 20);
    EXPECT_EQ(window->GetTextWidth(nullptr, WString("Width"), 1.0f, 0), narrow);
    // Doubling the scale need not double the width exactly, as glyph widths may be rounded, so
    // more than one and a half times is enough.
    EXPECT_GT(window->GetTextWidth(nullptr, WString("Width"), 2.0f, 0), narrow * 3 / 2);
    EXPECT_GE(window->GetTextWidth(nullptr, WString("Width"), 1.0f, 1), narrow) << "bold is a font of its own";
    EXPECT_EQ(window->GetTextWidth(nullptr, WString("Wide\nWidth"), 1.0f, 0), narrow) << "the widest line counts";
    EXPECT_GT(window->GetFontHeight(nullptr, 1.0f, 0), 10);
    EXPECT_GE(window->GetLineHeight(nullptr, 1.0f, 0), window->GetFontHeight(nullptr, 1.0f, 0));
}

TEST_F(Painter, LinesAreSharpWhenStraightAndPolygonsFill)
{
    window->SetColor(255, 255, 0);
    // Both end points belong to the line, and a straight line is one pixel wide without soft
    // edges: column 6 and row 41 stay empty.
    window->DrawLine(5, 5, 5, 15);
    window->DrawLine(10, 40, 30, 40);
    window->DrawPolygon({Vec2(50, 10), Vec2(90, 10), Vec2(70, 50)}, false);
    Save("lines");
    EXPECT_EQ(At(5, 5), (Pixel{255, 255, 255, 0}));
    EXPECT_EQ(At(5, 15), (Pixel{255, 255, 255, 0}));
    EXPECT_EQ(At(6, 10).a, 0);
    EXPECT_EQ(At(30, 40).a, 255);
    EXPECT_EQ(At(30, 41).a, 0);
    // At row 20 the triangle runs from about x 55 to 85, so 70 is inside. At row 40 it has
    // narrowed to 65 to 75, so x 50 is outside although it is within the bounding box.
    EXPECT_EQ(At(70, 20).a, 255);
    EXPECT_EQ(At(50, 40).a, 0);
}
