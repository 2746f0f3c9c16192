#pragma once

#include <memory>
#include <string>

typedef struct _cairo_font_face cairo_font_face_t;

namespace Vornek::Platform
{
    class FontFace;

    // A font the native painter draws text with: a cairo font face made from a loaded FontFace, at a fixed height,
    // so window and widget text use exactly the font the engine loaded.
    class NativeFont
    {
    public:
        // A font of `height` pixels (the em size, as the engine's font sizes are) drawn from the face; empty when the
        // height is below 1 or the painter cannot use the face. The native font keeps the face alive.
        static std::shared_ptr<NativeFont> FromFace(std::shared_ptr<FontFace> face, int height);
        NativeFont(const NativeFont&) = delete;
        NativeFont& operator=(const NativeFont&) = delete;
        ~NativeFont();

        int Height() const { return height; }
        // Horizontal advance in pixels of a line of UTF-8 text drawn with this font.
        double TextAdvance(const std::string& utf8) const;
        // For the painter.
        cairo_font_face_t* Face() const { return fontface; }

    private:
        NativeFont(cairo_font_face_t* fontface, int height) : fontface(fontface), height(height) {}

        cairo_font_face_t* fontface;
        int height;
    };
}
