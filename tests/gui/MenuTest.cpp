// Menu bars, drop-downs, submenus and context menus on real popup windows of the X server, driven by window input
// and checked by state, window placement and events.

#include "InterfaceFixture.h"

#include "gui/Button.h"
#include "gui/Display.h"
#include "gui/KeyCode.h"
#include "gui/Menu.h"
#include "gui/MenuPanel.h"
#include "platform/WindowMessage.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    using Kind = Platform::WindowMessageKind;

    // Each test starts from one menu tree and drives it with window messages. The bar holds File,
    // Edit and Help. File has the rows Open, Recent, a separator and Quit, and Recent holds a
    // submenu of One and Two. Help has no rows, which the title switching test relies on. Adding a
    // row to one of these menus shifts the row numbers and pixel positions written out in the
    // tests.
    class MenuTest : public InterfaceFixture
    {
    protected:
        void SetUp() override
        {
            // An ASSERT in the base method returns only from that method. Without this wrapper the
            // set-up would go on to use an interface that may not exist.
            ASSERT_NO_FATAL_FAILURE(InterfaceFixture::SetUp());
            // The bar sits inside a panel away from the window's corner, as the client's forms place it.
            form = CreatePanel(30, 40, 260, 150, ui->root);
            bar = CreateMenu("", form);
            file = CreateMenu("File", bar);
            open = CreateMenu("Open", file, KEY_O, 1);
            recent = CreateMenu("Recent", file);
            CreateMenu("One", recent);
            CreateMenu("Two", recent);
            CreateMenu("", file);
            quit = CreateMenu("Quit", file);
            edit = CreateMenu("Edit", bar);
            CreateMenu("Undo", edit);
            help = CreateMenu("Help", bar);
            // Drawing gives the titles their places along the bar. Until then a title is parked
            // beside the bar's right end.
            bar->Draw(0, 0, bar->size.x, bar->size.y);
        }

        void TearDown() override
        {
            // The shown context menu is process-wide; no test leaves one behind.
            if (const auto shown = GetPopupMenu())
                shown->Collapse();
            InterfaceFixture::TearDown();
        }

        // Hands one message straight to the window instead of posting it to the system's queue, so
        // a test can check the result on the next line. The coordinates belong to the target
        // window: the tests give a popup points measured in its own client area, not in the main
        // window.
        static void Message(Window& target, Kind kind, int x = 0, int y = 0, int button = 0, int key = 0)
        {
            Platform::WindowMessage message;
            message.kind = kind;
            message.x = x;
            message.y = y;
            message.button = button;
            message.key = key;
            target.HandleMessage(message);
        }

        // The pointer moved to a point of a window. The first move onto a widget only enters it, so the pointer
        // arrives with two moves, from a pixel above, as a real one does.
        static void Move(Window& target, int x, int y)
        {
            Message(target, Kind::MouseMove, x, y - 1);
            Message(target, Kind::MouseMove, x, y);
        }

        // A left press and release at a point of a window, after moving there.
        static void Click(Window& target, int x, int y)
        {
            Move(target, x, y);
            Message(target, Kind::ButtonDown, x, y, MOUSE_LEFT);
            Message(target, Kind::ButtonUp, x, y, MOUSE_LEFT);
        }

        // A point of a title in window coordinates (its span starts at its left edge, a few pixels in).
        iVec2 TitlePoint(const std::shared_ptr<Menu>& title) const
        {
            // Title positions come from drawing, so the bar is drawn again in case titles or its
            // width have changed since the last time.
            bar->Draw(0, 0, bar->size.x, bar->size.y);
            const iVec2 at = bar->GetPosition(true);
            // Only the title's x is used. Its y is 26 once drawn, below the 24 pixel high bar, so
            // the point's height is taken from the bar itself.
            return iVec2(at.x + title->position.x + 5, at.y + 5);
        }

        // Presses a title in the main window. The same call opens a closed title and closes an
        // open one, because the press toggles it. Moving there first must not open anything while
        // the bar is closed, or the press that follows would close it again.
        void OpenTitle(const std::shared_ptr<Menu>& title)
        {
            const iVec2 p = TitlePoint(title);
            Move(*window, p.x, p.y);
            Message(*window, Kind::ButtonDown, p.x, p.y, MOUSE_LEFT);
            Message(*window, Kind::ButtonUp, p.x, p.y, MOUSE_LEFT);
        }

        static bool Shown(const std::shared_ptr<Menu>& menu)
        {
            // A menu that has not been opened may have no popup window, and a closed one can keep
            // its window hidden, so both have to be checked.
            return menu->popupWindow && !menu->popupWindow->GetHidden();
        }

        // The screen position of a popup's client area as the window system reports it.
        static iVec2 ScreenOrigin(const std::shared_ptr<Menu>& menu)
        {
            // The null target stands for the screen. The menu needs its popup window here, so the
            // tests call this after checking Shown.
            return TransformCoord(iVec2(0, 0), menu->popupWindow, nullptr);
        }

        // Moves over a row of an open drop-down, by the row's band in its panel.
        static void HoverRow(const std::shared_ptr<Menu>& owner, int row)
        {
            // Scans the panel from the top and stops at the first pixel line that RowAt assigns to
            // the row. Asking the panel keeps the callers free of row heights and separators. The
            // pointer then arrives through y + 2 and y + 3, both inside the band. For row 1 of
            // File the band starts at 28, so the moves go to 30 and 31.
            const auto& panel = *owner->popupPanel;
            for (int y = 0; y < panel.size.y; ++y)
            {
                int band = 0;
                if (panel.RowAt(y, band) == row)
                {
                    Move(*owner->popupWindow, 50, y + 3);
                    return;
                }
            }
            // This failure does not stop the test, so the checks after it still run with the
            // pointer where it was.
            ADD_FAILURE() << "no band for row " << row;
        }

        void Key(int key)
        {
            // Keys go to the main window even while a drop-down is open. The open menu gets them
            // through the interface's focus, not through its popup window.
            Message(*window, Kind::KeyDown, 0, 0, 0, key);
            Message(*window, Kind::KeyUp, 0, 0, 0, key);
        }

        std::shared_ptr<Panel> form;
        std::shared_ptr<Menu> bar, file, open, recent, quit, edit, help;
    };

    // The tests that open drop-downs: each is a real window shown on the screen.
    class MenuDropDownDisplay : public MenuTest
    {
    };
}

TEST_F(MenuTest, BarsAndTitlesTakeTheirPlaces)
{
    EXPECT_EQ(Rect(*bar), iVec4(0, 0, 260, 24));
    // Only the parent's width changes, from 260 to 300, and the bar has to take it over without
    // being drawn.
    form->SetShape(30, 40, 300, 150);
    EXPECT_EQ(bar->size.x, 300) << "the bar follows its parent's width";

    const auto late = CreateMenu("Late", bar);
    EXPECT_EQ(Rect(*late), iVec4(300, 0, 20, 20)) << "parked beside the bar until it is drawn";
    bar->Draw(0, 0, 300, 24);
    const int s18 = 18;
    EXPECT_EQ(bar->blocks[2].position, iVec2(s18, 0)) << "the first title's text";
    int left = 0;
    // Each title is 36 pixels wider than its text, twice the 18 pixel inset of the first text. The
    // loop adds up these widths in the order of creation, so a title created late must land behind
    // Help.
    for (const auto& title : {file, edit, help, late})
    {
        EXPECT_EQ(title->position, iVec2(left, 26)) << title->text.ToUtf8String();
        left += 36 + ui->GetTextWidth(nullptr, 1.0f, title->text, 0);
    }
    EXPECT_EQ(bar->GetRootMenu(), bar);
    EXPECT_EQ(open->GetRootMenu(), bar);
    // A menu needs a parent: with a null one, CreateMenu returns null instead of a detached menu.
    EXPECT_FALSE(CreateMenu("orphan", std::shared_ptr<Widget>()));
}

TEST_F(MenuTest, ShortcutTextsPutTheModifiersFirst)
{
    // The modifiers are bits: 1 is Ctrl, 2 is Alt and 4 is Shift. The text names them in the fixed
    // order Alt, Ctrl, Shift, whatever their values. So 5 is 1 + 4 and reads Ctrl+Shift, and 7 has
    // all three.
    const struct
    {
        int key, modifiers;
        const char* text;
    } cases[] = {
        {KEY_S, 5, "Ctrl+Shift+S"},  {KEY_S, 7, "Alt+Ctrl+Shift+S"}, {KEY_F10, 1, "Ctrl+"},
        {0, 7, ""},                  {KEY_F9, 0, "F9"},          {KEY_NUMPAD0 + 3, 2, "Alt+Numpad 3"},
        {KEY_BACKSLASH, 0, "\\"},    {KEY_D0 + 7, 4, "Shift+7"},     {KEY_DELETE, 1, "Ctrl+Delete"},
    };
    for (const auto& c : cases)
    {
        const auto item = CreateMenu("Item", edit, c.key, c.modifiers);
        EXPECT_EQ(item->GetShortcutText().ToUtf8String(), std::string(c.text)) << c.key << " " << c.modifiers;
    }
}

TEST_F(MenuDropDownDisplay, ATitleOpensItsDropDownUnderItWhereverTheBarSits)
{
    OpenTitle(file);
    ASSERT_TRUE(Shown(file));
    EXPECT_TRUE(bar->popupOpen);
    EXPECT_EQ(bar->openItem.lock(), file);
    EXPECT_FALSE(file->popupInterface->GetHidden());

    const iVec2 barat = bar->GetPosition(true);
    // The bar lies at the form's 30, 40 and File is at x 0, so the drop-down's corner is expected
    // at 30, 64 in the window, directly under the 24 pixel bar. Both sides are compared as screen
    // points because the popup is a window of its own.
    EXPECT_EQ(ScreenOrigin(file), TransformCoord(iVec2(barat.x + file->position.x, barat.y + 24), window, nullptr));
    // Open, Recent, a separator and Quit: two paddings, three rows and one separator.
    EXPECT_EQ(file->popupWindow->ClientSize().y, 2 * 4 + 3 * 24 + 9);
    EXPECT_GE(file->popupWindow->ClientSize().x, 164);
    EXPECT_EQ(file->popupPanel->size, file->popupWindow->ClientSize());

    // The bar draws the open title in the popup colour joined to the drop-down's border.
    bar->Draw(0, 0, bar->size.x, 24);
    // These block numbers hold because File is the first title: block 1 is its background and
    // block 2 its text. With another title open, the texts before it would shift them.
    EXPECT_FALSE(bar->blocks[1].hidden);
    EXPECT_EQ(bar->blocks[1].color, bar->color[WIDGETCOLOR_POPUP]);
    // The two border blocks follow the open title's text.
    const WidgetBlock& line = bar->blocks[3];
    const WidgetBlock& outline = bar->blocks[4];
    // The title itself covers the left part of the drop-down's top edge, so the line draws just
    // the rest. For a drop-down 164 wide under a title 60 wide that is 104 pixels.
    EXPECT_EQ(line.size, iVec2(file->popupWindow->ClientSize().x - bar->blocks[1].size.x, 1));
    EXPECT_EQ(line.position.y, 23);
    EXPECT_TRUE(outline.wireframe);
    // One pixel more than the bar's height of 24, so the outline's lower edge falls outside the
    // bar and no line separates the title from its drop-down.
    EXPECT_EQ(outline.size.y, 25);

    // Moving to another title switches the drop-down; a title without rows closes it; off the titles it stays.
    const iVec2 e = TitlePoint(edit);
    Move(*window, e.x, e.y);
    EXPECT_FALSE(Shown(file));
    EXPECT_TRUE(Shown(edit));
    EXPECT_EQ(bar->openItem.lock(), edit);
    const iVec2 h = TitlePoint(help);
    Move(*window, h.x, h.y);
    EXPECT_FALSE(Shown(edit));
    EXPECT_FALSE(bar->popupOpen);

    OpenTitle(edit);
    ASSERT_TRUE(Shown(edit));
    // 250 is still on the 260 pixel wide bar, but to the right of the three titles.
    Move(*window, barat.x + 250, barat.y + 5);
    EXPECT_TRUE(Shown(edit)) << "moving off the titles keeps it open";
    Message(*window, Kind::ButtonDown, barat.x + 250, barat.y + 5, MOUSE_LEFT);
    Message(*window, Kind::ButtonUp, barat.x + 250, barat.y + 5, MOUSE_LEFT);
    EXPECT_FALSE(Shown(edit)) << "a press on the bar's empty part closes it";

    OpenTitle(edit);
    ASSERT_TRUE(Shown(edit));
    // Moving over the title that is already open changes nothing, so it is the press that closes
    // it here.
    OpenTitle(edit);
    EXPECT_FALSE(Shown(edit)) << "a second press on the open title closes it";
}

TEST_F(MenuDropDownDisplay, RowsAreHitByBandsAndSubmenusOpenBesideThem)
{
    OpenTitle(file);
    const auto& panel = *file->popupPanel;
    const struct
    {
        int y, row, bandtop;
    } bands[] = {
        {0, 0, 0},     {27, 0, 0},   {28, 1, 28},  {51, 1, 28},
        {52, -1, 0},   {60, -1, 0},  {61, 3, 61},  {88, 3, 61}, {89, -1, 0},
    };
    for (const auto& b : bands)
    {
        int top = 0;
        EXPECT_EQ(panel.RowAt(b.y, top), b.row) << b.y;
        // Without a row there is no band, so the top listed for a -1 entry is not compared.
        if (b.row >= 0)
        {
            EXPECT_EQ(top, b.bandtop) << b.y;
        }
    }

    HoverRow(file, 1);
    EXPECT_EQ(panel.hoveredRow, 1);
    ASSERT_TRUE(Shown(recent));
    EXPECT_EQ(file->openItem.lock(), recent);
    const iVec2 filesize = file->popupWindow->GetSize();
    // The submenu has the same 4 pixel padding at its top. Starting at 24 puts its first row at
    // 28, level with the Recent row that opened it.
    EXPECT_EQ(ScreenOrigin(recent), TransformCoord(iVec2(filesize.x - 1, 28 - 4), file->popupWindow, nullptr))
        << "a submenu starts a pixel left of the drop-down's right edge, one padding above its row";

    // Over the separator the highlight stays; leaving into the submenu keeps it too.
    Move(*file->popupWindow, 50, 56);
    EXPECT_EQ(panel.hoveredRow, 1);
    // A pointer that enters the submenu leaves the drop-down's window. If that cleared the
    // highlight, the row that owns the submenu would no longer be marked.
    Message(*file->popupWindow, Kind::MouseLeave);
    EXPECT_EQ(panel.hoveredRow, 1);
    EXPECT_TRUE(Shown(recent));

    // Moving straight to another row closes the submenu and highlights the new row at once.
    HoverRow(file, 3);
    EXPECT_EQ(panel.hoveredRow, 3);
    EXPECT_FALSE(Shown(recent));
    Message(*file->popupWindow, Kind::MouseLeave);
    EXPECT_EQ(panel.hoveredRow, -1) << "without a submenu open, leaving clears the highlight";
}

TEST_F(MenuDropDownDisplay, DropDownRowsDrawTheirMarksAndStates)
{
    const auto check = CreateMenu("Check", edit);
    check->SetState(WIDGETSTATE_SELECTED);
    // The checked item gets an icon as well, so that the test can tell whether the check mark
    // replaces it.
    check->icon = ui->arrowleft;
    const auto iconic = CreateMenu("Iconic", edit);
    iconic->icon = ui->arrowleft;
    const auto off = CreateMenu("Off", edit);
    off->Disable();
    const auto sub = CreateMenu("Sub", edit);
    CreateMenu("Inner", sub);
    OpenTitle(edit);
    auto& panel = *edit->popupPanel;
    // Edit's rows are Undo 0, Check 1, Iconic 2, Off 3 and Sub 4, with tops at 4 + 24 times the
    // row: 4, 28, 52, 76 and 100. Sub has to be hovered before the draw, because the highlight and
    // the arrow's colour are read from the blocks drawn for that state.
    HoverRow(edit, 4);
    ASSERT_TRUE(Shown(sub));
    panel.Draw(0, 0, panel.size.x, panel.size.y);

    // Answers the first text block with exactly this text, or null. The pointer leads into the
    // panel's own block list, so it is good only while that list stays unchanged.
    const auto textBlock = [&](const char* text) -> const WidgetBlock* {
        for (const auto& block : panel.blocks)
            if (block.textblock && block.text == WString(text))
                return &block;
        return nullptr;
    };
    // Collects every icon whose top lies within the 24 pixels from y. A range is used because an
    // icon need not start at the row's top.
    const auto iconsAt = [&](int y) {
        std::vector<const WidgetBlock*> found;
        for (const auto& block : panel.blocks)
            if (block.icon && block.position.y >= y && block.position.y < y + 24)
                found.push_back(&block);
        return found;
    };
    // The popup colour is used with its alpha forced to 1, whatever alpha the colour itself has.
    EXPECT_EQ(panel.blocks[0].color, Vec4(panel.color[WIDGETCOLOR_POPUP].x, panel.color[WIDGETCOLOR_POPUP].y, panel.color[WIDGETCOLOR_POPUP].z, 1.0f));
    EXPECT_EQ(panel.blocks[1].position, iVec2(0, -1));
    EXPECT_EQ(panel.blocks[2].position.y, 4 + 4 * 24) << "the hovered row's highlight";
    EXPECT_FALSE(panel.blocks[2].hidden);

    ASSERT_NE(textBlock("Check"), nullptr);
    EXPECT_EQ(textBlock("Check")->position, iVec2(40, 28));
    const auto checkicons = iconsAt(28);
    ASSERT_EQ(checkicons.size(), 1u) << "a checked row shows the check mark, not its icon";
    EXPECT_EQ(checkicons[0]->icon, edit->popupInterface->checkicon);
    const auto iconicicons = iconsAt(52);
    ASSERT_EQ(iconicicons.size(), 1u);
    EXPECT_EQ(iconicicons[0]->icon, ui->arrowleft);
    // Images are multiplied by their colour, so white shows the icon in its own colours.
    EXPECT_EQ(iconicicons[0]->color, Vec4(1, 1, 1, 1));

    // A disabled row's text is halfway between the text colour and the popup background. A channel
    // of 0.8 on a background of 0.2 becomes 0.5.
    const Vec4 dimmed = off->color[WIDGETCOLOR_FOREGROUND] * 0.5f + off->color[WIDGETCOLOR_POPUP] * 0.5f;
    EXPECT_EQ(textBlock("Off")->color, dimmed);
    const auto arrows = iconsAt(4 + 4 * 24);
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0]->color, panel.color[WIDGETCOLOR_SELECTION]) << "the open submenu's arrow";

    // A disabled row does nothing when released on: no event and the menus stay open.
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION);
    HoverRow(edit, 3);
    Message(*edit->popupWindow, Kind::ButtonDown, 50, panel.blocks[2].position.y + 5, MOUSE_LEFT);
    Message(*edit->popupWindow, Kind::ButtonUp, 50, panel.blocks[2].position.y + 5, MOUSE_LEFT);
    EXPECT_TRUE(actions->events.empty());
    EXPECT_TRUE(Shown(edit));
}

TEST_F(MenuDropDownDisplay, ChoosingARowClosesEveryDropDownAndReportsIt)
{
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION);
    OpenTitle(file);
    HoverRow(file, 1);
    ASSERT_TRUE(Shown(recent));
    HoverRow(recent, 1);
    auto& rows = *recent->popupPanel;
    ASSERT_EQ(rows.hoveredRow, 1);
    // Recent holds two rows and no separator, so its second band runs from 28 to 55 and the press
    // at 40 falls on Two.
    Message(*recent->popupWindow, Kind::ButtonDown, 50, 40, MOUSE_LEFT);
    Message(*recent->popupWindow, Kind::ButtonUp, 50, 40, MOUSE_LEFT);

    ASSERT_EQ(actions->events.size(), 1u);
    EXPECT_EQ(actions->events[0].source, recent->kids[1]);
    // Items under a bar carry no extra object. In a context menu this field names the widget the
    // menu was shown for.
    EXPECT_EQ(actions->events[0].extra, nullptr);
    EXPECT_FALSE(Shown(recent));
    EXPECT_FALSE(Shown(file));
    EXPECT_FALSE(bar->popupOpen);
    EXPECT_FALSE(file->popupOpen);
}

TEST_F(MenuDropDownDisplay, ContextMenusShowAtAPointAndReportTheirSource)
{
    // The interface itself is the parent, so this menu belongs to no bar and opens only through
    // ShowPopupMenu.
    const auto context = CreateMenu("context", ui);
    const auto cut = CreateMenu("Cut", context);
    const auto secret = CreateMenu("Secret", context);
    secret->SetHidden(true);
    const auto more = CreateMenu("More", context);
    CreateMenu("Deeper", more);

    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION);
    ShowPopupMenu(context, 100, 100, form);
    ASSERT_TRUE(Shown(context));
    EXPECT_EQ(GetPopupMenu(), context);
    EXPECT_EQ(ui->GetFocus(), context);
    EXPECT_EQ(ScreenOrigin(context), iVec2(100, 100));
    // The hidden item takes neither a row number nor height: Cut is row 0, More is row 1, and the
    // panel is 4 + 2 * 24 + 4 = 56 pixels high.
    EXPECT_EQ(context->popupPanel->CountItems(), 2) << "hidden children are left out";
    EXPECT_EQ(context->popupWindow->ClientSize(), iVec2(164, 2 * 4 + 2 * 24));

    HoverRow(context, 0);
    Message(*context->popupWindow, Kind::ButtonDown, 50, 10, MOUSE_LEFT);
    Message(*context->popupWindow, Kind::ButtonUp, 50, 10, MOUSE_LEFT);
    ASSERT_EQ(actions->events.size(), 1u);
    EXPECT_EQ(actions->events[0].source, cut);
    // The widget passed to ShowPopupMenu comes back as the event's extra, so a handler can tell
    // what the menu was opened on.
    EXPECT_EQ(actions->events[0].extra, form);
    EXPECT_FALSE(Shown(context));
    EXPECT_EQ(GetPopupMenu(), nullptr);

    // At the work area's right edge the menu opens to the left of the point.
    const iVec4 area = window->GetDisplay()->ClientArea();
    // A menu 164 wide opened here would end exactly at the work area's edge, and even that must
    // turn it to the left. With an area from 0 to 1920 the point is 1756 and the menu has to start
    // at 1592, so that it ends at the point.
    ShowPopupMenu(context, area.x + area.z - 164, 100, form);
    EXPECT_EQ(ScreenOrigin(context).x, area.x + area.z - 2 * 164);
    // A press elsewhere in the window takes the focus and hides it.
    Click(*window, 5, 5);
    EXPECT_FALSE(Shown(context));
    EXPECT_EQ(GetPopupMenu(), nullptr);
}

TEST_F(MenuDropDownDisplay, EscapeClosesOpenMenusWithTheirSubmenus)
{
    // A cancel button answers Escape by itself, so it shows whether the key went further than the
    // menu.
    const auto cancel = CreateButton("Cancel", 10, 100, 80, 24, form, BUTTON_CANCEL);
    const auto cancels = WidgetEvents::On(EVENT_WIDGETACTION, cancel);
    OpenTitle(file);
    HoverRow(file, 1);
    ASSERT_TRUE(Shown(recent));
    EXPECT_EQ(ui->GetFocus(), bar);
    Key(KEY_ESCAPE);
    EXPECT_FALSE(Shown(recent));
    EXPECT_FALSE(Shown(file));
    EXPECT_FALSE(bar->popupOpen);
    EXPECT_TRUE(cancels->events.empty()) << "the Escape that closes a menu does nothing else";
    Key(KEY_ESCAPE);
    EXPECT_EQ(cancels->events.size(), 1u);

    const auto context = CreateMenu("context", ui);
    const auto more = CreateMenu("More", context);
    CreateMenu("Deeper", more);
    // A context menu may be shown without a source widget.
    ShowPopupMenu(context, 100, 100, nullptr);
    HoverRow(context, 0);
    ASSERT_TRUE(Shown(more));
    Key(KEY_ESCAPE);
    EXPECT_FALSE(Shown(context));
    EXPECT_FALSE(Shown(more)) << "the submenu closes with its menu";
    EXPECT_EQ(GetPopupMenu(), nullptr);

    // Losing the window's focus closes a bar's drop-downs too.
    OpenTitle(file);
    ASSERT_TRUE(Shown(file));
    Message(*window, Kind::FocusLost);
    EXPECT_FALSE(Shown(file));
}

TEST_F(MenuTest, ShortcutsFireOnlyForLiveItemsAndHoldThemWeakly)
{
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION);
    // Presses Ctrl+O and answers how many actions came of it. The key message carries no
    // modifiers, so Ctrl has to be held by its own down and up messages around the O. The events
    // are left in place for the caller to look at.
    const auto press = [&] {
        actions->events.clear();
        Message(*window, Kind::KeyDown, 0, 0, 0, KEY_CONTROL);
        Key(KEY_O);
        Message(*window, Kind::KeyUp, 0, 0, 0, KEY_CONTROL);
        return actions->events.size();
    };
    ASSERT_EQ(press(), 1u);
    EXPECT_EQ(actions->events[0].source, open);
    actions->events.clear();
    Key(KEY_O);
    EXPECT_TRUE(actions->events.empty()) << "the modifiers must match";

    // Each entry breaks the chain from the item to the window at one place: the item, its title or
    // the bar. The press after undo matters as much as the one before, since a shortcut that was
    // dropped for good would pass the first check alone.
    const struct
    {
        const char* what;
        std::function<void()> make, undo;
    } blocked[] = {
        {"disabled item", [&] { open->Disable(); }, [&] { open->Enable(); }},
        {"hidden item", [&] { open->SetHidden(true); }, [&] { open->SetHidden(false); }},
        {"disabled title", [&] { file->Disable(); }, [&] { file->Enable(); }},
        {"hidden bar", [&] { bar->SetHidden(true); }, [&] { bar->SetHidden(false); }},
        {"removed item", [&] { open->SetParent(nullptr); }, [&] { open->SetParent(file, 0); }},
        {"removed bar", [&] { bar->SetParent(nullptr); }, [&] { bar->SetParent(form); }},
    };
    for (const auto& b : blocked)
    {
        b.make();
        EXPECT_EQ(press(), 0u) << b.what;
        b.undo();
        EXPECT_EQ(press(), 1u) << b.what << " restored";
    }

    // The interface does not keep a dropped item alive, and forgets its key.
    const std::weak_ptr<Menu> watched = open;
    // Each step lets go of one possible holder of the item: its parent's list, the fixture's
    // member, the recorded events that name it as source, and events still waiting in the queue.
    // If one were skipped, the weak pointer could stay alive for a reason that has nothing to do
    // with shortcuts.
    open->SetParent(nullptr);
    open.reset();
    actions->events.clear();
    FlushEvents();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(press(), 0u);
    EXPECT_TRUE(ui->shortcuts[KEY_O].empty());
}

TEST_F(MenuTest, ScriptsBuildMenus)
{
    sol::state* lua = Core::CreateLuaState();
    ASSERT_NE(lua, nullptr);
    (*lua)["form"] = std::shared_ptr<Widget>(form);
    // Declared outside the block so that the count outlives the script's result.
    int titles = 0;
    {
        // The result refers to values inside the Lua state, so it must be destroyed before
        // CreateLuaState replaces that state below. The block sees to that. The script returns 1
        // because Run is a child of Tools and not of the bar.
        const auto result = lua->script(R"(
        local bar = CreateMenu("", form)
        local title = CreateMenu("Tools", bar)
        local item = CreateMenu("Run", title)
        assert(item:GetParent() == title and title:GetParent() == bar)
        assert(MenuClass ~= nil and item.text == "Run")
        return #bar.kids
    )");
        ASSERT_TRUE(result.valid());
        titles = result.get<int>();
    }
    EXPECT_EQ(titles, 1);
    // A new state closes this one and lets go of the script's menus.
    Core::CreateLuaState();
}
