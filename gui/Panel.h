#pragma once

#include "gui/Widget.h"

namespace Vornek
{
    enum PanelStyle : int
    {
        PANEL_DEFAULT = 0,
        PANEL_BORDER = 1,
        PANEL_GROUP = 2,
    };

    // The plain container: a filled rectangle with optional rounded corners and picture, and either an outline, a
    // titled group frame or a centred caption. Blocks: 0 background, 1 picture, 2 outline, 3 caption patch, 4 caption.
    class Panel : public Widget
    {
    public:
        Panel();
        ~Panel() override;

        void UpdateScale() override;
        void Draw(int x, int y, int width, int height) override;

        // Padding of a group frame on every side, before scaling.
        static constexpr int GroupPadding = 20;

    private:
        void PlacePicture(WidgetBlock& block) const;
        void DrawGroupFrame(int cornerradius);
    };

    std::shared_ptr<Panel> CreatePanel(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                       int style = PANEL_DEFAULT);
}
