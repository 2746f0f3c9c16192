#pragma once

#include "core/Object.h"
#include "core/WString.h"

#include <memory>

namespace Vornek
{
    class Label;
    class Panel;
}

namespace Vornek::Hub
{
    // One link tile of the learn and community pages; copies share the widgets.
    class ImageBox : public Object
    {
    public:
        // The whole address of the page the tile opens.
        WString url;
        // The tile; the only part of it that receives mouse events.
        std::shared_ptr<Panel> box;
        // Over the picture, showing the icon; its background is the hover veil.
        std::shared_ptr<Panel> icon;
        std::shared_ptr<Label> label;
    };
}
