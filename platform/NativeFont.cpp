/*
 * Wraps a loaded FreeType face in a cairo font face and measures text with it. Cairo does not own
 * the FreeType face, so a shared pointer to it travels as user data on the cairo face and is
 * released when cairo frees that face, which may be later than the NativeFont's end.
 */
#include "platform/NativeFont.h"

#include "platform/FontFace.h"

#include <cairo-ft.h>
#include <cairo.h>

namespace Vornek::Platform
{
    namespace
    {
        // The cairo face holds its FreeType face through this key until cairo lets it go.
        const cairo_user_data_key_t FaceOwnerKey = {};

        void ReleaseFaceOwner(void* owner)
        {
            delete static_cast<std::shared_ptr<FontFace>*>(owner);
        }
    }

    std::shared_ptr<NativeFont> NativeFont::FromFace(std::shared_ptr<FontFace> face, int height)
    {
        if (!face || height < 1)
            return nullptr;
        cairo_font_face_t* fontface = cairo_ft_font_face_create_for_ft_face(face->Handle(), 0);
        if (cairo_font_face_status(fontface) != CAIRO_STATUS_SUCCESS)
        {
            // Cairo returns an error object rather than null, so destroying it is valid.
            cairo_font_face_destroy(fontface);
            return nullptr;
        }
        auto* owner = new std::shared_ptr<FontFace>(std::move(face));
        if (cairo_font_face_set_user_data(fontface, &FaceOwnerKey, owner, ReleaseFaceOwner) != CAIRO_STATUS_SUCCESS)
        {
            // Cairo did not take the owner when attaching it failed, so it is deleted here.
            delete owner;
            cairo_font_face_destroy(fontface);
            return nullptr;
        }
        return std::shared_ptr<NativeFont>(new NativeFont(fontface, height));
    }

    NativeFont::~NativeFont()
    {
        cairo_font_face_destroy(fontface);
    }

    double NativeFont::TextAdvance(const std::string& utf8) const
    {
        // Measuring needs a context, and a context needs a surface; nothing is drawn, so one pixel
        // is enough.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* context = cairo_create(surface);
        cairo_set_font_face(context, fontface);
        cairo_set_font_size(context, double(height));
        cairo_text_extents_t extents = {};
        cairo_text_extents(context, utf8.c_str(), &extents);
        cairo_destroy(context);
        cairo_surface_destroy(surface);
        return extents.x_advance;
    }
}
