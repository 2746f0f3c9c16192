// Widget geometry on a real interface: anchors, edge distances at every interface scale, clip rectangles and the
// hit test.

#include "InterfaceFixture.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    using WidgetLayout = InterfaceFixture;
}

// The parent is resized after the child has its anchors, and the child's rectangle is read
// straight after, so SetShape on the parent must lay out the children by itself.
TEST_F(WidgetLayout, AnchorsFollowTheParentsClientArea)
{
    struct Case
    {
        // Left, right, top, bottom: the order in which SetLayout takes them.
        std::array<int, 4> anchors;
        iVec2 grown;
        iVec4 expected;
    };
    // The panel starts at 400 x 300, so {500, 350} adds 100 to the width and 50 to the height. A
    // lone right anchor moves x from 10 to 110, a lone bottom anchor moves y from 20 to 70, and
    // opposite anchors together stretch the child to 200 x 80. With no anchor on an axis the child
    // stays put.
    const Case cases[] = {
        {{1, 0, 1, 0}, {500, 350}, {10, 20, 100, 30}},
        {{0, 1, 1, 0}, {500, 300}, {110, 20, 100, 30}},
        {{1, 1, 1, 1}, {500, 350}, {10, 20, 200, 80}},
        {{0, 0, 0, 1}, {500, 350}, {10, 70, 100, 30}},
        {{0, 0, 0, 0}, {500, 350}, {10, 20, 100, 30}},
    };
    for (const auto& c : cases)
    {
        auto panel = CreatePanel(0, 0, 400, 300, ui->root);
        auto child = CreateProbe(10, 20, 100, 30, panel);
        child->SetLayout(c.anchors[0], c.anchors[1], c.anchors[2], c.anchors[3]);
        panel->SetShape(0, 0, c.grown.x, c.grown.y);
        EXPECT_EQ(Rect(*child), c.expected) << c.anchors[0] << c.anchors[1] << c.anchors[2] << c.anchors[3];
    }
}

TEST_F(WidgetLayout, EdgeDistancesAreMeasuredAgainstTheClientAreaOfAPaddedParent)
{
    auto panel = CreatePanel(30, 40, 200, 100, ui->root);
    // Left, right, top, bottom again: the client area is 200 - 5 - 7 = 188 wide and 100 - 3 - 9 =
    // 88 high, and begins at (30 + 5, 40 + 3).
    panel->SetPadding(5, 7, 3, 9);
    auto child = CreateProbe(0, 0, 50, 20, panel);
    EXPECT_EQ(child->GetPosition(true), iVec2(35, 43));
    child->SetLayout(0, 1, 0, 1);
    child->SetShape(100, 50, 50, 20);
    // The child's right edge is at 100 + 50 = 150 and its bottom edge at 50 + 20 = 70, both
    // counted from the client origin, which leaves 38 and 18.
    EXPECT_EQ(child->edgedistance[1], 188 - 150);
    EXPECT_EQ(child->edgedistance[3], 88 - 70);
    child->UpdateLayout();
    EXPECT_EQ(Rect(*child), iVec4(100, 50, 50, 20)) << "laying out an unchanged parent leaves the child in place";
}

TEST_F(WidgetLayout, TopLevelWidgetsStayWhereTheyWerePlacedAtEveryScale)
{
    for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f})
    {
        ui->SetScale(scale);
        auto floating = std::make_shared<ProbeWidget>();
        // Initialised on the interface itself instead of under a parent widget, so its far edges
        // are measured against the 320 wide interface.
        ASSERT_TRUE(floating->Initialize(WString(), 0, 0, 10, 10, ui, 0));
        floating->SetLayout(0, 1, 0, 1);
        floating->SetShape(150, 90, 60, 40);
        ui->UpdateLayout();
        EXPECT_EQ(Rect(*floating), iVec4(150, 90, 60, 40)) << "scale " << scale;
        EXPECT_EQ(floating->edgedistance[1], 320 - 210) << "scale " << scale;
    }
}

TEST_F(WidgetLayout, ClipRectanglesAreCutByTheParentsPaddedClientArea)
{
    auto panel = CreatePanel(0, 0, 100, 60, ui->root);
    panel->SetPadding(5, 5, 5, 5);
    struct Case
    {
        iVec4 shape;
        iVec4 clip;
    };
    // Clip rectangles are in the child's own coordinates. At x = -3 the first 3 columns are lost,
    // so the clip starts at 3 and is 17 wide; at x = 95 the width stops at 0 instead of going to
    // -5.
    const Case cases[] = {
        {{0, 0, 20, 20}, {0, 0, 20, 20}},   // wholly inside the client area
        {{-3, -2, 20, 20}, {3, 2, 17, 18}}, // reaching into the padding on the near sides
        {{80, 40, 20, 20}, {0, 0, 10, 10}}, // reaching past the far sides (client 90 x 50)
        {{95, 0, 10, 10}, {0, 0, 0, 10}},   // beyond the right edge entirely
    };
    for (const auto& c : cases)
    {
        auto child = CreateProbe(0, 0, 1, 1, panel);
        child->SetShape(c.shape.x, c.shape.y, c.shape.z, c.shape.w);
        EXPECT_EQ(child->cliprect, c.clip) << c.shape.x << "," << c.shape.y;
    }
    // A grandchild is also cut by what its parent lost.
    auto child = CreatePanel(80, 0, 40, 40, panel);
    // The parent sits at x = 80 in a 90 wide client area and keeps 10 columns, so the grandchild
    // keeps 10 of its 30 as well.
    auto grandchild = CreateProbe(0, 0, 30, 30, child);
    EXPECT_EQ(child->cliprect, iVec4(0, 0, 10, 40));
    EXPECT_EQ(grandchild->cliprect, iVec4(0, 0, 10, 30));
}

TEST_F(WidgetLayout, TheHitTestFindsTheTopmostInteractiveVisibleChild)
{
    // With the padding the client area starts at (20, 20), so below covers 20 to 69 and above 30
    // to 79 on both axes. Both hold (35, 35), where the later child wins.
    auto panel = CreatePanel(10, 10, 100, 100, ui->root);
    panel->SetPadding(10, 10, 10, 10);
    auto below = CreateProbe(0, 0, 50, 50, panel);
    auto above = CreateProbe(10, 10, 50, 50, panel);
    EXPECT_EQ(ui->GetWidgetAtPoint(35, 35), above);
    EXPECT_EQ(ui->GetWidgetAtPoint(22, 22), below);
    EXPECT_EQ(ui->GetWidgetAtPoint(15, 15), panel) << "the padding belongs to the panel";
    above->SetInteractive(false);
    EXPECT_EQ(ui->GetWidgetAtPoint(35, 35), below);
    below->Hide();
    EXPECT_EQ(ui->GetWidgetAtPoint(35, 35), panel);
    panel->Collapse();
    EXPECT_EQ(ui->GetWidgetAtPoint(35, 35), ui->root);
    // Column 320 is one past the last column of the interface, so not even the root is hit.
    EXPECT_FALSE(ui->GetWidgetAtPoint(320, 10));
}
