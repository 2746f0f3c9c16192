// Combo boxes driven by window input through a real interface: the closed field, the popup window with its list
// (placed on the screen, chosen from by mouse and keys), the keys and wheel of the closed field, items mirrored into
// the popup, and the popup panel of an interface drawn in a world.

#include "InterfaceFixture.h"
#include "WorldInterfaceFixture.h"

#include "core/Timer.h"
#include "gui/ComboBox.h"
#include "gui/Display.h"
#include "gui/KeyCode.h"
#include "gui/ListBox.h"
#include "gui/Panel.h"
#include "image/Icon.h"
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

    // The combo box sits at (20, 20) of the window, 150 by 24.
    constexpr int Left = 20;
    constexpr int Top = 20;
    constexpr int Width = 150;
    constexpr int Height = 24;

    void Message(Vornek::Window& target, Kind kind, int x = 0, int y = 0, int button = 0, int key = 0)
    {
        Deliver(target, kind, x, y, button, key);
    }

    // The move comes first, as with a real pointer, so the target has seen the position before the
    // button goes down.
    void ClickIn(Vornek::Window& target, int x, int y, int button = MOUSE_LEFT)
    {
        Message(target, Kind::MouseMove, x, y);
        Message(target, Kind::ButtonDown, x, y, button);
        Message(target, Kind::ButtonUp, x, y, button);
    }

    class ComboBoxInputDisplay : public InterfaceFixture
    {
    protected:
        std::shared_ptr<ComboBox> Make(int count)
        {
            auto combo = CreateComboBox(Left, Top, Width, Height, ui->root);
            // ASSERT_TRUE cannot be used here: it returns without a value, and this function has
            // to return the combo box.
            EXPECT_TRUE(combo);
            for (int i = 0; i < count; ++i)
                combo->AddItem("Choice " + std::to_string(i));
            return combo;
        }

        void ClickField(int button = MOUSE_LEFT) { ClickIn(*window, Left + 10, Top + 10, button); }

        // Keys go to the main window even while the popup is open; the field has to pass them on
        // to the list.
        void Key(int key)
        {
            Message(*window, Kind::KeyDown, 0, 0, 0, key);
            Message(*window, Kind::KeyUp, 0, 0, 0, key);
        }

        // The middle of a row of the open popup, in the popup window's client coordinates.
        static iVec2 RowInPopup(ComboBox& combo, int row)
        {
            const ListBox& list = *combo.list;
            const iVec2 at = list.GetPosition(true);
            // Three pixels below the row's top edge and 20 in from the list's left, less the
            // scrolled distance, so that a scrolled list still gives the right spot.
            return at + iVec2(20, row * combo.list->GetItemHeight() - list.scrollOffset + 3);
        }

        // The popup's client rectangle on the screen.
        static iVec4 PopupOnScreen(ComboBox& combo)
        {
            const iVec2 at = TransformCoord(iVec2(0, 0), combo.popupWindow, nullptr);
            const iVec2 extent = combo.popupWindow->ClientSize();
            return iVec4(at.x, at.y, extent.x, extent.y);
        }

        // Reduces a recording of all events to the select, open and close events of one source,
        // keeping their order, so that a test can compare the whole sequence at once.
        static std::vector<std::pair<int, int>> Seen(const WidgetEvents& recorded, const std::shared_ptr<Object>& source)
        {
            std::vector<std::pair<int, int>> seen;
            for (const auto& e : recorded.events)
            {
                if (e.source == source &&
                    (e.id == EVENT_WIDGETSELECT || e.id == EVENT_WIDGETOPEN || e.id == EVENT_WIDGETCLOSE))
                    seen.emplace_back(e.id, e.data);
            }
            return seen;
        }

        static constexpr int Select = EVENT_WIDGETSELECT;
        static constexpr int Open = EVENT_WIDGETOPEN;
        static constexpr int Close = EVENT_WIDGETCLOSE;
    };
}

TEST_F(ComboBoxInputDisplay, TheClosedFieldShowsTheSelectedTextAndTheArrow)
{
    const auto combo = Make(0);
    combo->AddItem("First");
    combo->AddItem("");
    // Draw is called by hand before the blocks are looked at, here and after each change below,
    // because drawing brings them up to date. Block 0 is the background, 1 the border, 2 the text
    // and 3 the arrow.
    combo->Draw(0, 0, 0, 0);
    ASSERT_EQ(combo->blocks.size(), 4u);
    EXPECT_TRUE(combo->blocks[2].hidden) << "no selection, no text";
    EXPECT_EQ(combo->blocks[0].gradient, 0.75f);
    EXPECT_EQ(combo->blocks[0].color, combo->color[WIDGETCOLOR_BACKGROUND]);
    EXPECT_TRUE(combo->blocks[1].wireframe);
    // The text leaves 4 pixels and a square of the field's height for the arrow: 150 - 4 - 24 =
    // 122.
    EXPECT_EQ(combo->blocks[2].size, iVec2(Width - 4 - Height, Height));
    // With whole-number division this is 150 - (13 + 24) / 2 = 150 - 18 = 132 across and (24 - 10)
    // / 2 = 7 down.
    EXPECT_EQ(combo->blocks[3].position, iVec2(Width - (13 + Height) / 2, (Height - 10) / 2));
    EXPECT_EQ(combo->blocks[3].color, combo->color[WIDGETCOLOR_FOREGROUND]);

    combo->SelectItem(0);
    combo->Draw(0, 0, 0, 0);
    EXPECT_FALSE(combo->blocks[2].hidden);
    EXPECT_EQ(combo->blocks[2].text, WString("First"));
    combo->SelectItem(1);
    combo->Draw(0, 0, 0, 0);
    EXPECT_TRUE(combo->blocks[2].hidden) << "an empty item text hides the text";

    ClickField();
    combo->Draw(0, 0, 0, 0);
    // Opening scales red, green and blue by 0.75 and leaves alpha alone, while the gradient goes
    // from 0.75 to 1.
    const Vec4 b = combo->color[WIDGETCOLOR_BACKGROUND];
    EXPECT_EQ(combo->blocks[0].color, Vec4(b.x * 0.75f, b.y * 0.75f, b.z * 0.75f, b.w)) << "an open field is darker";
    EXPECT_EQ(combo->blocks[0].gradient, 1.0f);
}

TEST_F(ComboBoxInputDisplay, APressOpensTheRealPopupWindowUnderTheFieldAndASecondClosesIt)
{
    const auto combo = Make(4);
    combo->AddItem("A rather longer choice than the field is wide");
    const auto events = WidgetEvents::On(EVENT_NONE);
    ASSERT_TRUE(combo->popupWindow);
    EXPECT_TRUE(combo->popupWindow->GetHidden());
    EXPECT_EQ(combo->popupWindow->GetParent(), window) << "owned by the interface's window";

    // The right button must not open the popup; the left click that follows does.
    ClickField(MOUSE_RIGHT);
    EXPECT_FALSE(combo->open);
    ClickField();
    ASSERT_TRUE(combo->open);
    EXPECT_FALSE(combo->popupWindow->GetHidden());
    // The popup has an interface of its own, so there are two focuses: the list has it in the
    // popup and the combo box keeps it in the main window.
    EXPECT_EQ(combo->popupInterface->GetFocus(), combo->list);
    EXPECT_EQ(ui->GetFocus(), combo) << "the field keeps the window's keys";

    // Five rows and 2 more pixels of height.
    const int H = combo->list->GetItemHeight() * 5 + 2;
    // The popup grows to the widest item text plus 12 pixels, but is not narrower than the field.
    const int longest = Round(12.0f) + ui->GetTextWidth(nullptr, 1.0f, "A rather longer choice than the field is wide", 0);
    const iVec2 field = TransformCoord(iVec2(Left, Top), window, nullptr);
    EXPECT_EQ(PopupOnScreen(*combo), iVec4(field.x, field.y + Height - 1, std::max(Width, longest), H))
        << "overlapping the field's bottom border by one pixel";
    EXPECT_EQ(combo->list->GetSize(), iVec2(std::max(Width, longest) - 1, H))
        << "the list follows the popup's size";

    // The second press closes the popup without choosing, so the selection stays at -1 and, unlike
    // a row chosen by mouse, a close event follows.
    ClickField();
    EXPECT_FALSE(combo->open);
    EXPECT_TRUE(combo->popupWindow->GetHidden());
    EXPECT_EQ(combo->GetSelectedItem(), -1);
    EXPECT_EQ(Seen(*events, combo), (std::vector<std::pair<int, int>>{{Open, 0}, {Close, 0}}));
}

TEST_F(ComboBoxInputDisplay, TheMouseInThePopupHighlightsRowsAndAClickChoosesOne)
{
    const auto combo = Make(5);
    const auto events = WidgetEvents::On(EVENT_NONE);
    ClickField();
    Vornek::Window& popup = *combo->popupWindow;
    // The order goes down and back up, so the highlight has to follow the pointer both ways. It
    // ends on row 2, the row clicked below.
    for (int row : {1, 3, 2})
    {
        const iVec2 at = RowInPopup(*combo, row);
        // Two moves a pixel apart, both inside the same row.
        Message(popup, Kind::MouseMove, at.x, at.y);
        Message(popup, Kind::MouseMove, at.x + 1, at.y);
        EXPECT_EQ(combo->list->GetSelectedItem(), row) << "the hovered row is highlighted";
    }
    // Hovering moves the list's highlight alone; the combo box has still selected nothing.
    EXPECT_EQ(combo->GetSelectedItem(), -1);
    const iVec2 at = RowInPopup(*combo, 2);
    Message(popup, Kind::ButtonDown, at.x, at.y, MOUSE_LEFT);
    Message(popup, Kind::ButtonUp, at.x, at.y, MOUSE_LEFT);
    EXPECT_EQ(combo->GetSelectedItem(), 2);
    EXPECT_FALSE(combo->open);
    EXPECT_TRUE(popup.GetHidden());
    EXPECT_EQ(Seen(*events, combo), (std::vector<std::pair<int, int>>{{Open, 0}, {Select, 2}}))
        << "a row chosen with the mouse closes the popup without a close event";
}

TEST_F(ComboBoxInputDisplay, ArrowsMoveThePopupHighlightAndEnterCommitsIt)
{
    const auto combo = Make(5);
    combo->SelectItem(1);
    const auto events = WidgetEvents::On(EVENT_NONE);
    ClickField();
    // From 1 the keys go to 2, 3 and back to 2. The combo box stays at 1 until Enter commits the
    // highlight.
    EXPECT_EQ(combo->list->GetSelectedItem(), 1) << "the popup opens on the selection";
    Key(KEY_DOWN);
    Key(KEY_DOWN);
    Key(KEY_UP);
    EXPECT_EQ(combo->list->GetSelectedItem(), 2);
    EXPECT_EQ(combo->GetSelectedItem(), 1);
    Key(KEY_ENTER);
    EXPECT_EQ(combo->GetSelectedItem(), 2);
    EXPECT_FALSE(combo->open);

    ClickField();
    Key(KEY_DOWN);
    Key(KEY_ESCAPE);
    EXPECT_EQ(combo->GetSelectedItem(), 2) << "Escape drops the highlight";
    // Enter gives a select and then a close event. Escape gives a close event alone, so the
    // highlight on row 3 is lost and 2 stays selected.
    EXPECT_EQ(Seen(*events, combo), (std::vector<std::pair<int, int>>{
                                        {Open, 0}, {Select, 2}, {Close, 0}, {Open, 0}, {Close, 0}}));
}

TEST_F(ComboBoxInputDisplay, KeysAndTheWheelOfTheClosedFieldStepThroughTheItems)
{
    const auto combo = Make(4);
    const auto selects = WidgetEvents::On(EVENT_WIDGETSELECT, combo);
    // The rows run one after another on the same combo box, so each expected selection builds on
    // the row before it. `consumed` is what KeyDown returns: the arrows, Escape and Enter are
    // taken even when nothing changes, and a letter is not.
    const struct
    {
        int key;
        bool consumed;
        int selected;
    } keys[] = {
        {KEY_UP, true, -1},     {KEY_DOWN, true, 0}, {KEY_RIGHT, true, 1}, {KEY_DOWN, true, 2},
        {KEY_DOWN, true, 3},    {KEY_DOWN, true, 3},  // at the last item: nothing, still consumed
        {KEY_ESCAPE, true, 3},  {KEY_ENTER, true, 3}, {KEY_LEFT, true, 2}, {KEY_A, false, 2},
    };
    for (const auto& k : keys)
    {
        EXPECT_EQ(combo->KeyDown(k.key), k.consumed) << k.key;
        EXPECT_EQ(combo->GetSelectedItem(), k.selected) << k.key;
    }
    EXPECT_FALSE(combo->open);

    // Continues from item 2. A turn of -1 gives 1, -5 would give -4 and stops at 0, 9 stops at the
    // last item, 3, and one more turn stays there.
    const struct
    {
        int delta;
        int selected;
    } turns[] = {{-1, 1}, {-5, 0}, {9, 3}, {1, 3}};
    for (const auto& turn : turns)
    {
        Send(EVENT_MOUSEWHEEL, turn.delta, Left + 10, Top + 10);
        EXPECT_EQ(combo->GetSelectedItem(), turn.selected) << turn.delta;
    }
    std::vector<int> data;
    for (const auto& e : selects->events)
        data.push_back(e.data);
    // Fourteen inputs give eight events: 0, 1, 2, 3, 2 from the keys and 1, 0, 3 from the wheel.
    // Input that leaves the selection where it was announces nothing.
    EXPECT_EQ(data, (std::vector<int>{0, 1, 2, 3, 2, 1, 0, 3}));

    // An item range keeps keys and wheel inside it.
    combo->SetItemRange(1, 2);
    // Items 1 and 2 are in the range. Up from 1 and down from 2 both stay put, although items 0
    // and 3 exist.
    combo->SelectItem(1);
    combo->KeyDown(KEY_UP);
    EXPECT_EQ(combo->GetSelectedItem(), 1);
    combo->KeyDown(KEY_DOWN);
    combo->KeyDown(KEY_DOWN);
    EXPECT_EQ(combo->GetSelectedItem(), 2);
    Send(EVENT_MOUSEWHEEL, 1, Left + 10, Top + 10);
    EXPECT_EQ(combo->GetSelectedItem(), 2);

    // The wheel over an open field, or over a field of one item, changes nothing.
    ClickField();
    // With the popup closed this turn would have stepped back to item 1.
    Send(EVENT_MOUSEWHEEL, -1, Left + 10, Top + 10);
    EXPECT_EQ(combo->GetSelectedItem(), 2);
    const auto single = CreateComboBox(Left, 100, Width, Height, ui->root);
    single->AddItem("Only");
    // Called on the widget directly, with coordinates inside it. The selection stays at -1, so the
    // wheel does not even pick the one item there is.
    single->MouseWheel(1, 5, 5);
    EXPECT_EQ(single->GetSelectedItem(), -1);
}

TEST_F(ComboBoxInputDisplay, TheFocusGoingElsewhereClosesThePopup)
{
    const auto combo = Make(3);
    const auto other = CreatePanel(200, 100, 50, 50, ui->root);
    const auto closes = WidgetEvents::On(EVENT_WIDGETCLOSE, combo);
    ClickField();
    ASSERT_TRUE(combo->open);
    // Inside the other panel, which covers (200, 100) to (250, 150), so the focus leaves the combo
    // box.
    ClickIn(*window, 210, 110);
    EXPECT_FALSE(combo->open);
    EXPECT_EQ(closes->events.size(), 1u);

    // The window losing the activation closes the popup a moment later, unless the popup window took it.
    ClickField();
    // The order matters: the popup window is activated before the main window loses the
    // activation, so no delayed check is started and the popup stays open.
    EmitEvent(EVENT_WINDOWSELECT, combo->popupWindow);
    Send(EVENT_WINDOWDESELECT);
    EXPECT_TRUE(combo->open);
    EXPECT_FALSE(combo->activationCheck);
    // Takes the activation away from the popup window again, so that the second deselect below is
    // not excused by it. The click after it closes the popup, the second close event.
    EmitEvent(EVENT_WINDOWDESELECT, combo->popupWindow);
    ClickField();
    EXPECT_FALSE(combo->open);
    ClickField();
    // Now nothing has activated the popup, so a timer is started and the popup stays open until it
    // ticks. The test emits the tick itself and need not wait.
    Send(EVENT_WINDOWDESELECT);
    ASSERT_TRUE(combo->open);
    ASSERT_TRUE(combo->activationCheck);
    EmitEvent(EVENT_TIMERTICK, combo->activationCheck);
    EXPECT_FALSE(combo->open);
    // Closed so far by the click on the panel, the click on the field and the timer. The window
    // frame and hiding the combo box below bring the count to five.
    EXPECT_EQ(closes->events.size(), 3u);

    ClickField();
    Send(EVENT_NCMOUSEDOWN, MOUSE_LEFT);
    EXPECT_FALSE(combo->open) << "a click on the window frame";
    ClickField();
    combo->SetHidden(true);
    EXPECT_FALSE(combo->open);
    EXPECT_EQ(closes->events.size(), 5u);
}

TEST_F(ComboBoxInputDisplay, ThePopupListMirrorsTheItems)
{
    const auto combo = Make(3);
    // The interface's check mark serves as a ready-made icon.
    const auto icon = ui->checkicon;
    combo->AddItem("Later");
    combo->SetItemText(0, "Renamed");
    combo->SetItemIcon(1, icon);
    combo->RemoveItem(2);
    combo->SortItems();
    // A reference to the popup's own items, so it shows the list as the changes above left it.
    const auto& shown = combo->list->items;
    ASSERT_EQ(shown.size(), combo->items.size());
    // The steps turn Choice 0, 1, 2 and Later into Renamed, Choice 1 and Later, sorted as Choice
    // 1, Later, Renamed. Comparing icons as well shows that an icon moves with its item in both
    // lists.
    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_EQ(shown[i].text, combo->items[i].text) << i;
        EXPECT_EQ(shown[i].icon, combo->items[i].icon) << i;
    }
    EXPECT_EQ(shown[0].text, WString("Choice 1")) << "sorted";

    // With a filter, a click on a popup row chooses its item.
    combo->SetFilter("Re");
    ClickField();
    // The filter leaves Renamed as the popup's first row although it is the last item. The click
    // has to be turned back from row 0 to item 2, which is why the text is compared and not the
    // row number.
    const iVec2 at = RowInPopup(*combo, 0);
    ClickIn(*combo->popupWindow, at.x, at.y);
    EXPECT_EQ(combo->GetItemText(combo->GetSelectedItem()), WString("Renamed"));

    combo->ClearItems();
    EXPECT_TRUE(combo->list->items.empty());
    EXPECT_EQ(combo->GetSelectedItem(), -1);
}

TEST_F(ComboBoxInputDisplay, ResetColorBuildsANewPopupInTheSchemeColours)
{
    const auto combo = Make(2);
    // A weak pointer, so the test does not itself keep the old window alive and can see it
    // released. The old list is held strongly, which also keeps its address from being reused and
    // makes the comparison with the new list reliable.
    const std::weak_ptr<Vornek::Window> oldwindow = combo->popupWindow;
    const auto oldlist = combo->list;
    EXPECT_EQ(oldlist->color[WIDGETCOLOR_SUNKEN], ui->scheme[WIDGETCOLOR_POPUP]);
    // Changing a colour of the interface makes the combo box rebuild its popup. The new list must
    // take the changed colour and still have both items.
    ui->SetColor(Vec4(0.1f, 0.2f, 0.3f, 1.0f), WIDGETCOLOR_POPUP);
    ASSERT_NE(combo->list, oldlist);
    EXPECT_TRUE(oldwindow.expired()) << "the old popup window is released";
    EXPECT_EQ(combo->list->color[WIDGETCOLOR_SUNKEN], Vec4(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(combo->list->items.size(), 2u);
    EXPECT_EQ(combo->popupInterface->scheme, ui->scheme);

    // Sets the colour in the popup's list and in the field at the same index, as both checks below
    // show.
    combo->SetPopupColor(1, 0, 0, 1, WIDGETCOLOR_FOREGROUND);
    EXPECT_EQ(combo->list->color[WIDGETCOLOR_FOREGROUND], Vec4(1, 0, 0, 1));
    EXPECT_EQ(combo->color[WIDGETCOLOR_FOREGROUND], Vec4(1, 0, 0, 1));
}

TEST_F(ComboBoxInputDisplay, ScriptsCreateComboBoxes)
{
    sol::state* lua = Core::CreateLuaState();
    ASSERT_NE(lua, nullptr);
    (*lua)["parent"] = std::shared_ptr<Widget>(ui->root);
    {
        // Scripts count items from 1: the second item, added as selected, is 2 here where C++
        // would say 1. The style argument must also arrive unchanged in the widget.
        const auto made = lua->script(R"(
            local combo = CreateComboBox(0, 0, 100, 24, parent)
            local styled = CreateComboBox(0, 30, 100, 24, parent, 3)
            combo:AddItem("one")
            combo:AddItem("two", true)
            return combo:GetSelectedItem() == 2 and styled.style == 3 and ComboBoxClass ~= nil
        )");
        ASSERT_TRUE(made.valid());
        EXPECT_TRUE(made.get<bool>());
    }
    // The block above has ended, so the script's result, which refers to the Lua state, is
    // destroyed before a state is created again.
    Core::CreateLuaState();
}

namespace
{
    using ComboBoxInWorld = WorldInterfaceFixture;

    // The main window shown and placed so that the field lies at a chosen height of the work area: it takes the
    // X server in turn with the other tests that show windows.
    class ComboBoxPlacementDisplay : public ComboBoxInputDisplay
    {
    protected:
        std::shared_ptr<ComboBox> MakeAt(int screeny, int count)
        {
            const iVec4 work = GetDisplays().front()->ClientArea();
            const iVec2 client = TransformCoord(iVec2(0, 0), window, nullptr);
            const iVec2 outer = window->GetPosition();
            // A shown window, so the window system moves it; small, so it stays on the screen.
            window->SetHidden(false);
            window->SetShape(work.x, screeny - Top - (client.y - outer.y), 320, 60);
            const auto combo = Make(count);
            // Measured after the move instead of assumed, so a window system that puts the window
            // elsewhere fails the check below and does not skew the later comparisons.
            field = TransformCoord(iVec2(Left, Top), window, nullptr);
            EXPECT_EQ(field.y, screeny);
            return combo;
        }

        iVec2 field;
    };
}

TEST_F(ComboBoxPlacementDisplay, NearTheBottomThePopupOpensUpwardOrShortened)
{
    const iVec4 work = GetDisplays().front()->ClientArea();
    ASSERT_GT(work.w, 300) << "a screen of some height";
    // The fourth component is the height, here and in the popup rectangles below.
    const int bottom = work.y + work.w;
    // At bottom - 60 a downward popup would start at bottom - 37, too little room for eight rows,
    // so it goes up. The 200 rows start from the upper half, where the popup still opens downward
    // but has to be shortened. Four rows near the top fit as they are.
    const struct
    {
        const char* where;
        int screeny;
        int count;
        bool upward;
    } cases[] = {
        {"lower half, near the bottom", bottom - 60, 8, true},
        {"upper half, a list longer than the screen", work.y + work.w / 2 - 60, 200, false},
        {"room below", work.y + 20, 4, false},
    };
    for (const auto& c : cases)
    {
        const auto combo = MakeAt(c.screeny, c.count);
        combo->OpenPopup();
        const iVec4 popup = PopupOnScreen(*combo);
        // The height of the rows alone. An unshortened popup has exactly this height upward, but 2
        // pixels more downward.
        const int full = combo->list->GetItemHeight() * c.count;
        if (c.upward)
        {
            // The popup's lower edge reaches one pixel into the field, mirroring the overlap of
            // the downward case.
            EXPECT_EQ(popup.y + popup.w, field.y + 1) << c.where << ": over the field's top border";
            EXPECT_TRUE(popup.w == full || popup.w % 22 == 0) << c.where << ": " << popup.w;
            EXPECT_GE(popup.y, work.y) << c.where;
        }
        else
        {
            EXPECT_EQ(popup.y, field.y + Height - 1) << c.where;
            EXPECT_LE(popup.y + popup.w, bottom) << c.where;
            EXPECT_TRUE(popup.w == full + 2 || popup.w % 22 == 0) << c.where << ": " << popup.w;
        }
        // Closed and detached before the next pass, which puts a new combo box in the same place.
        combo->ClosePopup();
        combo->SetParent(nullptr);
    }
}

TEST_F(ComboBoxInWorld, WithoutAWindowThePopupIsAPanelOnTopOfTheRoot)
{
    const auto combo = CreateComboBox(20, 20, 150, 24, ui->root);
    ASSERT_TRUE(combo);
    // Without a window to own it, the popup is a panel among the root's children, hidden until it
    // is opened.
    EXPECT_FALSE(combo->popupWindow);
    ASSERT_TRUE(combo->popupPanel);
    EXPECT_TRUE(combo->popupPanel->GetHidden());
    for (const char* name : {"One", "Two", "Three"})
        combo->AddItem(name);
    // Added after the combo box, so the popup panel is not the last child until opening moves it
    // there. It also serves as the place the focus goes to below.
    const auto later = CreatePanel(0, 300, 50, 50, ui->root);
    // Counted with the hidden popup panel included, for the comparison at the end.
    const size_t kids = ui->root->kids.size();

    combo->MouseDown(MOUSE_LEFT, 5, 5);
    ASSERT_TRUE(combo->open);
    EXPECT_FALSE(combo->popupPanel->GetHidden());
    EXPECT_EQ(ui->root->kids.back(), combo->popupPanel) << "moved on top";
    // Directly below the field, 20 + 24 = 44, without the one pixel overlap of the popup window.
    EXPECT_EQ(combo->popupPanel->position, iVec2(20, 44));
    EXPECT_EQ(combo->popupPanel->size.x, 150);
    // There is one interface here, so the list takes the focus from the field and has to give it
    // back on closing.
    EXPECT_EQ(ui->GetFocus(), combo->list);

    // One row height plus 3 pixels falls in the second row, item 1. The press alone chooses it,
    // with no move or release.
    combo->list->MouseDown(MOUSE_LEFT, 10, combo->list->GetItemHeight() + 3);
    EXPECT_EQ(combo->GetSelectedItem(), 1);
    EXPECT_FALSE(combo->open);
    EXPECT_TRUE(combo->popupPanel->GetHidden());
    EXPECT_EQ(ui->GetFocus(), combo) << "the focus returns to the field";

    // Escape and a focus elsewhere close it too; colour resets do not pile up panels.
    combo->MouseDown(MOUSE_LEFT, 5, 5);
    // Sent to the list because it has the focus while the popup is open.
    EXPECT_TRUE(combo->list->HandleEscape());
    EXPECT_FALSE(combo->open);
    combo->MouseDown(MOUSE_LEFT, 5, 5);
    ui->SetFocus(later);
    EXPECT_FALSE(combo->open);
    combo->ResetColor(-1);
    combo->ResetColor(-1);
    // Both resets build a new popup, so an equal count means the panel before it was taken off the
    // root.
    EXPECT_EQ(ui->root->kids.size(), kids);
}
