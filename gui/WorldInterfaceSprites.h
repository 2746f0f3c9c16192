#pragma once

#include "gui/InterfaceSprites.h"

namespace Vornek
{
    // The sprites of an interface drawn in a world: each widget block is a rectangle or text sprite of the world.
    class WorldInterfaceSprites final : public InterfaceSprites
    {
    public:
        void Build(Widget& widget) override;
        void UpdateDepth(Widget& widget) override;
        std::shared_ptr<Texture> BlockTexture(Pixmap& pixmap, int filter) override;
    };
}
