#pragma once

#include "gui/Widget.h"
#include "math/iVec4.h"

#include <vector>

namespace Vornek
{
    enum TabberStyle : int
    {
        TABBER_DEFAULT = 0,
        TABBER_FLAT = 1,
    };

    // A row of tabs (the widget's items) above a client area. It draws the strip and reports the user's choice
    // with EVENT_WIDGETSELECT and EVENT_WIDGETMENU; the application shows the page of the selected tab.
    class Tabber : public Widget
    {
    public:
        Tabber();
        ~Tabber() override;

        void UpdateScale() override;
        void Draw(int x, int y, int width, int height) override;
        void MouseMove(int x, int y) override;
        void MouseDown(int button, int x, int y) override;
        bool KeyDown(int key) override;

        // Hit rectangles (x, y, width, height) of the tabs, as of the last Draw.
        std::vector<iVec4> tabRects;
        int tabHeight = 32;

    private:
        float Scale() const;
        int StripHeight() const;
        int TabWidth(int index) const;
        void DrawFlat();
        void DrawRaised();
        void Choose(int index);
    };

    std::shared_ptr<Tabber> CreateTabber(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                         int style = TABBER_DEFAULT);
}
