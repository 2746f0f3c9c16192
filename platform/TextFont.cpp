/*
 * Makes cairo fonts of a given pixel size and measures text with them. Interface takes its face
 * from fixed font files or, failing that, by family name, and FromNative takes it from a
 * NativeFont; both pass it through MakeScaled, so the same rendering options apply. The resulting
 * TextFont owns the scaled font, and its constructor works out the line metrics once.
 */
#include "platform/TextFont.h"

#include "platform/NativeFont.h"

#include <cairo-ft.h>
#include <cairo.h>

#include <cmath>

namespace Vornek::Platform
{
    namespace
    {
        // The interface font's files as Debian installs them. Read directly, they spare the program fontconfig's
        // set-up (its configuration files and cache), a tenth of the time to the client's first window; a system
        // without them finds the family through fontconfig.
        const char* const interfaceFontFiles[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                                    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

        // The cairo face of one interface font file, made once and kept for the program's life; null when the file
        // cannot be read.
        cairo_font_face_t* InterfaceFace(bool bold)
        {
            // Never freed, because cairo faces go on using the FreeType faces beneath them. Each
            // file is tried on its own, so the regular face can be present while the bold one is
            // null.
            struct Faces
            {
                Faces()
                {
                    if (FT_Init_FreeType(&library) != 0)
                        return;
                    for (int n = 0; n < 2; ++n)
                        if (FT_New_Face(library, interfaceFontFiles[n], 0, &files[n]) == 0)
                            faces[n] = cairo_ft_font_face_create_for_ft_face(files[n], 0);
                }
                FT_Library library = nullptr;
                FT_Face files[2] = {nullptr, nullptr};
                cairo_font_face_t* faces[2] = {nullptr, nullptr};
            };
            static const Faces* const kept = new Faces;
            // The face stays owned by this store, so callers must not destroy it.
            return kept->faces[bold ? 1 : 0];
        }

        // Whole-pixel metrics and advances, as the desktop's own text rendering lays text out.
        cairo_scaled_font_t* MakeScaled(cairo_font_face_t* face, int pixelsize)
        {
            cairo_matrix_t fontmatrix;
            // The scale is the size of the em square in pixels; with an identity transform beside
            // it, one user unit is one pixel and the extents need no conversion.
            cairo_matrix_init_scale(&fontmatrix, pixelsize, pixelsize);
            cairo_matrix_t identity;
            cairo_matrix_init_identity(&identity);
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
            // The scaled font takes its own reference to the face, so a caller may drop its
            // reference afterwards.
            cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &fontmatrix, &identity, options);
            cairo_font_options_destroy(options);
            // cairo reports failure through an object in an error state and not through null, so
            // the status has to be asked for.
            if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS)
            {
                cairo_scaled_font_destroy(scaled);
                return nullptr;
            }
            return scaled;
        }
    }

    // Takes over the caller's reference to the scaled font. keep holds the NativeFont whose face
    // is in use, and is null for interface fonts.
    TextFont::TextFont(cairo_scaled_font_t* scaled, std::shared_ptr<NativeFont> keep)
        : scaled(scaled), keep(std::move(keep))
    {
        cairo_font_extents_t extents;
        cairo_scaled_font_extents(scaled, &extents);
        // Rounded up so that no part of a glyph's height is lost. With ascent 11.2, descent 2.8
        // and height 17 this gives 12, 3 and a leading of 2; with height 14 the leading would be
        // -1 and becomes 0.
        ascent = int(std::ceil(extents.ascent));
        descent = int(std::ceil(extents.descent));
        leading = std::max(0, int(std::lround(extents.height)) - ascent - descent);
    }

    TextFont::~TextFont()
    {
        // Runs before the members are destroyed, so the scaled font goes before keep releases its
        // NativeFont.
        cairo_scaled_font_destroy(scaled);
    }

    std::shared_ptr<TextFont> TextFont::Interface(int pixelsize, bool bold)
    {
        if (pixelsize < 1)
            return nullptr;
        cairo_scaled_font_t* scaled = nullptr;
        // The choice depends only on whether the file's face exists; if scaling that face fails,
        // the result is null and the family name is not tried.
        if (cairo_font_face_t* file = InterfaceFace(bold))
            scaled = MakeScaled(file, pixelsize);
        else
        {
            cairo_font_face_t* face = cairo_toy_font_face_create(
                "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            scaled = MakeScaled(face, pixelsize);
            // Unlike the stored file face, this one was created here and its reference must be
            // given back.
            cairo_font_face_destroy(face);
        }
        if (!scaled)
            return nullptr;
        return std::shared_ptr<TextFont>(new TextFont(scaled, nullptr));
    }

    std::shared_ptr<TextFont> TextFont::FromNative(std::shared_ptr<NativeFont> font)
    {
        if (!font)
            return nullptr;
        // Face and height are read before the pointer is moved into the new TextFont below.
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
        // Uses the advance and not the inked width, so spaces at the end of the text count too.
        // The sum is rounded once, for the whole text.
        return int(std::lround(extents.x_advance));
    }
}
