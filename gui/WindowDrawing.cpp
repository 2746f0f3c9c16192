/*
 * Draws shapes, text and images into the window's back buffer with the current colours, clip and
 * font. The setters only store state that later draw calls read, while text and rounded images
 * change the clip for one call and then have `RestoreClip` put it back. Measuring text goes
 * through the same font caches as selecting a font, so asking for a width or height also changes
 * the font that the next `DrawText` uses.
 */
#include "gui/Window.h"

#include "image/Font.h"
#include "platform/NativeImage.h"
#include "platform/TextFont.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        // The interface font's em height at scale 1, in pixels at 96 DPI.
        constexpr float InterfaceFontPixels = 12.0f;

        uint8_t Clamp(int value)
        {
            return uint8_t(std::clamp(value, 0, 255));
        }
    }

    Platform::Rgba Window::DrawColour(uint8_t withalpha) const
    {
        // The alpha comes from the caller and `colour.a` is not read: most shapes pass 255, while
        // the square fill and the polyline pass the window's own `alpha`.
        return {colour.r, colour.g, colour.b, withalpha};
    }

    void Window::RestoreClip()
    {
        // The clip set by the user wins over the area being painted, and with neither the whole
        // buffer is open. Code that changes the clip for a moment calls this afterwards instead of
        // remembering the old one.
        if (clipping)
            backbuffer.SetClip(cliprect.x, cliprect.y, cliprect.z, cliprect.w);
        else if (painting)
            backbuffer.SetClip(paintclip.x, paintclip.y, paintclip.z, paintclip.w);
        else
            backbuffer.ResetClip();
    }

    void Window::SetColor(int r, int g, int b, int mode)
    {
        // Setting the first colour makes it opaque again, while the second keeps the alpha it had.
        // Other modes change nothing. Values outside 0 to 255 are clamped, so 300 becomes 255.
        if (mode == 0)
            colour = {Clamp(r), Clamp(g), Clamp(b), 255};
        else if (mode == 1)
            secondcolour = {Clamp(r), Clamp(g), Clamp(b), secondcolour.a};
    }

    void Window::SetColor(int grey, int mode)
    {
        SetColor(grey, grey, grey, mode);
    }

    void Window::SetSecondColor(int r, int g, int b, int secondalpha)
    {
        secondcolour = {Clamp(r), Clamp(g), Clamp(b), Clamp(secondalpha)};
    }

    void Window::SetClipRect(int x, int y, int width, int height)
    {
        const iVec4 rect(x, y, width, height);
        if (rect == cliprect)
            return;
        // The rectangle is kept even while clipping is off, and takes effect once
        // `SetClipping(true)` is called.
        cliprect = rect;
        if (clipping)
            RestoreClip();
    }

    void Window::SetClipRect(const iVec4& rect)
    {
        SetClipRect(rect.x, rect.y, rect.z, rect.w);
    }

    void Window::SetClipping(bool on)
    {
        if (on == clipping)
            return;
        clipping = on;
        RestoreClip();
    }

    void Window::Clear()
    {
        backbuffer.Clear(DrawColour(255));
    }

    void Window::DrawLine(int x1, int y1, int x2, int y2)
    {
        backbuffer.DrawLine(x1, y1, x2, y2, DrawColour(255));
    }

    void Window::DrawPolygon(const std::vector<Vec2>& points, bool outline)
    {
        // The points are pixel centres moved half a pixel up and left: pixel corners.
        std::vector<Platform::CanvasPoint> corners;
        corners.reserve(points.size());
        for (const auto& point : points)
            corners.push_back({point.x, point.y});
        backbuffer.DrawPolygon(corners, DrawColour(255), outline);
    }

    void Window::DrawPolyline(const std::vector<iVec2>& points, float linewidth)
    {
        std::vector<Platform::CanvasPoint> centres;
        centres.reserve(points.size());
        for (const auto& point : points)
            centres.push_back({double(point.x), double(point.y)});
        backbuffer.DrawPolyline(centres, DrawColour(alpha), linewidth);
    }

    void Window::DrawRect(int x, int y, int width, int height, int mode, int radius)
    {
        if (width < 0 || height < 0)
            return;
        // The radius is held to half the shorter side and never below 0. A rectangle of 100 by 20
        // with radius 16 gives min(16, 50, 10) = 10, and a width of 1 gives 0, which selects the
        // square-cornered calls below.
        const int r = std::max(0, std::min({radius, int(unsigned(width) / 2), int(unsigned(height) / 2)}));
        const Platform::Rgba opaque = DrawColour(255);
        const Platform::Rgba bottom{secondcolour.r, secondcolour.g, secondcolour.b, 255};
        switch (mode)
        {
        // Only the square fill uses `alpha`; rounded fills are opaque. The `gradient` setting
        // counts for rounded fills alone, as a square gradient has to be asked for with mode 2.
        case 0:
            if (r > 0 && gradient)
                backbuffer.FillRoundedGradient(x, y, width, height, r, opaque, bottom);
            else if (r > 0)
                backbuffer.FillRoundedRect(x, y, width, height, r, opaque);
            else
                backbuffer.FillRect(x, y, width, height, DrawColour(alpha));
            return;
        case 1:
            if (r > 0)
                backbuffer.OutlineRoundedRect(x, y, width, height, r, opaque);
            else
                backbuffer.OutlineRect(x, y, width, height, opaque);
            return;
        case 2:
            if (r > 0)
                backbuffer.FillRoundedGradient(x, y, width, height, r, opaque, bottom);
            else
                backbuffer.FillGradient(x, y, width, height, opaque, bottom);
            return;
        default:
            return;
        }
    }

    void Window::DrawText(const WString& wide, int x, int y, int width, int height, int flags)
    {
        DrawText(std::string(wide.ToUtf8String()), x, y, width, height, flags);
    }

    void Window::DrawText(const std::string& utf8, int x, int y, int width, int height, int flags)
    {
        if (width < 1 || height < 1)
            return;
        // Text drawn before a font was chosen gets the interface font at scale 1. If that cannot
        // be made either, nothing is drawn.
        if (!selectedfont)
            SelectFont(1.0f, 0);
        if (!selectedfont)
            return;
        // Flags that do not concern layout are dropped before the call.
        const int layout = flags & (TEXT_CENTER | TEXT_RIGHT | TEXT_MIDDLE | TEXT_WORDWRAP | TEXT_BOTTOM);
        // Without user clipping the text is cut off at its own box. With it, the user's rectangle
        // replaces the box, so text may run past the box.
        if (clipping)
            backbuffer.SetClip(cliprect.x, cliprect.y, cliprect.z, cliprect.w);
        else
            backbuffer.SetClip(x, y, width, height);
        backbuffer.DrawText(utf8, x, y, width, height, layout, *selectedfont, DrawColour(255));
        RestoreClip();
    }

    void Window::DrawImage(const std::shared_ptr<Platform::NativeImage>& image, int x, int y, int width, int height,
                           const float multiply[4], int filter, int radius)
    {
        if (!image)
            return;
        // An image drawn at its own size is not scaled, so the filter asked for makes no
        // difference there.
        const bool natural = width == image->Width() && height == image->Height();
        // The rounded clip narrows the current one, so it has to be undone after the draw or later
        // drawing would be cut to the same corners.
        if (radius > 0)
            backbuffer.IntersectRoundedClip(x, y, width, height, radius);
        backbuffer.DrawImage(*image, x, y, width, height, multiply, filter == 0 || natural);
        if (radius > 0)
            RestoreClip();
    }

    void Window::SelectFont(float scale, int bold)
    {
        const int weight = bold != 0 ? 1 : 0;
        // Fonts are cached by scale and weight, and any non-zero `bold` counts as bold. Scale 1.5
        // gives a font of 18 pixels. A slot that could not be filled stays empty and is tried
        // again at the next call.
        auto& slot = defaultfonts[scale][weight];
        // Sized by the interface scale alone: the scale already carries the display's DPI.
        if (!slot)
            slot = Platform::TextFont::Interface(int(std::lround(InterfaceFontPixels * scale)), weight != 0);
        // On failure the font selected before stays in use.
        if (slot)
            selectedfont = slot;
    }

    std::shared_ptr<Platform::TextFont> Window::FontFor(std::shared_ptr<Font> font, float size, int bold)
    {
        if (!font)
        {
            SelectFont(size, bold);
            return selectedfont;
        }
        // With a font given, `size` is a height cut to a whole number, so 13.9 and 13 share one
        // slot. Without one, it is the scale passed to `SelectFont` above.
        const int height = int(size);
        auto& slot = assetfonts[{font.get(), height}];
        if (!slot)
            slot = Platform::TextFont::FromNative(font->GetNativeFont(height));
        if (slot)
            selectedfont = slot;
        return slot;
    }

    int Window::GetTextWidth(std::shared_ptr<Font> font, const WString& wide, float size, int bold)
    {
        // This comes before the cache lookup because it also selects the font. Looking up first
        // would leave the old font selected whenever the width is already known.
        const auto selected = FontFor(font, size, bold);
        if (!selected)
            return 0;
        const auto key = std::make_tuple(static_cast<const void*>(font.get()), size, bold != 0 ? 1 : 0,
                                         std::u16string(wide));
        const auto found = textwidths.find(key);
        if (found != textwidths.end())
            return found->second;
        // A full cache is emptied as a whole, which bounds its size without tracking which entries
        // are in use.
        if (textwidths.size() >= TextWidthCacheLimit)
            textwidths.clear();
        int width = 0, height = 0;
        backbuffer.MeasureText(std::string(wide.ToUtf8String()), *selected, width, height);
        textwidths.emplace(key, width);
        return width;
    }

    int Window::GetFontHeight(std::shared_ptr<Font> font, float size, int bold)
    {
        const auto selected = FontFor(std::move(font), size, bold);
        return selected ? selected->Height() : 0;
    }

    int Window::GetLineHeight(std::shared_ptr<Font> font, float size, int bold)
    {
        const auto selected = FontFor(std::move(font), size, bold);
        return selected ? selected->Height() + selected->ExternalLeading() : 0;
    }
}
