/*
 * Setters that let a widget refill its drawing blocks again and again without repeating costly
 * work. SetIcon turns an icon into pixels and hands them to SetPixmap, which drops the cached
 * native image and texture only when the pixmap pointer changes, while the tint is updated on
 * every call.
 */
#include "gui/WidgetBlock.h"

#include "gui/Interface.h"
#include "image/Icon.h"
#include "image/Pixmap.h"

namespace Vornek
{
    void WidgetBlock::SetPixmap(std::shared_ptr<Pixmap> image, const Vec4& tint)
    {
        color = tint;
        if (image == pixmap)
            return;
        pixmap = std::move(image);
        texture.reset();
        bitmap.reset();
    }

    void WidgetBlock::SetText(const WString& newtext)
    {
        textblock = true;
        if (newtext != text)
            text = newtext;
    }

    void WidgetBlock::SetLayout(int left, int right, int top, int bottom)
    {
        layout = {left, right, top, bottom};
        // The right and bottom entries are the negated left and top ones: position (10, 4) gives
        // {10, -10, 4, -4}.
        edgedistance = {position.x, -position.x, position.y, -position.y};
    }

    void WidgetBlock::SetShape(const iVec2& newposition, const iVec2& newsize)
    {
        position = newposition;
        size = newsize;
        edgedistance = {position.x, -position.x, position.y, -position.y};
    }

    void WidgetBlock::Cover(const iVec2& widgetsize, const Vec4& fill, bool outline)
    {
        position = iVec2(0, 0);
        size = widgetsize;
        color = fill;
        wireframe = outline;
        hidden = false;
    }

    void WidgetBlock::SetIcon(std::shared_ptr<Interface> ui, std::shared_ptr<Icon> newicon, float scale,
                              const Vec4& tint)
    {
        color = tint;
        const float interfacescale = ui ? ui->GetScale() : 1.0f;
        // The raster scale is compared too, so a changed interface scale forces new pixels: scale
        // 1 drawn at 1.5 no longer matches at 2.
        if (scale == iconscale && newicon == icon && (!newicon || rasterscale == scale * interfacescale))
            return;
        rasterscale = 0.0f;
        iconscale = scale;
        if (newicon)
            rasterscale = scale * interfacescale;
        const auto image = newicon ? newicon->Rasterize(rasterscale) : nullptr;
        SetPixmap(image, tint);
        if (image)
            size = image->size;
        texturefilter = 0;
        icon = std::move(newicon);
    }
}
