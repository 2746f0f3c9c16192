#pragma once

#include <memory>
#include <string>

typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace Vornek::Platform
{
    class NativeFont;

    // A font at one pixel size as the native painter measures and draws it: whole-pixel advances and metrics.
    class TextFont
    {
    public:
        // The interface font (DejaVu Sans: its Debian files, else found through fontconfig) with an em size of
        // `pixelsize` pixels.
        static std::shared_ptr<TextFont> Interface(int pixelsize, bool bold);
        // A loaded font's face at its height.
        static std::shared_ptr<TextFont> FromNative(std::shared_ptr<NativeFont> font);
        TextFont(const TextFont&) = delete;
        TextFont& operator=(const TextFont&) = delete;
        ~TextFont();

        // Pixels above and below the baseline, and their sum (the height of one line of text).
        int Ascent() const { return ascent; }
        int Descent() const { return descent; }
        int Height() const { return ascent + descent; }
        // The font's extra gap between lines.
        int ExternalLeading() const { return leading; }
        // Advance of one line of UTF-8 text, in pixels.
        int Advance(const std::string& utf8) const;
        cairo_scaled_font_t* Scaled() const { return scaled; }

    private:
        TextFont(cairo_scaled_font_t* scaled, std::shared_ptr<NativeFont> keep);

        cairo_scaled_font_t* scaled;
        std::shared_ptr<NativeFont> keep;
        int ascent = 0;
        int descent = 0;
        int leading = 0;
    };
}
