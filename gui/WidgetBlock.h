#pragma once

#include "core/WString.h"
#include "math/Vec4.h"
#include "math/iVec2.h"

#include <array>
#include <memory>
#include <vector>

namespace Vornek
{
    class Icon;
    class Interface;
    class Pixmap;
    class Texture;

    namespace Platform
    {
        class NativeImage;
    }

    // One thing a widget draws: a filled or outlined rectangle, a text, an image, an icon or a polyline, placed
    // relative to the widget. Widgets keep their blocks by value and their Draw refills the fields directly.
    class WidgetBlock
    {
    public:
        WidgetBlock() = default;
        WidgetBlock(const WidgetBlock&) = default;
        WidgetBlock& operator=(const WidgetBlock&) = default;
        // Moved, not copied, when a block list grows.
        WidgetBlock(WidgetBlock&&) noexcept = default;
        WidgetBlock& operator=(WidgetBlock&&) noexcept = default;
        virtual ~WidgetBlock() = default;

        // Sets the tint; a new pixmap drops the cached native image and texture of the old one.
        virtual void SetPixmap(std::shared_ptr<Pixmap> pixmap, const Vec4& color);
        // Marks the block as text (also when the text is unchanged).
        virtual void SetText(const WString& text);
        // The anchors, with edge distances taken from the current position.
        virtual void SetLayout(int left, int right, int top, int bottom);
        virtual void SetShape(const iVec2& position, const iVec2& size);
        // Shows the block over the whole widget of the given size, filled or as an outline, in the colour.
        void Cover(const iVec2& widgetsize, const Vec4& fill, bool outline);
        // Rasterises the icon at scale x the interface scale unless it is already rasterised at that scale.
        virtual void SetIcon(std::shared_ptr<Interface> ui, std::shared_ptr<Icon> icon, float scale,
                             const Vec4& color);

        std::shared_ptr<Platform::NativeImage> bitmap;
        float rasterscale = 0.0f;
        float iconscale = 1.0f;
        std::shared_ptr<Icon> icon;
        int texturefilter = 1;
        float gradient = 1.0f;
        bool hidden = true;
        iVec2 position;
        iVec2 size;
        WString text;
        Vec4 color = Vec4(1, 1, 1, 1);
        std::vector<iVec2> points;
        float linewidth = 1.0f;
        int radius = 0;
        bool wireframe = false;
        int textalignment = 0;
        bool textblock = false;
        std::shared_ptr<Texture> texture;
        std::shared_ptr<Pixmap> pixmap;
        std::array<int, 4> layout = {1, 0, 1, 0};
        std::array<int, 4> edgedistance = {0, 0, 0, 0};
    };
}
