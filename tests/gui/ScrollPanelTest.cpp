// Scroll panels on a real interface: when the scroll bar shows, where the content goes, the wheel, keeping rows in
// view and the action the panel emits.

#include "InterfaceFixture.h"

#include "gui/ScrollPanel.h"
#include "gui/Slider.h"
#include "LuaScript.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    using ScrollPanelWidget = InterfaceFixture;
}

TEST_F(ScrollPanelWidget, CreationPlacesTheContentFirstAndAHiddenBarOnTheRight)
{
    const auto panel = CreateScrollPanel(10, 10, 200, 150, ui->root);
    ASSERT_TRUE(panel);
    ASSERT_FALSE(panel->kids.empty());
    EXPECT_EQ(panel->kids[0], panel->content);
    // The 200 by 150 panel loses one pixel on each side to its border, which leaves 198 by 148 for
    // the content and its hidden bar.
    EXPECT_EQ(panel->ClientSize(), iVec2(198, 148));
    EXPECT_EQ(Rect(*panel->content), iVec4(0, 0, 198, 148));
    // Slot 0 stays empty and slot 1 holds the vertical bar, so code that walks both slots must
    // allow for a null one.
    EXPECT_FALSE(panel->scrollbars[0]);
    ASSERT_TRUE(panel->scrollbars[1]);
    EXPECT_TRUE(panel->scrollbars[1]->GetHidden());
    EXPECT_EQ(panel->scrollbars[1]->style, SLIDER_SCROLLBAR | SLIDER_VERTICAL);
}

TEST_F(ScrollPanelWidget, TheBarShowsWhenTheContentIsTallerThanTheClientArea)
{
    // The panel is 200 high; its client area 198.
    const struct
    {
        // The asked height is a minimum. 100 is stretched to the 198 of the client area and 198
        // still fits exactly, so 199 is the first height to bring up the bar. The asked width of
        // 50 gives way to the width left over: 198 without the bar, 183 with it.
        int height;
        bool bar;
        iVec4 content;
    } cases[] = {
        {100, false, {0, 0, 198, 198}},
        {198, false, {0, 0, 198, 198}},
        {199, true, {0, 0, 183, 199}},
        {200, true, {0, 0, 183, 200}},
        {500, true, {0, 0, 183, 500}},
    };
    for (const auto& c : cases)
    {
        const auto panel = CreateScrollPanel(0, 0, 200, 200, ui->root);
        panel->SetContentSize(50, c.height);
        const auto& bar = panel->scrollbars[1];
        EXPECT_EQ(!bar->GetHidden(), c.bar) << c.height;
        EXPECT_EQ(Rect(*panel->content), c.content) << c.height;
        if (c.bar)
        {
            // Bar positions count from the client area, so y -1 and height 200 let the bar cover
            // the top and bottom border. From x 183 its 16 pixels also reach one pixel past the
            // client width of 198, onto the right border.
            EXPECT_EQ(Rect(*bar), iVec4(183, -1, 16, 200));
            EXPECT_EQ(bar->GetRange().x, 198.0) << "visible extent";
            EXPECT_EQ(bar->GetRange().y, double(c.height)) << "total extent";
        }
    }
}

TEST_F(ScrollPanelWidget, TheScrollBarMovesTheContentAndThePanelAnnouncesIt)
{
    const auto panel = CreateScrollPanel(0, 0, 200, 200, ui->root);
    panel->SetContentSize(50, 600);
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, panel);
    panel->scrollbars[1]->SetValue(120);
    // SetValue moves the bar without sending an action, so the test sends the one a user's scroll
    // would cause. The panel moves its content in answer to that event.
    EmitEvent(EVENT_WIDGETACTION, panel->scrollbars[1], 120);
    EXPECT_EQ(panel->content->position.y, -120);
    ASSERT_EQ(actions->events.size(), 1u);
    EXPECT_EQ(actions->events[0].data, 0);
    // The panel's own action carries the content's new position and size, so a listener needs no
    // further query.
    EXPECT_EQ(actions->events[0].position, iVec2(0, -120));
    EXPECT_EQ(actions->events[0].size, iVec2(183, 600));

    // A later content size keeps the scroll position; content that fits goes back to the top.
    panel->SetContentSize(50, 700);
    // With 700 high content the largest scroll is 700 - 198 = 502, so 120 is still within reach
    // and is kept.
    EXPECT_EQ(panel->content->position.y, -120);
    panel->SetContentSize(50, 100);
    EXPECT_EQ(panel->content->position.y, 0);
    EXPECT_EQ(panel->scrollbars[1]->GetValue(), 0.0);
    EXPECT_TRUE(panel->scrollbars[1]->GetHidden());
}

TEST_F(ScrollPanelWidget, TheWheelScrollsOnlyWhileTheBarShows)
{
    const auto panel = CreateScrollPanel(0, 0, 200, 200, ui->root);
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, panel);
    // The wheel is tried on the panel and on its content, since both lead to the same scrolling.
    // With the bar hidden, neither may move the content or send an action.
    panel->MouseWheel(1, 5, 5);
    panel->content->MouseWheel(1, 5, 5);
    EXPECT_TRUE(actions->events.empty());
    EXPECT_EQ(panel->content->position.y, 0);

    panel->SetContentSize(50, 1000);
    panel->content->MouseWheel(1, 5, 5);
    ASSERT_EQ(actions->events.size(), 1u);
    // The distance of one wheel unit is left open. What counts is that the content goes up and
    // that its offset and the bar's value agree.
    const int afterOne = panel->content->position.y;
    EXPECT_LT(afterOne, 0);
    EXPECT_EQ(-afterOne, int(panel->scrollbars[1]->GetValue()));
    // The content can scroll 1000 - 198 = 802, so a second unit still has room to move and must
    // send its own action.
    panel->MouseWheel(1, 5, 5);
    EXPECT_EQ(actions->events.size(), 2u);
    EXPECT_LT(panel->content->position.y, afterOne);
}

TEST_F(ScrollPanelWidget, EnsureVisibleScrollsOnlyAsFarAsNeeded)
{
    // Client height 198, content 1000 high, scrolled to 100 (rows 100 ... 297 in view).
    const struct
    {
        // A row in view changes nothing, and one above it is aligned with the top: 40 gives -40.
        // One below is aligned with the bottom: 290 + 20 - 198 = 112, and 980 + 20 - 198 = 802,
        // which is also the end of the scroll range.
        int top;
        int height;
        int y;
    } cases[] = {{150, 20, -100}, {100, 198, -100}, {40, 20, -40}, {290, 20, -112}, {980, 20, -802}};
    for (const auto& c : cases)
    {
        const auto panel = CreateScrollPanel(0, 0, 200, 200, ui->root);
        panel->SetContentSize(50, 1000);
        panel->scrollbars[1]->SetValue(100);
        // Brings the content to -100 along with the bar. Without this event the two would disagree
        // before EnsureVisible runs.
        EmitEvent(EVENT_WIDGETACTION, panel->scrollbars[1], 100);
        panel->EnsureVisible(c.top, c.height);
        EXPECT_EQ(panel->content->position.y, c.y) << c.top;
        EXPECT_EQ(panel->scrollbars[1]->GetValue(), double(-c.y)) << c.top;
    }
}

TEST_F(ScrollPanelWidget, AnUnchangedContentSizeChangesNothing)
{
    const auto panel = CreateScrollPanel(0, 0, 200, 200, ui->root);
    panel->SetContentSize(183, 600);
    // Moves the content without telling the bar, so a layout run by the next call would show up as
    // a changed y. The width of 183 is what the content has beside a visible bar.
    panel->content->SetShape(0, -50, 183, 600);
    panel->SetContentSize(183, 600);
    EXPECT_EQ(panel->content->position.y, -50);
}

TEST_F(ScrollPanelWidget, ScriptsFillTheContentAndSetItsSize)
{
    // The row ends at 300 + 20 = 320, so its bottom meets the client's lower edge at y 198 - 320 =
    // -122. Passing y as the second argument of assert makes a failure report the position found.
    const std::string error = RunWidgetScript(ui->root, R"(
        local panel = CreateScrollPanel(0, 0, 200, 200, parent)
        assert(panel.content:GetParent() == panel)
        CreateButton("row", 0, 0, 100, 20, panel.content)
        panel:SetContentSize(100, 400)
        panel:EnsureVisible(300, 20)
        assert(panel.content.position.y == 198 - 320, panel.content.position.y)
        local plain = CreateScrollPanel(0, 0, 50, 50, parent, PANEL_BORDER)
        assert(plain.style == PANEL_BORDER)
    )");
    EXPECT_EQ(error, "");
}
