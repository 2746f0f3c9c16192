// List boxes driven by window input through a real interface: rows, scrolling, selection of both styles, filters,
// keys and the wheel, checked by state, events and blocks.

#include "InterfaceFixture.h"
#include "WorldInterfaceFixture.h"

#include "gui/Button.h"
#include "gui/KeyCode.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "image/Pixmap.h"
#include "math/ScalarMath.h"
#include "platform/WindowMessage.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

#include <string>

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    using Kind = Platform::WindowMessageKind;

    // The list sits at (10, 10) of the window, 200 by 100.
    constexpr int Left = 10;
    constexpr int Top = 10;

    // std::pair has its own equality and is printed member by member when an expectation fails.
    std::pair<double, double> Pair(const dVec2& v)
    {
        return {v.x, v.y};
    }

    // Clicks and keys go in as window messages and pass through the window to the interface, so a
    // modifier pressed with one Message holds for later clicks until its KeyUp. Wheel turns use
    // Send, which skips the window, or call the widget directly.
    class ListBoxInput : public InterfaceFixture
    {
    protected:
        std::shared_ptr<ListBox> Make(int style = LISTBOX_DEFAULT, int height = 100)
        {
            auto list = CreateListBox(Left, Top, 200, height, ui->root, style);
            // A fatal assertion cannot stand in a function that returns a value, so a failed
            // creation is reported here without ending the test.
            EXPECT_TRUE(list);
            return list;
        }

        static void Fill(ListBox& list, int count)
        {
            // The numbering starts at 0 on each call and the items are added to those already
            // there: filling with 3 and then 40 leaves 43.
            for (int i = 0; i < count; ++i)
                list.AddItem("Item " + std::to_string(i));
        }

        void Message(Kind kind, int x = 0, int y = 0, int button = 0, int key = 0)
        {
            Deliver(*window, kind, x, y, button, key);
        }

        // A click at a point of the list (list coordinates).
        void Click(int x, int y, int button = MOUSE_LEFT)
        {
            Message(Kind::MouseMove, Left + x, Top + y);
            Message(Kind::ButtonDown, Left + x, Top + y, button);
            Message(Kind::ButtonUp, Left + x, Top + y, button);
        }

        void DoubleClickAt(int x, int y)
        {
            Message(Kind::MouseMove, Left + x, Top + y);
            // No ButtonDown message is sent, yet the list still sees a press: a double click on an
            // unselected row selects it as well.
            Message(Kind::DoubleClick, Left + x, Top + y, MOUSE_LEFT);
            Message(Kind::ButtonUp, Left + x, Top + y, MOUSE_LEFT);
        }

        void Key(int key)
        {
            Message(Kind::KeyDown, 0, 0, 0, key);
            Message(Kind::KeyUp, 0, 0, 0, key);
        }

        // The middle of a row, in list coordinates, with the list scrolled as it is.
        static int RowY(ListBox& list, int row) { return row * list.GetItemHeight() - list.scrollOffset + 2; }

        static std::vector<int> Data(const WidgetEvents& recorded)
        {
            std::vector<int> data;
            for (const auto& e : recorded.events)
                data.push_back(e.data);
            return data;
        }

        // The ids and data of the selection events, in order.
        struct Selections
        {
            // Listening for all ids in one recorder keeps selects and deselects in the order they
            // were emitted, which two recorders could not show.
            std::shared_ptr<WidgetEvents> all = WidgetEvents::On(EVENT_NONE);
            // Must be set to the list under test; while it is null, Take matches only events
            // without a source.
            std::shared_ptr<Widget> source;

            std::vector<std::pair<int, int>> Take()
            {
                std::vector<std::pair<int, int>> seen;
                for (const auto& e : all->events)
                {
                    if (e.source == source && (e.id == EVENT_WIDGETSELECT || e.id == EVENT_WIDGETDESELECT))
                        seen.emplace_back(e.id, e.data);
                }
                // Each Take starts the next step with an empty record, so an expectation covers
                // only what happened since the last one.
                all->events.clear();
                return seen;
            }
        };

        // The rows that carry a selection block, by their top edge.
        static std::vector<int> HighlightedRows(ListBox& list)
        {
            list.Draw(0, 0, 0, 0);
            const int H = list.GetItemHeight();
            std::vector<int> found;
            // The first block is the background and the last the border, so both are skipped.
            // Writing i + 1 < size also keeps an empty list of blocks from wrapping the unsigned
            // size.
            for (size_t i = 1; i + 1 < list.blocks.size(); ++i)
            {
                const auto& block = list.blocks[i];
                // A selection block is a plain filled one in the selection colour. Its top plus
                // the scroll offset is its place among all rows, and the integer division by the
                // row height drops any inset smaller than a row.
                if (!block.textblock && !block.wireframe && !block.pixmap && block.color == list.color[WIDGETCOLOR_SELECTION])
                    found.push_back((block.position.y + list.scrollOffset) / H);
            }
            return found;
        }
    };
}

TEST_F(ListBoxInput, TheScrollBarShowsOnlyWhileTheRowsOverflowAtEveryScale)
{
    // Has to hold three rows even at scale 2, where the text is tallest; the assertion on 3 * H
    // guards this.
    constexpr int height = 160;
    for (const float scale : {1.0f, 1.5f, 2.0f})
    {
        ui->SetScale(scale);
        const auto list = Make(LISTBOX_DEFAULT, height);
        const int H = list->GetItemHeight();
        // A row is one and a half text heights, rounded: a text height of 16 gives 24.
        EXPECT_EQ(H, Round(float(ui->GetTextHeight(nullptr, 1.0f, 0)) * 1.5f));
        Fill(*list, 3);
        ASSERT_LT(3 * H, height) << "three rows fit at scale " << scale;
        EXPECT_TRUE(list->scrollBar->GetHidden());
        EXPECT_EQ(list->scrollOffset, 0);
        // Goes on while the rows still fit exactly, so it stops at the first count that truly
        // overflows. With H = 24 six rows take 144 pixels and the seventh makes 168.
        while (list->CountItems() * H <= height)
            list->AddItem("more");
        ASSERT_FALSE(list->scrollBar->GetHidden()) << scale;
        const int width = int(16.0f * scale);
        // The bar is 16 units wide times the scale and ends at the list's right edge: at 1.5 it
        // starts at 176 and is 24 wide.
        EXPECT_EQ(Rect(*list->scrollBar), iVec4(int(200.0f - 16.0f * scale), 0, width, height)) << scale;
        // The range holds the visible rows and then all items. With H = 24 the first is 160 / 24 =
        // 6.67, rounded to 7.
        EXPECT_EQ(Pair(list->scrollBar->GetRange()), Pair(dVec2(Round(float(height) / float(H)), list->CountItems())))
            << scale;

        // The background and the border stop at the scroll bar.
        list->Draw(0, 0, 0, 0);
        EXPECT_EQ(list->blocks.front().size, iVec2(200 - width, height)) << scale;
        EXPECT_EQ(list->blocks.back().size, iVec2(list->scrollBar->position.x, height)) << scale;
        EXPECT_TRUE(list->blocks.back().wireframe);
        // Detaches the list, as the one for the next scale is made in the same place.
        list->SetParent(nullptr);
    }
}

TEST_F(ListBoxInput, SelectingScrollsTheRowIntoViewAndTheScrollBarFollows)
{
    const auto list = Make();
    Fill(*list, 40);
    const int H = list->GetItemHeight();
    list->SelectItem(20);
    // With H = 24 the bottom of row 20 is at 504, so the offset is 504 - 99 = 405, which is not a
    // whole number of rows.
    EXPECT_EQ(21 * H - list->scrollOffset, 100 - 1) << "the row's bottom one pixel above the lower edge";
    // The bar counts whole rows and drops the rest: 405 / 24 gives 16.
    EXPECT_EQ(list->scrollBar->GetValue(), list->scrollOffset / H);
    list->SelectItem(2);
    EXPECT_EQ(list->scrollOffset, 2 * H) << "a row above goes to the top";
    list->SelectItem(3);
    EXPECT_EQ(list->scrollOffset, 2 * H) << "a visible row does not scroll";

    // The scroll bar's own actions scroll by whole rows and are not queued.
    FlushEvents();
    // Turns the wheel on the bar itself, so the list can only learn of it through the bar's
    // action.
    list->scrollBar->MouseWheel(2, 0, 0);
    EXPECT_EQ(list->scrollOffset, int(list->scrollBar->GetValue()) * H);
    while (PeekEvent())
    {
        const Event queued = WaitEvent();
        EXPECT_FALSE(queued.id == EVENT_WIDGETACTION && queued.source == list->scrollBar);
    }

    // Selecting an index outside the list changes nothing.
    list->SelectItem(40);
    // Index 40 is one past the last item. The other is -2 because -1 is what the list reports for
    // no selection.
    list->SelectItem(-2);
    EXPECT_EQ(list->GetSelectedItem(), 3);
}

TEST_F(ListBoxInput, SingleSelectionClicksReportTheOldAndTheNewRow)
{
    const auto list = Make();
    Fill(*list, 3);
    Selections seen;
    seen.source = list;
    const auto menus = WidgetEvents::On(EVENT_WIDGETMENU, list);
    // The clicks build on each other. A change reports the old row first, -1 if there was none,
    // and then the new one; a click on the selected row reports nothing.
    const struct
    {
        int row, button;
        int selected;
        std::vector<std::pair<int, int>> events;
    } clicks[] = {
        {1, MOUSE_LEFT, 1, {{EVENT_WIDGETDESELECT, -1}, {EVENT_WIDGETSELECT, 1}}},
        {1, MOUSE_LEFT, 1, {}},
        {2, MOUSE_LEFT, 2, {{EVENT_WIDGETDESELECT, 1}, {EVENT_WIDGETSELECT, 2}}},
        {0, MOUSE_RIGHT, 2, {}},
        {0, MOUSE_MIDDLE, 2, {}},
        {3, MOUSE_LEFT, 2, {}},  // below the last row
    };
    for (const auto& click : clicks)
    {
        Click(50, RowY(*list, click.row), click.button);
        EXPECT_EQ(list->GetSelectedItem(), click.selected) << "row " << click.row;
        EXPECT_EQ(seen.Take(), click.events) << "row " << click.row;
    }
    EXPECT_EQ(list->anchor, -1) << "a click below the rows clears the anchor";
    // Six clicks give one menu event, as only the right button asks for a menu.
    ASSERT_EQ(menus->events.size(), 1u);
    // The menu names the row under the pointer, 0, while the selection stays at 2.
    EXPECT_EQ(menus->events[0].data, 0);
    EXPECT_EQ(menus->events[0].position, iVec2(50, RowY(*list, 0)));
}

TEST_F(ListBoxInput, ShiftClicksSelectRangesAndControlClicksToggleOneRow)
{
    // All five rows must be on screen to be clicked; 150 pixels hold them up to a row height of
    // 30.
    const auto list = Make(LISTBOX_MULTISELECT, 150);
    Fill(*list, 5);
    Selections seen;
    seen.source = list;
    const int select = EVENT_WIDGETSELECT, deselect = EVENT_WIDGETDESELECT;

    // This click sets the anchor to row 1. Unlike the single style, no deselect of -1 comes first.
    Click(50, RowY(*list, 1));
    EXPECT_EQ(seen.Take(), (std::vector<std::pair<int, int>>{{select, 1}}));
    Message(Kind::KeyDown, 0, 0, 0, KEY_SHIFT);
    // The range is 1 to 3, but row 1 is already selected, so only 2 and 3 are reported.
    Click(50, RowY(*list, 3));
    EXPECT_EQ(seen.Take(), (std::vector<std::pair<int, int>>{{select, 2}, {select, 3}}));
    // The Shift click before did not move the anchor, so the range is now 0 to 1: row 0 joins, row
    // 1 stays and 2 and 3 drop out.
    Click(50, RowY(*list, 0));
    EXPECT_EQ(seen.Take(), (std::vector<std::pair<int, int>>{{select, 0}, {deselect, 2}, {deselect, 3}}))
        << "the range runs from the anchor; everything outside it is unselected";
    Message(Kind::KeyUp, 0, 0, 0, KEY_SHIFT);

    Message(Kind::KeyDown, 0, 0, 0, KEY_CONTROL);
    // Control changes only the clicked row: 4 is turned on and 0 off, which leaves 1 and 4.
    Click(50, RowY(*list, 4));
    Click(50, RowY(*list, 0));
    EXPECT_EQ(seen.Take(), (std::vector<std::pair<int, int>>{{select, 4}, {deselect, 0}}));
    Message(Kind::KeyUp, 0, 0, 0, KEY_CONTROL);
    std::vector<int> states;
    for (int i = 0; i < 5; ++i)
        states.push_back(list->GetItemState(i));
    EXPECT_EQ(states, (std::vector<int>{0, 1, 0, 0, 1}));

    Click(50, RowY(*list, 2));
    EXPECT_EQ(seen.Take(), (std::vector<std::pair<int, int>>{{deselect, 1}, {deselect, 4}, {select, 2}}))
        << "a plain click keeps only its row";
    EXPECT_EQ(HighlightedRows(*list), std::vector<int>{2});
}

TEST_F(ListBoxInput, ShiftDownExtendsTheSelectionByOneItemEachPress)
{
    const auto list = Make(LISTBOX_MULTISELECT);
    Fill(*list, 10);
    const auto selects = WidgetEvents::On(EVENT_WIDGETSELECT, list);
    Click(50, RowY(*list, 2));
    list->Activate();
    Message(Kind::KeyDown, 0, 0, 0, KEY_SHIFT);
    for (int press = 0; press < 3; ++press)
        Key(KEY_DOWN);
    Message(Kind::KeyUp, 0, 0, 0, KEY_SHIFT);
    // The click reports 2 and each press adds one event, so rows already selected are not reported
    // again.
    EXPECT_EQ(Data(*selects), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(HighlightedRows(*list), (std::vector<int>{2, 3, 4, 5}));

    // Without Shift the selection moves and the others are let go.
    Key(KEY_DOWN);
    // Down goes on from row 5, where the extension ended, and not from row 2, where it began.
    EXPECT_EQ(list->GetSelectedItem(), 6);
    EXPECT_EQ(HighlightedRows(*list), std::vector<int>{6});
}

TEST_F(ListBoxInput, ArrowKeysEnterAndDoubleClicks)
{
    const auto list = Make();
    Fill(*list, 3);
    // The default button shows where Enter ends up: it acts only when the list does not take the
    // key.
    const auto button = CreateButton("OK", 220, 10, 60, 30, ui->root, BUTTON_OK);
    const auto buttonActions = WidgetEvents::On(EVENT_WIDGETACTION, button);
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, list);
    const auto selects = WidgetEvents::On(EVENT_WIDGETSELECT, list);
    list->Activate();

    Key(KEY_UP);
    EXPECT_EQ(list->GetSelectedItem(), -1) << "Up with nothing selected does nothing";
    Key(KEY_ENTER);
    EXPECT_TRUE(actions->events.empty());
    EXPECT_EQ(buttonActions->events.size(), 1u) << "without a selection Enter goes on to the default button";
    Key(KEY_DOWN);
    EXPECT_EQ(list->GetSelectedItem(), 0) << "Down with nothing selected selects the first item";
    // Right works as Down and Left as Up. From 0 the three presses reach 1 and 2 and then stop at
    // the last row without an event; Left returns to 1.
    Key(KEY_RIGHT);
    Key(KEY_RIGHT);
    Key(KEY_RIGHT);
    Key(KEY_LEFT);
    EXPECT_EQ(Data(*selects), (std::vector<int>{0, 1, 2, 1}));
    Key(KEY_ENTER);
    EXPECT_EQ(Data(*actions), std::vector<int>{1});
    EXPECT_EQ(buttonActions->events.size(), 1u) << "Enter on a selection is the list's";

    DoubleClickAt(50, RowY(*list, 2));
    // Row 3 lies below the last item, so this double click adds no action.
    DoubleClickAt(50, RowY(*list, 3));
    EXPECT_EQ(Data(*actions), (std::vector<int>{1, 2}));
}

TEST_F(ListBoxInput, WithAFilterEveryReportAndTheHighlightUseItemIndexes)
{
    const auto list = Make();
    for (const char* name : {"apple", "banana", "cherry", "mango", "grape", "orange"})
        list->AddItem(name);
    list->SetFilter("an");  // rows: banana (1), mango (3), orange (5)
    ASSERT_EQ(list->CountRows(), 3);
    const auto selects = WidgetEvents::On(EVENT_WIDGETSELECT, list);
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, list);
    const auto menus = WidgetEvents::On(EVENT_WIDGETMENU, list);

    // Row 1 of the filtered list is item 3: the selection and the events use 3, while the
    // highlight is drawn at row 1.
    Click(50, RowY(*list, 1));
    EXPECT_EQ(list->GetSelectedItem(), 3);
    EXPECT_EQ(HighlightedRows(*list), std::vector<int>{1});
    DoubleClickAt(50, RowY(*list, 2));
    // The right click on row 0 reports item 1 in the menu event and leaves item 5 selected.
    Click(50, RowY(*list, 0), MOUSE_RIGHT);
    EXPECT_EQ(list->GetSelectedItem(), 5) << "the double click's press selected the third row";
    EXPECT_EQ(HighlightedRows(*list), std::vector<int>{2});
    list->Activate();
    Key(KEY_UP);
    Key(KEY_UP);
    EXPECT_EQ(list->GetSelectedItem(), 1);
    // Item 1 is the first row shown, so Up neither moves to the filtered-out item 0 nor emits a
    // select.
    Key(KEY_UP);
    EXPECT_EQ(list->GetSelectedItem(), 1);
    Key(KEY_DOWN);
    EXPECT_EQ(list->GetSelectedItem(), 3);
    EXPECT_EQ(HighlightedRows(*list), std::vector<int>{1});

    EXPECT_EQ(Data(*selects), (std::vector<int>{3, 5, 3, 1, 3}));
    EXPECT_EQ(Data(*actions), std::vector<int>{5});
    EXPECT_EQ(Data(*menus), std::vector<int>{1});

    // Items added, renamed and removed under the filter keep the rows in step.
    list->AddItem("banana split");
    // The new name matches the filter, so item 0 gains a row ahead of the others.
    list->SetItemText(0, "anchovy");
    // The removed item has no row itself, but every later item moves down one index, so the rows
    // must be mapped anew or they would show the wrong texts.
    list->RemoveItem(2);  // cherry
    std::vector<std::string> shown;
    for (int row = 0; row < list->CountRows(); ++row)
        shown.push_back(std::string(list->GetItemText(list->ItemOfRow(row)).ToUtf8String()));
    EXPECT_EQ(shown, (std::vector<std::string>{"anchovy", "banana", "mango", "orange", "banana split"}));
    list->SetFilter("");
    EXPECT_EQ(list->CountRows(), 6);
}

TEST_F(ListBoxInput, TheWheelScrollsOnlyWhenRowsOverflow)
{
    const auto list = Make();
    Fill(*list, 3);
    Message(Kind::MouseMove, Left + 50, Top + 20);
    // Three rows fit, so the wheel has nothing to scroll.
    Send(EVENT_MOUSEWHEEL, -1, Left + 50, Top + 20);
    EXPECT_EQ(list->scrollOffset, 0);

    Fill(*list, 40);
    const int H = list->GetItemHeight();
    // Positive data scrolls down: 2 notches of three rows make six.
    Send(EVENT_MOUSEWHEEL, 2, Left + 50, Top + 20);
    EXPECT_EQ(list->scrollOffset, 6 * H) << "three rows a notch";
    Send(EVENT_MOUSEWHEEL, -1, Left + 50, Top + 20);
    EXPECT_EQ(list->scrollOffset, 3 * H);
    // A hundred notches would be 300 rows, so the offset stops at all rows less the visible ones.
    // With H = 24 that is 43 - 4 = 39 rows, or 936 pixels.
    Send(EVENT_MOUSEWHEEL, 100, Left + 50, Top + 20);
    EXPECT_EQ(list->scrollOffset, int(list->scrollBar->GetRange().y - list->scrollBar->GetRange().x) * H);

    // Only the rows in view get blocks.
    list->Draw(0, 0, 0, 0);
    int first = 0, last = 0;
    list->VisibleRows(first, last);
    // The end of the visible range is exclusive: 43 is the count of items, one past the last row.
    EXPECT_EQ(last, 43);
    // The two extra rows allow for one cut off at the top and one at the bottom.
    EXPECT_LE(last - first, 100 / H + 2);
    // Block 0 is the background and nothing is selected, so block 1 is the text of the first row
    // in view.
    EXPECT_EQ(list->blocks[1].text, list->GetItemText(first));
}

TEST_F(ListBoxInput, RemovingItemsKeepsTheScrollBarAndTheAnchorInStep)
{
    const auto list = Make();
    Fill(*list, 30);
    // Scrolls to the end, since row 28 can only be clicked while it is in view. With H = 24 the
    // offset is 720 - 99 = 621 and the click lands at 672 - 621 + 2 = 53.
    list->SelectItem(29);
    ASSERT_GT(list->scrollOffset, 0);
    Click(50, RowY(*list, 28));
    EXPECT_EQ(list->anchor, 28);
    list->RemoveItem(3);
    EXPECT_EQ(list->anchor, 27) << "the anchor follows an earlier removal";
    list->RemoveItem(27);
    EXPECT_EQ(list->anchor, -1) << "removing the anchor clears it";
    // The offset from the full list would now lie beyond the two rows left, so the removals must
    // pull it back to 0.
    while (list->CountItems() > 2)
        list->RemoveItem(0);
    EXPECT_TRUE(list->scrollBar->GetHidden());
    EXPECT_EQ(list->scrollOffset, 0) << "the remaining rows are in view";
    // Removing one past the end throws, whereas SelectItem ignores such an index.
    EXPECT_THROW(list->RemoveItem(2), std::exception);
    list->ClearItems();
    EXPECT_EQ(list->GetSelectedItem(), -1);
}

TEST_F(ListBoxInput, AListWithoutHeightNeverDividesByZero)
{
    const auto flat = Make(LISTBOX_DEFAULT, 0);
    Fill(*flat, 5);
    EXPECT_FALSE(flat->scrollBar->GetHidden());
    // A height of 0 shows 0 / H = 0 rows, so any item overflows and the bar is visible.
    EXPECT_EQ(Pair(flat->scrollBar->GetRange()), Pair(dVec2(0, 5))) << "no visible rows";
    // Selecting, the wheel and drawing each run with no visible rows; reaching the last line is a
    // large part of the check.
    flat->SelectItem(4);
    flat->MouseWheel(1, 0, 0);
    flat->Draw(0, 0, 0, 0);
    EXPECT_EQ(flat->GetSelectedItem(), 4);
}

TEST_F(ListBoxInput, ImagesPushTheirRowsTextToTheRight)
{
    const auto list = Make();
    Fill(*list, 2);
    const auto picture = CreatePixmap(8, 8);
    list->SetItemPixmap(1, picture);
    list->Draw(0, 0, 0, 0);
    const int H = list->GetItemHeight();
    // The order is background, text of row 0, text of row 1 and then the image of row 1.
    const auto& caption = list->blocks[2];
    const auto& image = list->blocks[3];
    ASSERT_EQ(image.pixmap, picture);
    // The image is fitted to the row and not drawn at its own 8 by 8. With H = 24 it is 21 pixels
    // square at (4, 26), and the text starts at 4 + 21 + 4 = 29.
    EXPECT_EQ(image.size, iVec2(H - 3, H - 3));
    EXPECT_EQ(image.position, iVec2(4, 1 + H + 1));
    EXPECT_EQ(caption.position, iVec2(4 + H - 3 + 4, 1 + H));
    EXPECT_EQ(list->blocks[1].position.x, 4) << "a row without an image keeps its text at the inset";
    EXPECT_THROW(list->SetItemPixmap(2, picture), std::exception);
}

TEST_F(ListBoxInput, ScriptsCreateListsAndCountItemsFromOne)
{
    sol::state* lua = Core::CreateLuaState();
    ASSERT_NE(lua, nullptr);
    (*lua)["parent"] = std::shared_ptr<Widget>(ui->root);
    {
        // The result still refers to the Lua state's stack, so the block ends its life before
        // CreateLuaState is called again below. In the script the first item is 1 and no selection
        // is 0, where C++ has 0 and -1.
        const auto made = lua->script(R"(
            local list = CreateListBox(0, 0, 100, 80, parent)
            local multi = CreateListBox(0, 0, 100, 80, parent, LISTBOX_MULTISELECT)
            local first = list:AddItem("one")
            list:AddItem("two")
            local none = list:GetSelectedItem()
            list:SelectItem(2)
            return first == 1 and none == 0 and list:GetSelectedItem() == 2 and list:GetItemText(2) == "two"
                and multi.style == LISTBOX_MULTISELECT and LISTBOX_DEFAULT == 0 and ListBoxClass ~= nil
        )");
        ASSERT_TRUE(made.valid());
        EXPECT_TRUE(made.get<bool>());
    }
    Core::CreateLuaState();
}

namespace
{
    // A list on an interface drawn in a world, where text heights come from the font asset.
    using ListBoxInWorld = WorldInterfaceFixture;
}

TEST_F(ListBoxInWorld, AZeroFontHeightStillGivesRowsOnePixelHigh)
{
    const auto list = CreateListBox(0, 0, 200, 20, ui->root);
    ASSERT_TRUE(list);
    EXPECT_GT(list->GetItemHeight(), 1);
    // A text height of 0 times one and a half would make rows of height 0, and every division by
    // the row height would fail; the list keeps them at one pixel.
    list->SetFontScale(0.0f);
    ASSERT_EQ(ui->GetTextHeight(font, 0.0f, 0), 0) << "a font asset has no size 0";
    EXPECT_EQ(list->GetItemHeight(), 1);
    for (int i = 0; i < 30; ++i)
        list->AddItem("row");
    EXPECT_FALSE(list->scrollBar->GetHidden());
    // With one-pixel rows the 20 pixel list shows 20 of its 30 items.
    EXPECT_EQ(Pair(list->scrollBar->GetRange()), Pair(dVec2(20, 30)));
    // The list is called directly, without window messages. A y of 10 divided by a row height of 1
    // is row 10.
    list->MouseDown(MOUSE_LEFT, 50, 10);
    EXPECT_EQ(list->GetSelectedItem(), 10);
    list->MouseWheel(1, 50, 10);
    // One notch is still three rows, here 3 pixels.
    EXPECT_EQ(list->scrollOffset, 3);
    list->DoubleClick(MOUSE_LEFT, 50, 10);
    list->SelectItem(29);
    // The bottom of row 29 is at 30 and must lie one pixel above the lower edge, at 19, so the
    // offset is 11.
    EXPECT_EQ(list->scrollOffset, 30 - 20 + 1);
    list->Draw(0, 0, 0, 0);
    world->RedrawInterfaces();
}
