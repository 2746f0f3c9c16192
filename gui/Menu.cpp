/*
 * Lays out and draws menu bars, opens and closes their drop-downs, and shows context menus. On a
 * bar, MouseMove records the title under the pointer, MouseDown reads that record, and OpenPopup
 * sizes and shows the title's window, which MakePopup creates when it is first needed. The menu
 * that opens a drop-down keeps popupOpen and openItem, while the window, interface and panel
 * belong to the item opened. ClosePopups undoes this down the tree. Context menus open through
 * ShowPopupMenu instead and are also recorded in one shared state, which the hiding paths clear.
 */
#include "gui/Menu.h"

#include "core/Events.h"
#include "core/Print.h"
#include "gui/Display.h"
#include "gui/Interface.h"
#include "gui/KeyCode.h"
#include "gui/MenuPanel.h"
#include "gui/Window.h"
#include "math/ScalarMath.h"

#include <algorithm>
#include <map>

namespace Vornek
{
    namespace
    {
        // Unscaled space on each side of a title's text. Draw, TitleAt and MouseDown must all use
        // it alike, or clicks and drop-downs no longer line up with the drawn titles.
        const float TitlePadding = 18.0f;
        const int TitleParkingY = 26;

        // The context menu shown last and the widget it was shown for. Main thread only.
        struct ContextMenuState
        {
            // A strong reference, so a shown context menu stays alive even if its creator lets go
            // of it; the source is held weakly and may die meanwhile.
            std::shared_ptr<Menu> current;
            std::weak_ptr<Widget> source;
        };

        ContextMenuState& ContextMenus()
        {
            static ContextMenuState state;
            return state;
        }

        // The hiding paths call this for titles and rows too, so the comparison keeps them from
        // clearing the record of some other menu that is still shown.
        void ForgetIfCurrent(const Menu* menu)
        {
            auto& state = ContextMenus();
            if (state.current.get() != menu)
                return;
            state.current.reset();
            state.source.reset();
        }

        const std::map<int, WString>& KeyNames()
        {
            // Built once, on the first call. The loops rely on each key range being contiguous and
            // ascending: KEY_F1 + 4, for example, gives "F" plus 4 + 1, which is "F5".
            static const std::map<int, WString> names = [] {
                std::map<int, WString> table;
                for (int key = KEY_A; key <= KEY_Z; ++key)
                    table[key] = WString(std::string(1, char('A' + key - KEY_A)));
                for (int key = KEY_F1; key <= KEY_F9; ++key)
                    table[key] = WString("F" + std::to_string(key - KEY_F1 + 1));
                for (int key = KEY_D0; key <= KEY_D9; ++key)
                    table[key] = WString(std::to_string(key - KEY_D0));
                for (int key = KEY_NUMPAD0; key <= KEY_NUMPAD9; ++key)
                    table[key] = WString("Numpad " + std::to_string(key - KEY_NUMPAD0));
                const std::pair<int, const char*> others[] = {
                    {KEY_SUBTRACT, "-"},      {KEY_EQUALS, "="},      {KEY_OPENBRACKET, "["},
                    {KEY_CLOSEBRACKET, "]"},  {KEY_SPACE, "Space"},   {KEY_DELETE, "Delete"},
                    {KEY_ENTER, "Enter"},     {KEY_TAB, "Tab"},       {KEY_BACKSPACE, "Backspace"},
                    {KEY_BACKSLASH, "\\"},    {KEY_SLASH, "/"},       {KEY_COMMA, ","},
                    {KEY_PERIOD, "."},        {KEY_SEMICOLON, ";"},   {KEY_QUOTES, "'"},
                    {KEY_TILDE, "~"},
                };
                for (const auto& [key, name] : others)
                    table[key] = WString(name);
                return table;
            }();
            return names;
        }

        std::shared_ptr<const Widget> TopOf(const Widget& widget)
        {
            // The const_cast is only there to reach SharedFromThis; the widget is handed on as
            // const and is not changed here.
            auto top = std::static_pointer_cast<const Widget>(const_cast<Widget&>(widget).SharedFromThis());
            while (const auto up = top->GetParent())
                top = up;
            return top;
        }
    }

    Menu::Menu()
    {
        // Slot 0 is the bar's background and slot 1 the title highlight; Draw fills both by index.
        blocks.resize(2);
    }

    Menu::~Menu()
    {
        // Released from the inside out: the panel sits in the interface's root, and the interface
        // was created on the window.
        popupPanel.reset();
        popupInterface.reset();
        popupWindow.reset();
    }

    // --- Creation ---

    std::shared_ptr<Menu> CreateMenu(const WString& text, std::shared_ptr<Widget> parent, int key, int modifiers)
    {
        // The interface comes from the parent: without one there is nothing to make the menu in.
        const auto ui = parent ? parent->GetInterface() : nullptr;
        if (!ui)
            return nullptr;
        auto menu = std::make_shared<Menu>();
        // Key 0 means no shortcut, so nothing is registered. The event is prepared here with the
        // new menu as its source.
        if (key != 0)
            ui->SetWidgetHotKey(key, modifiers, menu, Event(EVENT_WIDGETACTION, menu));
        // The child is linked directly and not through SetParent, so the dropping of the parent's
        // outdated drop-down that SetParent does has to happen separately at the end.
        parent->kids.push_back(menu);
        menu->parent = parent;
        menu->interface = ui;
        const auto parentmenu = std::dynamic_pointer_cast<Menu>(parent);
        menu->shortcutKey = key;
        menu->shortcutModifiers = modifiers;
        menu->position = iVec2(0, 0);
        menu->size = iVec2(parent->ClientSize().x, int(24.0f * ui->GetScale()));
        if (parentmenu)
        {
            menu->position.x = parent->size.x;
            menu->size = iVec2(20, 20);
        }
        menu->text = text;
        menu->UpdateScale();
        if (parentmenu)
            menu->SetLayout(1, 0, 1, 0);
        else
            menu->SetLayout(1, 1, 1, 0);
        menu->color = ui->scheme;
        menu->QueueRebuild(false);
        parent->Redraw();
        if (parentmenu)
        {
            // Rows built earlier lack the new item. Both pointers must go: OpenPopup rebuilds when
            // the window is missing, and MakePopup refills the rows only when the interface is
            // missing, replacing the old panel as well.
            parentmenu->popupWindow.reset();
            parentmenu->popupInterface.reset();
        }
        return menu;
    }

    std::shared_ptr<Menu> CreateMenu(const WString& text, std::shared_ptr<Interface> ui)
    {
        if (!ui)
            return nullptr;
        auto menu = std::make_shared<Menu>();
        // Nothing else marks a parentless menu as usable: AcceptsShortcut looks for this flag at
        // the top of the tree, and without it the rows of a context menu would not answer their
        // keys.
        menu->contextMenu = true;
        menu->interface = ui;
        menu->text = text;
        menu->UpdateScale();
        menu->color = ui->scheme;
        // No widget lists this menu among its kids, so the caller's pointer keeps it alive until
        // it is shown.
        return menu;
    }

    std::shared_ptr<Menu> GetPopupMenu()
    {
        return ContextMenus().current;
    }

    std::shared_ptr<Widget> GetPopupSource()
    {
        return ContextMenus().source.lock();
    }

    // --- Tree and geometry ---

    std::shared_ptr<Menu> Menu::GetParentMenu() const
    {
        return std::dynamic_pointer_cast<Menu>(GetParent());
    }

    std::shared_ptr<Menu> Menu::GetRootMenu()
    {
        auto menu = std::static_pointer_cast<Menu>(SharedFromThis());
        // Stops at the first menu whose parent is not a Menu, so a bar is its own root even though
        // it has a parent widget.
        while (const auto up = menu->GetParentMenu())
            menu = up;
        return menu;
    }

    bool Menu::IsBar() const
    {
        // A parentless menu fails the first test, so a context menu never counts as a bar and the
        // bar's mouse and drawing code skips it.
        const auto owner = GetParent();
        return owner && !std::dynamic_pointer_cast<Menu>(owner);
    }

    std::vector<std::shared_ptr<Menu>> Menu::ChildMenus() const
    {
        // A separate list of strong pointers, so callers can loop over it even if kids changes
        // meanwhile. Kids that are not menus are left out, so positions here need not match those
        // in kids.
        std::vector<std::shared_ptr<Menu>> menus;
        for (const auto& kid : kids)
        {
            if (auto menu = std::dynamic_pointer_cast<Menu>(kid))
                menus.push_back(std::move(menu));
        }
        return menus;
    }

    float Menu::Scale() const
    {
        const auto ui = GetInterface();
        return ui ? ui->GetScale() : 1.0f;
    }

    int Menu::RowHeight(float scale)
    {
        // Rounded to whole pixels so the heights add up exactly. At scale 1.25 a row is 30, a
        // separator 11 (from 11.25) and the padding 5.
        return Round(24.0f * scale);
    }

    int Menu::SeparatorHeight(float scale)
    {
        return Round(9.0f * scale);
    }

    int Menu::PopupPadding(float scale)
    {
        return Round(4.0f * scale);
    }

    int Menu::BarHeight() const
    {
        return size.y;
    }

    int Menu::TitleTextWidth(const Menu& title) const
    {
        // Measured with the bar's own font and bold setting, not the title's. Drawing, hit testing
        // and drop-down placement share this width, so a change here moves all three together.
        const auto ui = GetInterface();
        return ui ? ui->GetTextWidth(font, 1.0f, title.text, bold) : 0;
    }

    std::shared_ptr<Menu> Menu::TitleAt(int x, int y) const
    {
        if (y < 0 || y >= BarHeight())
            return nullptr;
        const float s = Scale();
        int left = 0;
        for (const auto& title : ChildMenus())
        {
            const int w = TitleTextWidth(*title);
            // Each title covers its text plus padding on both sides, with the right edge excluded.
            // At scale 1, text widths of 30 and 50 give spans of 0 to 65 and 66 to 151, so x = 66
            // hits the second title and no pixel belongs to two.
            if (float(left) <= float(x) && float(x) < 2.0f * TitlePadding * s + float(w) + float(left))
                return title;
            left = int(2.0f * TitlePadding * s + float(w) + float(left));
        }
        return nullptr;
    }

    WString Menu::GetShortcutText()
    {
        if (shortcutKey == 0)
            return WString();
        const auto& names = KeyNames();
        const auto name = names.find(shortcutKey);
        WString result = name == names.end() ? WString() : name->second;
        // Each prefix goes in front of what is already there, so the tests run in the reverse of
        // the displayed order. With modifiers 3 and F5, "F5" becomes "Ctrl+F5" and then
        // "Alt+Ctrl+F5".
        if (shortcutModifiers & 4)
            result = WString("Shift+") + result;
        if (shortcutModifiers & 1)
            result = WString("Ctrl+") + result;
        if (shortcutModifiers & 2)
            result = WString("Alt+") + result;
        return result;
    }

    bool Menu::AcceptsShortcut() const
    {
        if (!Widget::AcceptsShortcut() || !GetParent())
            return false;
        const auto ui = GetInterface();
        if (!ui)
            return false;
        // An item taken out of its menu, or a menu taken off the interface, no longer answers its key.
        const auto top = TopOf(*this);
        // The topmost widget decides: a context menu is accepted even while hidden, and other
        // trees must end at the interface's root or one of its top-level widgets. A row below a
        // detached item ends at that item and is refused.
        if (const auto root = std::dynamic_pointer_cast<const Menu>(top); root && root->contextMenu)
            return true;
        if (top == ui->root)
            return true;
        const auto toplevel = ui->GetTopLevel();
        return std::find(toplevel.begin(), toplevel.end(), top) != toplevel.end();
    }

    // --- Scale and colours ---

    void Menu::UpdateScale()
    {
        // The old drop-down was made for the previous scale. Once it is gone, the parent's
        // BuildPopups makes a new one with the interface's current scale, provided this menu has
        // children.
        DropPopup();
        if (const auto owner = GetParentMenu())
            owner->BuildPopups();
        Widget::UpdateScale();
    }

    void Menu::ResetColor(int index)
    {
        Widget::ResetColor(index);
        if (!popupPanel)
            return;
        // Detaches the panel from its interface's tree before the pointers are released. The next
        // MakePopup creates a panel that takes its colours from the current scheme.
        popupPanel->SetParent(nullptr);
        DropPopup();
    }

    void Menu::RefreshPopupColors()
    {
        if (popupPanel && popupInterface)
            popupPanel->color = popupInterface->scheme;
        // The base version is named explicitly: Menu::ResetColor would drop the drop-down that has
        // just been recoloured in place.
        Widget::ResetColor(-1);
    }

    void Menu::DropPopup()
    {
        if (popupWindow)
            ForgetIfCurrent(this);
        popupPanel.reset();
        popupInterface.reset();
        popupWindow.reset();
    }

    void Menu::DropParentPopup(const std::shared_ptr<Widget>& owner)
    {
        const auto menu = std::dynamic_pointer_cast<Menu>(owner);
        if (!menu || !menu->popupPanel)
            return;
        // If the menu is open at the moment, its opener closes it first, while the window still
        // exists to be hidden. Otherwise the opener would keep popupOpen set for an item that has
        // lost its window.
        if (const auto above = menu->GetParentMenu(); above && above->openItem.lock() == menu)
            above->ClosePopups();
        menu->DropPopup();
    }

    void Menu::SetParent(std::shared_ptr<Widget> newparent, int index)
    {
        // Read before the base call, which replaces the parent; afterwards the menu being left
        // could no longer be found.
        const auto old = GetParent();
        Widget::SetParent(newparent, index);
        DropParentPopup(old);
        DropParentPopup(newparent);
    }

    void Menu::SetParent(std::shared_ptr<Widget> newparent)
    {
        const auto old = GetParent();
        Widget::SetParent(newparent);
        DropParentPopup(old);
        DropParentPopup(newparent);
    }

    // --- The bar ---

    void Menu::Draw(int, int, int, int)
    {
        // Titles and rows draw nothing themselves: the bar draws its titles, and a panel draws the
        // rows.
        if (!IsBar())
            return;
        const float s = Scale();
        const int H = BarHeight();
        // Cuts the list back to the two fixed slots, so nothing added after them by an earlier
        // Draw remains.
        blocks.resize(2);
        blocks[0] = WidgetBlock();
        blocks[0].position = iVec2(0, 0);
        blocks[0].size = size;
        blocks[0].color = color[WIDGETCOLOR_BACKGROUND];
        blocks[0].radius = radius;
        blocks[0].hidden = false;
        blocks[1] = WidgetBlock();
        blocks[1].color = color[WIDGETCOLOR_HIGHLIGHT];
        blocks[1].hidden = true;

        auto highlighted = hoveredItem.lock();
        // The hovered title wins; with the pointer off the titles, the open one keeps the
        // highlight.
        if (!highlighted)
            highlighted = openItem.lock();
        int x = 0;
        for (const auto& title : ChildMenus())
        {
            const int w = TitleTextWidth(*title);
            // At scale 1 a first title with text 30 wide has its text at 18, a highlight from 0 to
            // 66, and the next title starting at 66, the same edges that TitleAt computes.
            const int textx = int(float(x) + TitlePadding * s);
            AddBlock(title->text, iVec2(textx, 0), iVec2(w, H), color[WIDGETCOLOR_FOREGROUND], TEXT_LEFT | TEXT_MIDDLE);
            const int left = int(float(textx) - TitlePadding * s);
            if (title == highlighted)
            {
                blocks[1].position = iVec2(left, 0);
                blocks[1].size = iVec2(int(float(w) + 2.0f * TitlePadding * s), H);
                blocks[1].hidden = false;
                if (title->popupWindow && !title->popupWindow->GetHidden())
                    blocks[1].color = color[WIDGETCOLOR_POPUP];
                if (popupOpen)
                    AppendBarHighlight(*title, H);
            }
            title->position = iVec2(left, TitleParkingY);
            x = int(2.0f * TitlePadding * s + float(w) + float(x));
        }
    }

    void Menu::AppendBarHighlight(const Menu& title, int barheight)
    {
        // Without its window (dropped while open) the title has no drop-down to join.
        if (!title.popupWindow)
            return;
        // A copy, so the numbers stay valid even if adding blocks reallocates the vector.
        const WidgetBlock highlight = blocks[1];
        const int right = highlight.position.x + highlight.size.x;
        const int popupwidth = title.popupWindow->ClientSize().x;
        // A one-pixel line along the bar's bottom edge, from the highlight's right side to the
        // drop-down's right side. With a highlight at 66, 86 wide, and a drop-down 164 wide, it
        // starts at 152, is 78 long and ends at 230, which is 66 + 164.
        AddBlock(iVec2(right, highlight.position.y + barheight - 1), iVec2(popupwidth - highlight.size.x, 1),
                 color[WIDGETCOLOR_MENUBORDER], false, 0.0f, 1.0f);
        AddBlock(highlight.position, iVec2(highlight.size.x, highlight.size.y + 1), color[WIDGETCOLOR_MENUBORDER], true,
                 0.0f, 1.0f);
    }

    void Menu::MouseMove(int x, int y)
    {
        if (!IsBar())
            return;
        const auto previous = hoveredItem.lock();
        hoveredItem.reset();
        const auto title = TitleAt(x, y);
        hoveredItem = title;
        // With a drop-down open, moving to another title switches to it without a click. The open
        // state is cleared first because MouseDown would otherwise take the call as a request to
        // close. MouseDown ignores its coordinates and uses hoveredItem, so that must already be
        // set.
        if (title && title != previous && popupOpen && title != openItem.lock())
        {
            const auto old = openItem.lock();
            openItem.reset();
            popupOpen = false;
            MouseDown(MOUSE_LEFT, x, y);
            // The old item is no longer in openItem, so the bar's own ClosePopups would not hide
            // its window; it is hidden here, together with any submenus below it.
            if (old && old->popupWindow)
            {
                old->HidePopupWindow();
                old->ClosePopups();
            }
        }
        if (hoveredItem.lock() != previous)
            Redraw();
    }

    void Menu::MouseEnter(int, int) {}

    void Menu::MouseLeave(int, int)
    {
        const bool had = hoveredItem.lock() != nullptr;
        hoveredItem.reset();
        if (had)
            Redraw();
    }

    void Menu::MouseDown(int, int, int)
    {
        if (!IsBar())
            return;
        const auto title = hoveredItem.lock();
        if (!title)
        {
            // A press on the bar beside the titles closes whatever is open.
            ClosePopups();
            return;
        }
        const auto ui = GetInterface();
        const auto window = ui ? ui->GetWindow() : nullptr;
        if (!window)
            return;
        // A second press on the bar's titles closes the drop-down, so presses alternate between
        // opening and closing.
        if (popupOpen)
        {
            ClosePopups();
            return;
        }
        // The drop-down opens under the title wherever the bar sits in the window: the title's left edge is
        // found by the same walk as the hit test, from the bar's place in the window.
        const float s = Scale();
        int left = 0;
        for (const auto& candidate : ChildMenus())
        {
            if (candidate == title)
                break;
            left = int(2.0f * TitlePadding * s + float(TitleTextWidth(*candidate)) + float(left));
        }
        const iVec2 bar = GetPosition(true);
        // OpenPopup places a window on the screen, so the point just below the title is converted
        // from window to screen coordinates.
        const iVec2 p = TransformCoord(iVec2(bar.x + left, bar.y + BarHeight()), window, nullptr);
        OpenPopup(title, p.x, p.y);
        Redraw();
    }

    void Menu::MouseUp(int, int, int) {}
    void Menu::DoubleClick(int, int, int) {}
    void Menu::TripleClick(int, int, int) {}

    void Menu::GainFocus()
    {
        Widget::GainFocus();
    }

    void Menu::SetHidden(bool hide)
    {
        Widget::SetHidden(hide);
    }

    void Menu::NonClientClick()
    {
        LoseFocus();
    }

    void Menu::LoseFocus()
    {
        ClosePopups();
        // Only a parentless menu hides its own window here; the window of a title or row is hidden
        // by the menu that opened it.
        if (!GetParent() && popupWindow)
            HidePopupWindow();
    }

    bool Menu::HandleEscape()
    {
        const bool shown = popupWindow && !popupWindow->GetHidden();
        // False tells the caller that nothing was open and nothing has been closed.
        if (!popupOpen && !shown)
            return false;
        if (GetParent())
            ClosePopups();
        else
            Collapse();
        return true;
    }

    void Menu::Collapse()
    {
        // The submenus opened from this menu's rows close with it.
        ClosePopups();
        if (popupWindow)
            HidePopupWindow();
        // Needed even after ClosePopups, which leaves popupOpen set while a context menu's own
        // window is still shown.
        popupOpen = false;
        ForgetIfCurrent(this);
        expanded = false;
    }

    bool Menu::Collapsed() const
    {
        return !popupOpen;
    }

    // --- Drop-downs ---

    void Menu::HidePopupWindow()
    {
        if (popupWindow)
            popupWindow->SetHidden(true);
        if (popupInterface)
            popupInterface->SetHidden(true);
        // For a context menu, popupOpen also covers its own window. For a title or row it speaks
        // only of submenus, so hiding its window must leave the flag alone.
        if (!GetParent())
            popupOpen = false;
        ForgetIfCurrent(this);
    }

    // Safe to repeat, as each stage is skipped when its result exists. An existing interface ends
    // the call before the rows are read, so changed children show up only after the interface is
    // dropped. The target may be this menu itself, as it is for a context menu.
    void Menu::MakePopup(Menu& target) const
    {
        const auto ui = GetInterface();
        const auto window = ui ? ui->GetWindow() : nullptr;
        if (!window)
            return;
        if (!target.popupWindow)
        {
            target.popupWindow = CreateWindow(WString(), 0, 0, 100, 100, window, WINDOW_CLIENTCOORDS | WINDOW_HIDDEN);
            // The window system can drop the first move of a window just made (its answer about the creation comes
            // after it); one move here takes that loss, so the first opening lands where it is asked to.
            if (target.popupWindow)
                target.popupWindow->SetShape(1, 1, 100, 100);
        }
        if (!target.popupWindow || target.popupInterface)
            return;
        const auto popupui = CreateInterface(target.popupWindow);
        if (!popupui)
            return;
        popupui->scheme = ui->scheme;
        popupui->SetScale(ui->GetScale());
        popupui->SetHidden(true);
        auto panel = std::make_shared<MenuPanel>();
        panel->owner = std::static_pointer_cast<Menu>(target.SharedFromThis());
        const iVec2 client = target.popupWindow->ClientSize();
        if (!panel->Initialize(WString(), 0, 0, client.x, client.y, popupui->root, 0))
            return;
        panel->color = ui->scheme;
        panel->bold = target.bold;
        panel->SetLayout(1, 1, 1, 1);
        panel->SetColor(color[WIDGETCOLOR_SELECTION], WIDGETCOLOR_BACKGROUND);
        for (const auto& row : target.ChildMenus())
        {
            const int index = panel->AddItem(row->text);
            // Ties the panel's entry to the Menu it stands for, so the row can be found again from
            // the entry.
            panel->items[size_t(index)].extra = row;
        }
        // Stored only after the panel has initialised. After a failure both stay empty, and a
        // later call tries again with the window already made.
        target.popupInterface = popupui;
        target.popupPanel = panel;
    }

    void Menu::BuildPopups()
    {
        // Covers one level only; deeper drop-downs are made when a child in turn opens one of its
        // own rows.
        for (const auto& child : ChildMenus())
        {
            if (!child->ChildMenus().empty())
                MakePopup(*child);
        }
    }

    void Menu::OpenPopup(std::shared_ptr<Menu> item, int x, int y)
    {
        if (!item)
            return;
        const float s = Scale();
        const int pad = PopupPadding(s);
        const auto rows = item->ChildMenus();
        // An item without rows has nothing to show, so opening it just closes what this menu had
        // open.
        if (rows.empty())
        {
            ClosePopups();
            return;
        }
        int height = 2 * pad;
        // An empty text marks a separator. At scale 1, three rows and one separator give 2 * 4 + 3
        // * 24 + 9 = 89 pixels.
        for (const auto& row : rows)
            height += row->text.empty() ? SeparatorHeight(s) : RowHeight(s);
        if (!item->popupWindow || !item->popupPanel)
            BuildPopups();
        if (!item->popupWindow || !item->popupPanel)
            return;
        const auto ui = GetInterface();
        int width = int(164.0f * s);
        for (const auto& row : rows)
        {
            // The widest row decides, but never below the minimum. At scale 1, text 100 wide needs
            // 152, so 164 stands; with a shortcut 50 wide it needs 152 + 24 + 50 = 226, which
            // wins.
            int w = ui->GetTextWidth(nullptr, 1.0f, row->text, 0) + Round(12.0f * s) + Round(40.0f * s);
            if (row->shortcutKey != 0)
                w += Round(24.0f * s) + ui->GetTextWidth(nullptr, 1.0f, row->GetShortcutText(), 0);
            width = std::max(width, w);
        }
        // Only a submenu opened from a title or row shifts, overlapping its neighbour by one
        // pixel; drop-downs opened by a bar keep their x.
        if (GetParentMenu())
            x -= 1;
        item->popupWindow->SetShape(x, y, width, height);
        // The panel is fitted to the client size read back from the window, not to the size asked
        // for, and all of this happens before the window is shown.
        const iVec2 client = item->popupWindow->ClientSize();
        item->popupPanel->SetShape(0, 0, client.x, client.y);
        item->popupInterface->SetHidden(false);
        item->popupPanel->Redraw();
        item->popupWindow->SetHidden(false);
        ForgetIfCurrent(item.get());
        // The flag and the open item are set on the opener, because ClosePopups starts from there.
        popupOpen = true;
        openItem = item;
    }

    void Menu::ClosePopups()
    {
        const auto open = openItem.lock();
        if (open && open->popupWindow)
        {
            open->popupWindow->SetHidden(true);
            ForgetIfCurrent(open.get());
        }
        const auto children = ChildMenus();
        // A shown context menu stays open when only its submenus close, so its rows can still be chosen.
        const bool ownshown = !GetParent() && popupWindow && !popupWindow->GetHidden();
        // A shown context menu with no submenu open is left untouched. With one open, the submenu
        // closes and popupOpen stays true for the menu's own window; for a bar the flag becomes
        // false.
        if (popupOpen && (open || !ownshown))
        {
            if (popupPanel)
                popupPanel->hoveredRow = -1;
            if (open && open->popupInterface)
                open->popupInterface->SetHidden(true);
            popupOpen = ownshown;
            openItem.reset();
            for (const auto& child : children)
            {
                if (child->popupPanel)
                    child->popupPanel->hoveredRow = -1;
            }
            Redraw();
        }
        // Runs even when nothing was open at this level, so drop-downs left open further down are
        // closed too.
        for (const auto& child : children)
            child->ClosePopups();
    }

    void ShowPopupMenu(std::shared_ptr<Menu> menu, int x, int y, std::shared_ptr<Widget> source)
    {
        if (!menu)
            return;
        if (menu->GetParent())
            RuntimeError("Menu must have NULL parent.");
        const auto ui = menu->GetInterface();
        menu->MakePopup(*menu);
        if (!ui || !menu->popupWindow || !menu->popupPanel)
            return;
        // Set with openItem empty: here the flag means that the menu's own window is open, not
        // that of a child.
        menu->popupOpen = true;
        const float s = ui->GetScale();
        auto& panel = *menu->popupPanel;
        // The panel may still hold rows from an earlier showing or from MakePopup, so the list is
        // rebuilt each time. That way changes to the children and their hidden flags take effect.
        panel.ClearItems();
        int width = int(164.0f * s);
        int height = 2 * Menu::PopupPadding(s);
        for (const auto& row : menu->ChildMenus())
        {
            if (row->hidden)
                continue;
            const int index = panel.AddItem(row->text);
            panel.items[size_t(index)].extra = row;
            width = std::max(width, ui->GetTextWidth(nullptr, 1.0f, row->text, 0) + Round(40.0f * s) +
                                        Round(12.0f * s));
            height += row->text.empty() ? Menu::SeparatorHeight(s) : Menu::RowHeight(s);
        }
        if (const auto display = menu->popupWindow->GetDisplay())
        {
            const iVec4 area = display->ClientArea();
            // A menu that would reach the edge flips to the other side of the point. In an area
            // from 0 to 1920, x = 1800 with width 164 reaches 1964, so x becomes 1636 and the
            // right edge meets the point.
            if (x + width >= area.x + area.z)
                x -= width;
            if (y + height >= area.y + area.w)
                y -= height;
        }
        menu->popupWindow->SetShape(x, y, width, height);
        const iVec2 client = menu->popupWindow->ClientSize();
        panel.SetShape(0, 0, client.x, client.y);
        menu->popupInterface->SetHidden(false);
        panel.Redraw();
        menu->popupWindow->SetHidden(false);
        ui->SetFocus(menu);
        // Recorded last, after the early returns, so a menu that could not be shown is never
        // reported as the current one.
        ContextMenus().current = menu;
        ContextMenus().source = source;
    }
}
