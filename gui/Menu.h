#pragma once

#include "gui/Widget.h"

#include <memory>

namespace Vornek
{
    class MenuPanel;
    class Window;

    // Menu bars, their titles and items, and context menus: one tree of Menu widgets. A menu whose parent is not a
    // Menu is a bar; its children are titles; their children are the rows of the drop-down that opens below them,
    // and a row with children opens a further drop-down to its right. A menu without a parent is a context menu
    // shown with ShowPopupMenu. Every drop-down is a popup window of its own with an interface and a MenuPanel
    // (gui/MenuPanel.h) that draws the rows; choosing a row emits EVENT_WIDGETACTION with the row as source.
    class Menu : public Widget
    {
    public:
        Menu();
        ~Menu() override;

        void UpdateScale() override;
        void ResetColor(int index = -1) override;
        void Draw(int x, int y, int width, int height) override;
        void NonClientClick() override;
        void MouseMove(int x, int y) override;
        void MouseEnter(int x, int y) override;
        void MouseLeave(int x, int y) override;
        void MouseDown(int button, int x, int y) override;
        void MouseUp(int button, int x, int y) override;
        void LoseFocus() override;
        void DoubleClick(int button, int x, int y) override;
        void TripleClick(int button, int x, int y) override;
        void GainFocus() override;
        // Escape closes the drop-downs of a bar and a shown context menu with all their submenus.
        bool HandleEscape() override;
        void SetHidden(bool hidden) override;
        void Collapse() override;
        bool Collapsed() const override;
        // Moving a menu drops the drop-downs of the menus it leaves and joins, whose rows are rebuilt when they next
        // open: a removed item is neither shown nor kept alive by its old rows.
        void SetParent(std::shared_ptr<Widget> parent, int index) override;
        void SetParent(std::shared_ptr<Widget> parent) override;
        // A shortcut fires only for an item that is enabled, shown and still in a menu of its interface.
        bool AcceptsShortcut() const override;

        // Gives every child with children of its own its popup window, interface and panel.
        virtual void BuildPopups();
        virtual void RefreshPopupColors();
        // Closes every drop-down below this menu.
        virtual void ClosePopups();
        // Shows the drop-down of the child item with its top-left corner at the screen point.
        virtual void OpenPopup(std::shared_ptr<Menu> item, int x, int y);
        // The shortcut as a row shows it, e.g. "Alt+Ctrl+Shift+S"; empty without a shortcut key.
        virtual WString GetShortcutText();
        // The bar or context menu at the top of this menu's tree.
        virtual std::shared_ptr<Menu> GetRootMenu();

        // Hides this menu's own drop-down window and interface and forgets it as the shown context menu.
        void HidePopupWindow();
        // The parent as a Menu; empty for a bar or a context menu.
        std::shared_ptr<Menu> GetParentMenu() const;
        // The row height of a drop-down, a separator's height and the top and bottom padding, in pixels.
        static int RowHeight(float scale);
        static int SeparatorHeight(float scale);
        static int PopupPadding(float scale);

        // Publishes "MenuClass" and "CreateMenu".
        static void BindClass(sol::state* lua);

        int shortcutKey = 0;
        // 1 Control, 2 Alt, 4 Shift, added together.
        int shortcutModifiers = 0;
        std::weak_ptr<Menu> hoveredItem;
        std::weak_ptr<Menu> openItem;
        bool popupOpen = false;
        std::shared_ptr<Window> popupWindow;
        std::shared_ptr<Interface> popupInterface;
        std::shared_ptr<MenuPanel> popupPanel;

    private:
        friend std::shared_ptr<Menu> CreateMenu(const WString&, std::shared_ptr<Interface>);
        friend void ShowPopupMenu(std::shared_ptr<Menu>, int, int, std::shared_ptr<Widget>);

        bool IsBar() const;
        float Scale() const;
        int BarHeight() const;
        int TitleTextWidth(const Menu& title) const;
        // The Menu children, in child order.
        std::vector<std::shared_ptr<Menu>> ChildMenus() const;
        // The title under a bar position; empty outside the titles.
        std::shared_ptr<Menu> TitleAt(int x, int y) const;
        // Makes the window, interface and panel of target's drop-down, each when it is missing.
        void MakePopup(Menu& target) const;
        void DropPopup();
        void DropParentPopup(const std::shared_ptr<Widget>& owner);
        void AppendBarHighlight(const Menu& title, int barheight);

        // Made by the context-menu factory: a parentless menu that may show its rows.
        bool contextMenu = false;
    };

    // A bar when the parent is not a Menu, else a title or item of the parent; with a key, the item fires
    // EVENT_WIDGETACTION when the key is pressed with exactly the modifiers. Empty without a parent.
    std::shared_ptr<Menu> CreateMenu(const WString& text, std::shared_ptr<Widget> parent, int key = 0,
                                     int modifiers = 0);
    // A context menu of the interface, shown with ShowPopupMenu.
    std::shared_ptr<Menu> CreateMenu(const WString& text, std::shared_ptr<Interface> ui);
    // Shows a context menu's rows at the screen point; the source becomes the extra object of the chosen row's
    // event. Raises "Menu must have NULL parent." for a menu that has a parent.
    void ShowPopupMenu(std::shared_ptr<Menu> menu, int x, int y, std::shared_ptr<Widget> source = nullptr);
    // The context menu shown last, while it is shown.
    std::shared_ptr<Menu> GetPopupMenu();
    // The widget given to the shown context menu, while it lives.
    std::shared_ptr<Widget> GetPopupSource();
}
