#pragma once

#include "gui/Widget.h"

#include <memory>

namespace Vornek
{
    class Menu;

    // The rows of one drop-down or context menu, on the popup window's own interface. Its items are the owner's
    // child menus (each item's extra object is its Menu); it highlights the row under the pointer, opens a row's
    // submenu to its right and emits EVENT_WIDGETACTION for the row released on. It handles no keys.
    class MenuPanel : public Widget
    {
    public:
        MenuPanel();
        ~MenuPanel() override;

        void Draw(int x, int y, int width, int height) override;
        void MouseMove(int x, int y) override;
        void MouseLeave(int x, int y) override;
        void MouseDown(int button, int x, int y) override;
        void MouseUp(int button, int x, int y) override;

        // The row whose hit band holds the panel position y and the top of that band; -1 over a separator or
        // below the rows. The first and last rows' bands take in the top and bottom padding.
        int RowAt(int y, int& bandtop) const;
        // The menu of a row; empty when the row has none.
        std::shared_ptr<Menu> RowMenu(int row) const;

        std::weak_ptr<Menu> owner;
        int hoveredRow = -1;

    private:
        float Scale() const;
        void DrawRow(const Menu& row, const Menu& ownermenu, int index, int y);
    };
}
