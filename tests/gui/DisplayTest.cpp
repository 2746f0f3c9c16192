// Displays against a scripted list of monitors: order, identity, scale, modes and lookup by point.

#include "FakeWindowSystem.h"

#include "gui/Display.h"

#include <gtest/gtest.h>

using namespace Vornek;
using namespace Vornek::Tests;

TEST(DisplayTest, ThePrimaryComesFirstAndUnchangedMonitorsKeepTheirObjects)
{
    FakeWindowSystem system;
    // With the second monitor listed first, only the primary flag can bring the one at (0, 0) to
    // the front of the result.
    std::swap(system.displays[0], system.displays[1]);
    const auto first = GetDisplays();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]->GetPosition(), iVec2(0, 0));
    EXPECT_EQ(first[1]->GetPosition(), iVec2(1920, 0));
    EXPECT_EQ(first[0]->ClientArea(), iVec4(0, 0, 1920, 1040));
    const auto second = GetDisplays();
    // These compare pointers, so an equal but newly built Display would fail.
    EXPECT_EQ(first[0], second[0]);
    EXPECT_EQ(first[1], second[1]);
    // After the swap the last entry is the primary, so the list that remains holds just the
    // monitor at (1920, 0).
    system.displays.pop_back();
    EXPECT_EQ(GetDisplays().size(), 1u);
}

TEST(DisplayTest, ModesAreLandscapeTrueColourSortedAndOnce)
{
    FakeWindowSystem system;
    system.displays[0].modes.push_back({1280, 720, 32, 60});
    const auto display = GetDisplays().front();
    // The portrait 1080 x 1920 and the 16-bit 1024 x 768 drop out, and 1280 x 720 appears once.
    // The order is by width, then height, then refresh rate.
    EXPECT_EQ(display->GetGraphicsModes(),
              (std::vector<iVec3>{iVec3(1280, 720, 60), iVec3(1920, 1080, 60), iVec3(1920, 1080, 144)}));
}

TEST(DisplayTest, RefreshingTheModesReadsThemAgain)
{
    FakeWindowSystem system;
    const auto display = GetDisplays().front();
    // Only 800 x 600 can survive the refresh: 600 x 800 is portrait and 1024 x 768 has 16-bit
    // colour.
    system.displays[0].modes = {{800, 600, 32, 75}, {600, 800, 32, 60}, {1024, 768, 16, 60}};
    EXPECT_EQ(display->GetGraphicsModes().size(), 3u) << "kept until refreshed";
    display->RefreshGraphicsModes();
    EXPECT_EQ(display->GetGraphicsModes(), (std::vector<iVec3>{iVec3(800, 600, 75)}));
    Display outside;
    outside.RefreshGraphicsModes();
    EXPECT_TRUE(outside.GetGraphicsModes().empty());
}

TEST(DisplayTest, ScaleIsReadAgainFromTheSystem)
{
    FakeWindowSystem system;
    const auto display = GetDisplays().front();
    EXPECT_FLOAT_EQ(display->GetScale(), 1.0f);
    // 144 / 96 = 1.5, read through the Display already held, without another enumeration.
    system.displays[0].dpi = 144;
    EXPECT_FLOAT_EQ(display->GetScale(), 1.5f);
    EXPECT_EQ(display->GetDpi(), 144);
    EXPECT_FLOAT_EQ(Display().GetScale(), 1.0f) << "a display outside the enumeration reads 96 DPI";
}

TEST(DisplayTest, PointsFindTheDisplayWhoseRectangleHoldsThem)
{
    FakeWindowSystem system;
    const auto displays = GetDisplays();
    EXPECT_EQ(GetDisplayAtPoint(0, 0), displays[0]);
    // The work area ends at row 1040, so a hit on row 1079 shows that the full bounds decide.
    EXPECT_EQ(GetDisplayAtPoint(1919, 1079), displays[0]);
    EXPECT_EQ(GetDisplayAtPoint(1920, 10), displays[1]) << "the right edge belongs to the next display";
    EXPECT_EQ(GetDisplayAtPoint(3840, 10), nullptr);
    EXPECT_EQ(GetDisplayAtPoint(-1, 0), nullptr);
}
