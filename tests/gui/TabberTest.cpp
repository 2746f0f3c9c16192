/*
 * Checks the tab strip through the blocks it draws and the events it sends. Each test adds items,
 * draws the tabber at its own size and then reads block rectangles and colours, so a changed
 * selection needs another draw before the blocks are read again. Raised and flat styles are
 * measured separately, while clicks and keys are followed through recorders whose event counts
 * keep growing over the test.
 */
#include "InterfaceFixture.h"
#include "gui/Tabber.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    class TabberTest : public InterfaceFixture
    {
    protected:
        std::shared_ptr<Tabber> Make(int style = TABBER_DEFAULT)
        {
            auto tabber = CreateTabber(10, 10, 200, 150, ui->root, style);
            EXPECT_TRUE(tabber);
            return tabber;
        }

        // Packs a block into x, y, width and height, so that one comparison covers its whole
        // rectangle.
        static iVec4 Shape(const WidgetBlock& b) { return iVec4(b.position.x, b.position.y, b.size.x, b.size.y); }
    };
}

TEST_F(TabberTest, RaisedTabsSitSideBySideAndTheSelectedOneJoinsTheClientArea)
{
    auto tabber = Make();
    tabber->AddItem("Settings");
    tabber->AddItem("Settings");
    // A tab is as wide as its caption plus 28. The caption is measured and not fixed, so the
    // expected numbers follow the font in use.
    const int W = 28 + ui->GetTextWidth(nullptr, 1.0f, WString("Settings"), false);
    tabber->Draw(0, 0, 200, 150);
    EXPECT_EQ(Shape(tabber->blocks[3]), iVec4(0, 2, W, 8));
    EXPECT_EQ(tabber->blocks[3].radius, 4);
    EXPECT_EQ(Shape(tabber->blocks[4]), iVec4(0, 6, W, 26));
    EXPECT_EQ(Shape(tabber->blocks[5]), iVec4(0, 2, W, 40));
    EXPECT_EQ(Shape(tabber->blocks[6]), iVec4(1, 2, W - 2, 34));
    // Neighbours overlap by one pixel: after a tab of width W the next begins at W - 1, and after
    // a selected one of W + 2 it begins at W + 1.
    EXPECT_EQ(tabber->blocks[7].position.x, W - 1);

    tabber->SelectItem(0);
    tabber->Draw(0, 0, 200, 150);
    // Selection makes the tab two pixels wider and starts it two pixels higher. Its body now ends
    // at 4 + 29 = 33, where the client area begins, instead of at 32.
    EXPECT_EQ(Shape(tabber->blocks[3]), iVec4(0, 0, W + 2, 10));
    EXPECT_EQ(Shape(tabber->blocks[4]), iVec4(0, 4, W + 2, 29));
    EXPECT_EQ(Shape(tabber->blocks[5]), iVec4(0, 0, W + 2, 42));
    EXPECT_EQ(tabber->blocks[7].position.x, W + 1);
    // The client area is what the padding leaves: 200 - 1 - 1 = 198 wide and 150 - 33 - 1 = 116
    // high.
    EXPECT_EQ(Shape(tabber->blocks.back()), iVec4(1, 33, 198, 116));
    EXPECT_EQ(tabber->GetPadding(), iVec4(1, 1, 33, 1));
}

TEST_F(TabberTest, ClicksAndArrowsChooseTabsAndReportThem)
{
    auto tabber = Make();
    for (const char* name : {"One", "Two", "Three"})
        tabber->AddItem(name);
    const auto selects = WidgetEvents::On(EVENT_WIDGETSELECT, tabber);
    const auto menus = WidgetEvents::On(EVENT_WIDGETMENU, tabber);
    const auto keys = WidgetEvents::On(EVENT_KEYDOWN, tabber);

    // Nothing is selected at first, so the first step forward lands on tab 0. Four steps forward
    // stop at the last tab and one goes back to tab 1: five keys are reported, but only four
    // selections, because the step at the end changes nothing.
    EXPECT_FALSE(tabber->KeyDown(39));
    EXPECT_EQ(tabber->GetSelectedItem(), 0);
    tabber->KeyDown(39);
    tabber->KeyDown(39);
    tabber->KeyDown(39);
    EXPECT_EQ(tabber->GetSelectedItem(), 2);
    tabber->KeyDown(37);
    EXPECT_EQ(keys->events.size(), 5u);
    EXPECT_EQ(selects->events.size(), 4u);

    tabber->Draw(0, 0, 200, 150);
    const iVec4 first = tabber->tabRects[0];
    const struct
    {
        int button, x, y;
        int selected;
        // Running totals, not counts for a single press. They start from the four selections made
        // by the keys.
        size_t selectEvents, menuEvents;
    } presses[] = {
        {1, first.x + 5, 10, 0, 5, 0},  // left on the first tab
        {1, first.x + 5, 10, 0, 6, 0},  // again: reported again
        {2, first.x + first.z + 5, 10, 0, 6, 1},  // right on the second: menu, no selection
        {4, first.x + 5, 10, 0, 6, 1},  // middle: nothing
        {1, first.x + 5, 0, 0, 6, 1},   // top row
        {1, first.x + 5, 32, 0, 6, 1},  // below the strip
        {1, 199, 10, 0, 6, 1},          // beyond the last tab
    };
    for (const auto& press : presses)
    {
        tabber->MouseDown(press.button, press.x, press.y);
        EXPECT_EQ(tabber->GetSelectedItem(), press.selected);
        EXPECT_EQ(selects->events.size(), press.selectEvents);
        EXPECT_EQ(menus->events.size(), press.menuEvents);
    }
    EXPECT_EQ(selects->events.back().data, 0);
    EXPECT_EQ(menus->events.back().data, 1);
}

TEST_F(TabberTest, FlatTabsDimUnselectedCaptionsAndUnderlineTheSelectedOne)
{
    auto tabber = Make(TABBER_FLAT);
    tabber->AddItem("One");
    tabber->AddItem("Two");
    tabber->Draw(0, 0, 200, 150);
    EXPECT_TRUE(tabber->blocks[2].hidden);
    EXPECT_EQ(tabber->GetPadding(), iVec4(0, 0, 32, 0));
    // An unselected caption is six parts foreground to four parts background.
    const Vec4 dim = tabber->color[WIDGETCOLOR_FOREGROUND] * 0.6f + tabber->color[WIDGETCOLOR_BACKGROUND] * 0.4f;
    EXPECT_EQ(tabber->blocks[4].color, dim);

    tabber->SelectItem(1);
    tabber->Draw(0, 0, 200, 150);
    EXPECT_FALSE(tabber->blocks[2].hidden);
    // The underline takes its left edge and width from the caption block of the selected tab.
    EXPECT_EQ(tabber->blocks[2].position.x, tabber->blocks[5].position.x);
    EXPECT_EQ(tabber->blocks[2].size.x, tabber->blocks[5].size.x);
    EXPECT_EQ(tabber->blocks[4].color, dim);
    EXPECT_EQ(tabber->blocks[5].color, tabber->color[WIDGETCOLOR_FOREGROUND]);
}
