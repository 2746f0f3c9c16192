#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace Vornek::Platform
{
    class NativeImage;
    class TextFont;

    struct Rgba
    {
        uint8_t r = 0;
        uint8_t g = 0;
        uint8_t b = 0;
        uint8_t a = 255;
    };

    struct CanvasPoint
    {
        double x = 0;
        double y = 0;
    };

    // Text layout bits of Canvas::DrawText.
    enum TextLayout : int
    {
        TEXTLAYOUT_CENTER = 1,
        TEXTLAYOUT_RIGHT = 2,
        TEXTLAYOUT_MIDDLE = 4,
        TEXTLAYOUT_WORDBREAK = 16,
        TEXTLAYOUT_BOTTOM = 64,
    };

    // The native painter's surface: 32-bit premultiplied pixels that a window keeps as its back buffer, with the
    // drawing operations the window's painter needs. Coordinates are pixels; pixel (x, y) covers x..x+1, y..y+1.
    // Shapes given as "pixel rectangles" (x, y, width, height) cover exactly the pixels x..x+width-1.
    class Canvas
    {
    public:
        Canvas() = default;
        Canvas(int width, int height);
        Canvas(const Canvas&) = delete;
        Canvas& operator=(const Canvas&) = delete;
        ~Canvas();

        // Makes the surface at least this large; a smaller one is replaced (its pixels are lost). False when the
        // system cannot make the surface.
        bool Reserve(int width, int height);
        int Width() const { return width; }
        int Height() const { return height; }
        bool Valid() const { return context != nullptr; }

        // Clipping: every operation draws only inside the clip; SetClip replaces it, IntersectRoundedClip narrows it.
        void SetClip(int x, int y, int width, int height);
        void IntersectRoundedClip(int x, int y, int width, int height, int radius);
        void ResetClip();

        void Clear(Rgba colour);
        // Pixel rectangle with the colour's alpha.
        void FillRect(int x, int y, int width, int height, Rgba colour);
        // One-pixel outline on the border pixels of the pixel rectangle.
        void OutlineRect(int x, int y, int width, int height, Rgba colour);
        // Vertical gradient over the pixel rectangle: the top row in `top`, the bottom row in `bottom`.
        void FillGradient(int x, int y, int width, int height, Rgba top, Rgba bottom);
        // Rounded rectangles: four arcs of diameter 2 x radius whose outer edges run through the centres of the
        // rectangle's border pixels, antialiased.
        void FillRoundedRect(int x, int y, int width, int height, int radius, Rgba colour);
        void OutlineRoundedRect(int x, int y, int width, int height, int radius, Rgba colour);
        void FillRoundedGradient(int x, int y, int width, int height, int radius, Rgba top, Rgba bottom);
        // A line between the centres of two pixels; sharp when horizontal or vertical, antialiased otherwise.
        void DrawLine(int x1, int y1, int x2, int y2, Rgba colour);
        // A closed polygon through pixel corners, antialiased: filled, or outlined one pixel wide.
        void DrawPolygon(const std::vector<CanvasPoint>& points, Rgba colour, bool outline);
        // An open polyline through the centres of the given pixels, antialiased.
        void DrawPolyline(const std::vector<CanvasPoint>& points, Rgba colour, double linewidth);
        // The whole image stretched over the pixel rectangle, each channel multiplied by `multiply` (0..1 each);
        // nearest-neighbour or bilinear sampling, edges clamped.
        void DrawImage(const NativeImage& image, int x, int y, int width, int height, const float multiply[4],
                       bool nearest);
        // Text inside the rectangle: lines at "\n", tabs expanded, words wrapped with TEXTLAYOUT_WORDBREAK,
        // aligned by the TextLayout bits.
        void DrawText(const std::string& utf8, int x, int y, int width, int height, int layout, const TextFont& font,
                      Rgba colour);
        // Width of the widest line and height of all lines of the text as DrawText would lay it out unwrapped.
        void MeasureText(const std::string& utf8, const TextFont& font, int& width, int& height) const;

        // The stored premultiplied 0xAARRGGBB value of a pixel; 0 outside the surface.
        uint32_t Pixel(int x, int y) const;
        bool SavePng(const std::string& path) const;
        cairo_surface_t* Surface() const { return surface; }
        cairo_t* Context() const { return context; }

    private:
        void Release();
        void SetColour(Rgba colour);
        void RoundedPath(int x, int y, int width, int height, int radius);
        void GradientSource(int y, int height, Rgba top, Rgba bottom);

        cairo_surface_t* surface = nullptr;
        cairo_t* context = nullptr;
        int width = 0;
        int height = 0;
    };
}
