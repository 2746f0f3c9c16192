// Splitter panels on a real interface: where the panes and the divider go, how positions are limited, kept and
// scaled, orientation switching, collapsing, dragging the divider and the events a drag announces.

#include "InterfaceFixture.h"

#include "gui/KeyCode.h"
#include "gui/SplitterPanel.h"
#include "LuaScript.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    using SplitterPanelWidget = InterfaceFixture;

    // Each rectangle is x, y, width and height. Along the splitter the three join without a gap,
    // so 148 + 4 + 148 fills a height of 300.
    struct Layout
    {
        iVec4 first;
        iVec4 divider;
        iVec4 second;
    };

    // Fits expanded splitters only, since it also requires the second pane and the divider to be
    // visible. `what` names the case in a failure message.
    void ExpectLayout(const SplitterPanel& s, const Layout& expected, const std::string& what)
    {
        EXPECT_EQ(Rect(*s.panes[0]), expected.first) << what;
        EXPECT_EQ(Rect(*s.divider), expected.divider) << what;
        EXPECT_EQ(Rect(*s.panes[1]), expected.second) << what;
        EXPECT_FALSE(s.panes[1]->GetHidden()) << what;
        EXPECT_FALSE(s.divider->GetHidden()) << what;
    }

    // A drag of the divider by `distance` pixels along the splitter, in two moves, as the window reports it: each
    // position is relative to where the divider is at that moment.
    void DragDivider(SplitterPanel& s, int distance)
    {
        // The step runs along one axis and is half the distance in whole pixels, so an odd
        // distance loses one: 40 gives two moves of 20, and 41 would do the same.
        const bool across = (s.style & SPLITTER_SIDEBYSIDE) != 0;
        const iVec2 step = across ? iVec2(distance / 2, 0) : iVec2(0, distance / 2);
        const iVec2 start = s.divider->position + iVec2(1, 1);
        s.divider->MouseDown(MOUSE_LEFT, 1, 1);
        for (int i = 1; i <= 2; ++i)
        {
            // The divider follows the first move, so its position must be read again for the
            // second. In a stacked drag by 40 that starts with the divider at y 148, the first
            // move is reported at 21; the divider is then at 166, and the second is reported at
            // 23.
            const iVec2 at = start + iVec2(step.x * i, step.y * i) - s.divider->position;
            s.divider->MouseMove(at.x, at.y);
        }
        // The release lands on the same absolute point as the last move, so it adds no travel of
        // its own.
        const iVec2 end = start + iVec2(step.x * 2, step.y * 2) - s.divider->position;
        s.divider->MouseUp(MOUSE_LEFT, end.x, end.y);
    }
}

// The divider is centred on the position, and each pane gives up half its thickness. With 300
// pixels of height the position is 150, and a divider of 4 covers 148 to 152.
TEST_F(SplitterPanelWidget, ANewSplitterSplitsItsAreaInHalves)
{
    const struct
    {
        int style;
        float scale;
        // One position is held for each orientation, x for side by side and y for stacked. The
        // orientation that has not been used yet stays at -1.
        iVec2 positions;
        Layout layout;
    } cases[] = {
        {SPLITTER_STACKED, 1.0f, {-1, 150}, {{0, 0, 400, 148}, {0, 148, 400, 4}, {0, 152, 400, 148}}},
        {SPLITTER_SIDEBYSIDE, 1.0f, {200, -1}, {{0, 0, 198, 300}, {198, 0, 4, 300}, {202, 0, 198, 300}}},
        {SPLITTER_STACKED, 2.0f, {-1, 150}, {{0, 0, 400, 146}, {0, 146, 400, 8}, {0, 154, 400, 146}}},
    };
    for (const auto& c : cases)
    {
        // The scale is set before the splitter is created. At 2 the divider is 8 thick, so it
        // covers 146 to 154 while the position itself stays at 150.
        ui->SetScale(c.scale);
        const auto s = CreateSplitterPanel(0, 0, 400, 300, ui->root, c.style);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->kids.size(), 3u);
        EXPECT_EQ(s->kids[2], s->divider);
        EXPECT_EQ(s->positions, c.positions);
        EXPECT_EQ(s->GetColor(WIDGETCOLOR_BACKGROUND).w, 0.0f);
        EXPECT_EQ(s->divider->cursor, c.style ? CURSOR_SIZEWE : CURSOR_SIZENS);
        ExpectLayout(*s, c.layout, "style " + std::to_string(c.style));
        // Takes the splitter off the shared root, so that the next case starts without it.
        s->SetParent(nullptr);
    }
    ui->SetScale(1.0f);
}

// The position counts from the right edge when `fromStart` is false and from the left edge when it
// is true. The pane on that side keeps its 98 pixels (100 less half the divider), and the other
// one takes up the 200 added by the resize.
TEST_F(SplitterPanelWidget, ResizingKeepsThePaneThePositionIsMeasuredFrom)
{
    for (const bool fromStart : {false, true})
    {
        const auto s = CreateSplitterPanel(0, 0, 400, 300, ui->root, SPLITTER_SIDEBYSIDE);
        s->SetPositionFromStart(fromStart);
        // 100 is below half of both widths, 400 and 600, so the upper limit never changes it and
        // only the resize is tested.
        s->SetDividerPosition(100);
        const iVec2 firstBefore = s->panes[0]->size, secondBefore = s->panes[1]->size;
        s->SetShape(0, 0, 600, 300);
        if (fromStart)
            EXPECT_EQ(s->panes[0]->size, firstBefore);
        else
            EXPECT_EQ(s->panes[1]->size, secondBefore);
        EXPECT_EQ(s->panes[1]->position.x + s->panes[1]->size.x, 600);
        s->SetParent(nullptr);
    }
}

// The same limits must hold for a position set by a call and for one reached by dragging, so each
// case checks both in turn on one splitter.
TEST_F(SplitterPanelWidget, PositionsStayBetweenTheMinimumAndTheRatio)
{
    const struct
    {
        int minimum;
        int set;
        int drag;
        int afterSet;
        int afterDrag;
    } cases[] = {
        // 400 wide: at most 200; a drag to the left grows the second pane (distance from the right edge). The
        // divider sits 2 pixels (half its width) left of the position, which the first move takes up.
        {0, 100, -50, 100, 152},
        {0, 100, -300, 100, 200},
        {50, 10, 200, 50, 50},
        // A minimum above half: the drag stops at half, then the layout that follows raises it to the minimum.
        {300, 100, -20, 300, 300},
    };
    for (const auto& c : cases)
    {
        const auto s = CreateSplitterPanel(0, 0, 400, 300, ui->root, SPLITTER_SIDEBYSIDE);
        s->SetMinimumSize(c.minimum);
        s->SetDividerPosition(c.set);
        EXPECT_EQ(s->GetDividerPosition(), c.afterSet) << c.minimum << " " << c.set;
        // Traced for the first case: position 100 puts the divider at 298. The first move of -25
        // takes it to 273, which is 127 from the right edge, and the divider is drawn at 271. The
        // second takes it to 248, which is 152 from the edge.
        DragDivider(*s, c.drag);
        EXPECT_EQ(s->GetDividerPosition(), c.afterDrag) << c.minimum << " " << c.drag;
        s->SetParent(nullptr);
    }
}

// The start of a drag is announced by the first move and not by the press, so a plain click
// changes the state but sends no event.
TEST_F(SplitterPanelWidget, ADragAnnouncesItsStartEachMoveAndItsEnd)
{
    const auto s = CreateSplitterPanel(0, 0, 400, 300, ui->root, SPLITTER_STACKED);
    const auto events = WidgetEvents::On(EVENT_NONE, s);

    s->divider->MouseDown(MOUSE_LEFT, 1, 1);
    EXPECT_EQ(s->GetState(), WIDGETSTATE_SELECTED);
    s->divider->MouseUp(MOUSE_LEFT, 1, 1);
    EXPECT_EQ(s->GetState(), WIDGETSTATE_UNSELECTED);
    EXPECT_TRUE(events->events.empty()) << "a click without movement";

    // From position 150 the divider starts at y 148. The first move of 20 takes it to 168, which
    // is 132 from the bottom, and the second ends at 112. The start event already carries the 132
    // of the first move.
    DragDivider(*s, 40);
    const struct
    {
        EventId id;
        int data;
        iVec2 position;
    } expected[] = {{EVENT_NCMOUSEDOWN, 1, {0, 132}},
                    {EVENT_WINDOWSIZE, 1, {0, 132}},
                    {EVENT_WINDOWSIZE, 1, {0, 112}},
                    {EVENT_EXITSIZEMOVE, 0, {0, 112}}};
    ASSERT_EQ(events->events.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(events->events[i].id, expected[i].id) << i;
        EXPECT_EQ(events->events[i].data, expected[i].data) << i;
        EXPECT_EQ(events->events[i].position, expected[i].position) << i;
    }
    // Position 112 from the bottom is y 188, so the divider begins at 186 and the second pane
    // keeps 112 - 2 = 110.
    EXPECT_EQ(Rect(*s->divider), iVec4(0, 186, 400, 4));
    EXPECT_EQ(s->panes[1]->size.y, 110);

    // A right-button drag moves nothing.
    s->divider->MouseDown(MOUSE_RIGHT, 1, 1);
    s->divider->MouseMove(1, 30);
    s->divider->MouseUp(MOUSE_RIGHT, 1, 30);
    EXPECT_EQ(s->GetDividerPosition(), 112);
    EXPECT_EQ(events->events.size(), std::size(expected));
}

TEST_F(SplitterPanelWidget, TheOrientationFollowsTheWidthAcrossTheThreshold)
{
    const auto s = CreateSplitterPanel(0, 0, 400, 300, ui->root, SPLITTER_STACKED);
    // Only a width above the threshold puts the panes side by side: 600 does, and a width of
    // exactly 500 goes back to stacked.
    s->SetOrientationThreshold(500);
    s->SetShape(0, 0, 600, 300);
    EXPECT_TRUE(s->style & SPLITTER_SIDEBYSIDE);
    EXPECT_EQ(s->divider->cursor, CURSOR_SIZEWE);
    // The side by side position had not been used before, so it starts at half of the new width.
    EXPECT_EQ(s->GetDividerPosition(), 300);
    ExpectLayout(*s, {{0, 0, 298, 300}, {298, 0, 4, 300}, {302, 0, 298, 300}}, "side by side");
    s->SetShape(0, 0, 500, 300);
    EXPECT_FALSE(s->style & SPLITTER_SIDEBYSIDE);
    EXPECT_EQ(s->divider->cursor, CURSOR_SIZENS);
    EXPECT_EQ(s->GetDividerPosition(), 150) << "the stacked position was kept";
}

// The position is multiplied by new size over old size: 100 * 800 / 400 = 200, and in the nested
// splitter 100 * 200 / 400 = 50.
TEST_F(SplitterPanelWidget, AProportionalSplitterScalesItsPositionWithItsSize)
{
    // Resized directly or by its parent's layout.
    const auto s = CreateSplitterPanel(0, 0, 400, 300, ui->root, SPLITTER_SIDEBYSIDE | SPLITTER_PROPORTIONAL);
    s->SetDividerPosition(100);
    s->SetShape(0, 0, 800, 300);
    EXPECT_EQ(s->GetDividerPosition(), 200);

    const auto holder = CreatePanel(0, 0, 400, 300, ui->root);
    const auto inner = CreateSplitterPanel(0, 0, 400, 300, holder, SPLITTER_SIDEBYSIDE | SPLITTER_PROPORTIONAL);
    // Ties all four sides to the holder, so that resizing the holder resizes the splitter without
    // a direct call to it.
    inner->SetLayout(1, 1, 1, 1);
    inner->SetDividerPosition(100);
    holder->SetShape(0, 0, 200, 300);
    EXPECT_EQ(inner->size, iVec2(200, 300));
    EXPECT_EQ(inner->GetDividerPosition(), 50);
}

TEST_F(SplitterPanelWidget, CollapsingShowsTheFirstPaneAloneAndKeepsThePosition)
{
    const auto s = CreateSplitterPanel(0, 0, 400, 300, ui->root, SPLITTER_STACKED);
    s->SetDividerPosition(100);
    s->Collapse();
    EXPECT_TRUE(s->GetCollapsed());
    EXPECT_EQ(Rect(*s->panes[0]), iVec4(0, 0, 400, 300));
    EXPECT_TRUE(s->panes[1]->GetHidden());
    EXPECT_TRUE(s->divider->GetHidden());
    s->Expand();
    // The position of 100 from the bottom survived the collapse: the divider is centred on y 200
    // and the second pane gets 98.
    ExpectLayout(*s, {{0, 0, 400, 198}, {0, 198, 400, 4}, {0, 202, 400, 98}}, "expanded");

    // Hiding the divider this way lasts only until the next layout, which the resize below sets
    // off.
    s->SetDividerHidden(true);
    EXPECT_TRUE(s->divider->GetHidden());
    EXPECT_TRUE(s->GetDividerHidden());
    s->SetShape(0, 0, 400, 320);
    EXPECT_FALSE(s->divider->GetHidden()) << "a layout shows the divider again";
}

TEST_F(SplitterPanelWidget, ScriptsSplitAndMoveTheDivider)
{
    // Panes count from 1 in scripts, and an index past the second gives nil instead of an error.
    // Position 120 leaves the second pane 120 - 2 = 118 wide. A failed assert comes back as the
    // error text, so an empty string means that every line passed.
    const std::string error = RunWidgetScript(ui->root, R"(
        local s = CreateSplitterPanel(0, 0, 400, 300, parent, SPLITTER_SIDEBYSIDE)
        assert(s:GetDividerPosition() == 200)
        s:SetDividerPosition(120)
        assert(s:GetPane(2).size.x == 118, s:GetPane(2).size.x)
        s:Collapse()
        assert(s:GetCollapsed())
        assert(s:GetPane(3) == nil)
    )");
    EXPECT_EQ(error, "");
}
