#pragma once

#include <memory>

namespace Vornek
{
    class Pixmap;
    class Texture;
    class Widget;

    // What an interface drawn in a world does with its widgets' sprites. A window's interface has none, so a
    // program that only shows windows links no sprite, world or renderer code through its widgets.
    class InterfaceSprites
    {
    public:
        virtual ~InterfaceSprites() = default;
        // Brings the widget's sprites in line with its blocks (a queued rebuild).
        virtual void Build(Widget& widget) = 0;
        // Gives the widget's sprites the next depths of the interface's drawing order.
        virtual void UpdateDepth(Widget& widget) = 0;
        // The texture a picture block of the widgets is drawn with, with the block's filter.
        virtual std::shared_ptr<Texture> BlockTexture(Pixmap& pixmap, int filter) = 0;
    };
}
