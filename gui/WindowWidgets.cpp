/*
 * Draws a widget tree into the window: first a widget's own blocks, then its focus ring, then its
 * visible children on top. DrawWidget narrows the clip area at each level and hands the result
 * down, so children stay inside the padded area of their parent. DrawBlock picks one form per
 * block (polyline, image, text or rectangle) and renews the block's cached raster when the scale
 * has changed. Clip rectangle, colours, alpha and font are window state that carries over from one
 * drawing step to the next.
 */
#include "gui/Window.h"

#include "gui/Interface.h"
#include "gui/Widget.h"
#include "image/Icon.h"
#include "image/Pixmap.h"
#include "math/ScalarMath.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        int Byte(float component)
        {
            // Components outside 0 to 1 are held in range: 1.2 gives 306 and comes out as 255, a
            // negative one as 0.
            return std::clamp(Round(component * 255.0f), 0, 255);
        }

        // The intersection of two rectangles; zero-sized when they do not meet.
        iVec4 Intersect(const iVec4& a, const iVec4& b)
        {
            const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
            const int right = std::min(a.x + a.z, b.x + b.z), bottom = std::min(a.y + a.w, b.y + b.w);
            // Spans 0 to 10 and 20 to 25 give left 20 and right 10; the width of -10 becomes 0,
            // which the callers test for.
            return iVec4(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
        }
    }

    void Window::DrawWidget(std::shared_ptr<Widget> widget, int x, int y, int width, int height)
    {
        if (!widget)
            return;
        const auto ui = widget->GetInterface();
        const float scale = ui ? ui->GetScale() : 1.0f;
        const iVec2 origin = widget->GetPosition(true);
        const iVec2 extent = widget->GetSize();
        const iVec4 area = Intersect(iVec4(origin.x, origin.y, extent.x, extent.y), iVec4(x, y, width, height));
        if (area.z <= 0 || area.w <= 0)
            return;
        SetClipRect(area);
        // Shared by the widget's blocks, so the font is selected once, at the first text block
        // that gets drawn.
        bool fontselected = false;
        for (auto& block : widget->blocks)
            DrawBlock(block, *widget, origin, area, scale, fontselected);
        if (ui && ui->keyboardfocus && ui->GetFocus() == widget)
            DrawFocusRing(*widget, origin, area, scale);
        const auto& pad = widget->padding;
        // Padding is ordered left, right, top, bottom. Padding larger than the widget makes a
        // negative size, which Intersect turns into 0, and the children are then skipped.
        const iVec4 inner(origin.x + pad[0], origin.y + pad[2], extent.x - pad[0] - pad[1], extent.y - pad[2] - pad[3]);
        const iVec4 childarea = Intersect(inner, area);
        if (childarea.z <= 0 || childarea.w <= 0)
            return;
        // The loop walks a copy, so a change to the child list while drawing cannot invalidate it.
        const auto children = widget->kids;
        for (const auto& kid : children)
        {
            if (!kid->hidden)
                DrawWidget(kid, childarea.x, childarea.y, childarea.z, childarea.w);
        }
    }

    // The widget Tab has put the focus on shows a thin outline just inside its edge, in its text colour.
    void Window::DrawFocusRing(const Widget& widget, const iVec2& origin, const iVec4& area, float scale)
    {
        // A scale of 1.5 gives an inset of 3; very small scales still keep 1.
        const int inset = std::max(Round(2.0f * scale), 1);
        const iVec2 extent = widget.GetSize();
        if (extent.x <= inset * 2 || extent.y <= inset * 2)
            return;
        const Vec4 c = widget.GetColor(WIDGETCOLOR_FOREGROUND);
        SetClipRect(area);
        SetColor(Byte(c.x), Byte(c.y), Byte(c.z));
        SetAlpha(Byte(c.w * 0.8f));
        // The radius shrinks by the inset so that the ring follows the widget's rounded corners.
        DrawRect(origin.x + inset, origin.y + inset, extent.x - inset * 2, extent.y - inset * 2, 1,
                 std::max(widget.GetCornerRadius() - inset, 0));
    }

    void Window::DrawBlock(WidgetBlock& block, const Widget& widget, const iVec2& origin, const iVec4& area,
                           float scale, bool& fontselected)
    {
        const Vec4& c = block.color;
        if (c.w <= 0.0f)
            return;
        if (!block.points.empty())
        {
            SetColor(Byte(c.x), Byte(c.y), Byte(c.z));
            SetAlpha(int(c.w * 255.0f));
            DrawPolyline(block.points, scale * block.linewidth);
            return;
        }
        // The old bitmap is dropped so that a new one is fetched from the new pixmap below. The
        // scale is stored even when rasterizing gave nothing, so a failing icon is not tried again
        // until the scale changes.
        if (block.icon && scale * block.iconscale != block.rasterscale)
        {
            block.pixmap = block.icon->Rasterize(scale * block.iconscale, true);
            block.bitmap.reset();
            if (block.pixmap)
                block.size = block.pixmap->size;
            block.rasterscale = scale * block.iconscale;
        }
        if (block.hidden)
            return;
        const iVec4 rect(origin.x + block.position.x, origin.y + block.position.y, block.size.x, block.size.y);
        if (rect.x > area.x + area.z || rect.y > area.y + area.w || rect.x + rect.z < area.x ||
            rect.y + rect.w < area.y)
            return;
        SetClipRect(area);
        SetColor(Byte(c.x), Byte(c.y), Byte(c.z));
        const int blockalpha = Byte(c.w * block.gradient);
        SetAlpha(blockalpha);
        if (block.pixmap && !block.bitmap)
            block.bitmap = block.pixmap->GetBitmap();
        if (block.bitmap)
        {
            const float tint[4] = {c.x, c.y, c.z, c.w};
            DrawImage(block.bitmap, rect.x, rect.y, rect.z, rect.w, tint, block.texturefilter, block.radius);
            return;
        }
        // A pixmap that gave no bitmap draws nothing, instead of falling through to a filled
        // rectangle.
        if (block.pixmap)
            return;
        if (block.textblock)
        {
            if (!fontselected)
                SelectFont(scale * widget.fontscale, widget.bold ? 1 : 0);
            fontselected = true;
            SetAlpha(blockalpha);
            DrawText(block.text, rect.x, rect.y, rect.z, rect.w, block.textalignment | 0x800);
            return;
        }
        SetSecondColor(Byte(c.x * block.gradient), Byte(c.y * block.gradient), Byte(c.z * block.gradient), blockalpha);
        // Wireframe wins over a gradient; a gradient of 1 or more draws a plain fill.
        const int mode = block.wireframe ? 1 : block.gradient < 1.0f ? 2 : 0;
        DrawRect(rect.x, rect.y, rect.z, rect.w, mode, block.radius);
    }
}
