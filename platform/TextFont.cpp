#include "platform/TextFont.h"

#include "platform/NativeFont.h"

#include <cairo-ft.h>
#include <cairo.h>

#include <cmath>

namespace Vornek::Platform
{
    namespace
    {
        // Whole-pixel metrics and advances, as the desktop's own text rendering lays text out.
        cairo_scaled_font_t* MakeScaled(cairo_font_face_t* face, int pixelsize)
        {
            cairo_matrix_t fontmatrix;
            cairo_matrix_init_scale(&fontmatrix, pixelsize, pixelsize);
            cairo_matrix_t identity;
            cairo_matrix_init_identity(&identity);
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
            cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &fontmatrix, &identity, options);
            cairo_font_options_destroy(options);
            if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS)
            {
                cairo_scaled_font_destroy(scaled);
                return nullptr;
            }
            return scaled;
        }
    }

    TextFont::TextFont(cairo_scaled_font_t* scaled, std::shared_ptr<NativeFont> keep)
        : scaled(scaled), keep(std::move(keep))
    {
        cairo_font_extents_t extents;
        cairo_scaled_font_extents(scaled, &extents);
        ascent = int(std::ceil(extents.ascent));
        descent = int(std::ceil(extents.descent));
        leading = std::max(0, int(std::lround(extents.height)) - ascent - descent);
    }

    TextFont::~TextFont()
    {
        cairo_scaled_font_destroy(scaled);
    }

    std::shared_ptr<TextFont> TextFont::Interface(int pixelsize, bool bold)
    {
        if (pixelsize < 1)
            return nullptr;
        cairo_font_face_t* face = cairo_toy_font_face_create(
            "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_scaled_font_t* scaled = MakeScaled(face, pixelsize);
        cairo_font_face_destroy(face);
        if (!scaled)
            return nullptr;
        return std::shared_ptr<TextFont>(new TextFont(scaled, nullptr));
    }

    std::shared_ptr<TextFont> TextFont::FromNative(std::shared_ptr<NativeFont> font)
    {
        if (!font)
            return nullptr;
        cairo_scaled_font_t* scaled = MakeScaled(font->Face(), font->Height());
        if (!scaled)
            return nullptr;
        return std::shared_ptr<TextFont>(new TextFont(scaled, std::move(font)));
    }

    int TextFont::Advance(const std::string& utf8) const
    {
        if (utf8.empty())
            return 0;
        cairo_text_extents_t extents;
        cairo_scaled_font_text_extents(scaled, utf8.c_str(), &extents);
        return int(std::lround(extents.x_advance));
    }
}
