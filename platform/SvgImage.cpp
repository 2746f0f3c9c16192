/*
 * Parses SVG documents with librsvg and draws them through cairo into plain RGBA bytes. Parse
 * obtains the run-time library, fixes the resolution, measures the document and hands the librsvg
 * handle to a new SvgImage, which releases it when destroyed. Render draws into a temporary cairo
 * surface and converts the result for the caller. StartLoadingLibrary can bring the library's
 * loading forward, but nothing depends on it being called.
 */
#include "platform/SvgImage.h"

#include <cairo.h>
#include "platform/SvgLibrary.h"

#include <cstring>
#include <mutex>
#include <thread>

namespace Vornek::Platform
{
    namespace
    {
        // Tries the sources of a size from the most to the least explicit, and returns false only
        // when even the drawn extent cannot be measured.
        bool DocumentSize(const SvgLibrary& svg, RsvgHandle* handle, double& width, double& height)
        {
            if (svg.get_intrinsic_size_in_pixels(handle, &width, &height))
                return true;
            gboolean haswidth = false, hasheight = false, hasviewbox = false;
            RsvgLength w, h;
            RsvgRectangle viewbox;
            svg.get_intrinsic_dimensions(handle, &haswidth, &w, &hasheight, &h, &hasviewbox, &viewbox);
            if (hasviewbox)
            {
                width = viewbox.width;
                height = viewbox.height;
                return true;
            }
            RsvgRectangle ink, logical;
            if (!svg.get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr))
                return false;
            // Measured from the origin and not from the drawing's own corner, because rendering
            // starts at (0, 0): content at x 10 with width 30 needs 40 pixels.
            width = logical.x + logical.width;
            height = logical.y + logical.height;
            return true;
        }

        // cairo's premultiplied native-endian ARGB words to straight RGBA bytes.
        void StoreStraightRgba(const unsigned char* rows, int stride, int width, int height, uint8_t* rgba)
        {
            for (int y = 0; y < height; ++y)
            {
                // cairo may pad its rows, so the source advances by the stride while the output is
                // packed at width x 4.
                const unsigned char* row = rows + std::size_t(y) * std::size_t(stride);
                uint8_t* out = rgba + std::size_t(y) * std::size_t(width) * 4;
                for (int x = 0; x < width; ++x, out += 4)
                {
                    uint32_t argb;
                    // Reading a whole word keeps the shifts below right on either byte order.
                    std::memcpy(&argb, row + std::size_t(x) * 4, 4);
                    const uint32_t alpha = argb >> 24;
                    // Undoes the premultiplication, with alpha / 2 added to round to nearest:
                    // channel 64 at alpha 128 gives (16320 + 64) / 128 = 128. Zero alpha has no
                    // colour to recover and would divide by zero, so it gives 0.
                    auto straight = [alpha](uint32_t channel) {
                        return uint8_t(alpha == 0 ? 0 : (channel * 255 + alpha / 2) / alpha);
                    };
                    out[0] = straight((argb >> 16) & 255);
                    out[1] = straight((argb >> 8) & 255);
                    out[2] = straight(argb & 255);
                    out[3] = uint8_t(alpha);
                }
            }
        }
    }

    std::shared_ptr<SvgImage> SvgImage::Parse(const void* data, uint64_t size)
    {
        if (!data || size == 0)
            return nullptr;
        const SvgLibrary* svg = SvgLibrary::Get();
        if (!svg)
            return nullptr;
        GError* error = nullptr;
        RsvgHandle* handle = svg->new_from_data(static_cast<const guint8*>(data), gsize(size), &error);
        if (!handle)
        {
            g_clear_error(&error);
            return nullptr;
        }
        // Must come before the measuring, since lengths in units such as inches or millimetres
        // turn into pixels by this resolution.
        svg->set_dpi(handle, 96.0);
        double width = 0, height = 0;
        if (!DocumentSize(*svg, handle, width, height))
        {
            g_object_unref(handle);
            return nullptr;
        }
        // The image takes over the handle's reference here. The constructor is private, so
        // std::make_shared could not call it.
        return std::shared_ptr<SvgImage>(new SvgImage(handle, width, height));
    }

    void SvgImage::StartLoadingLibrary()
    {
        static std::once_flag started;
        // Detached: the library is held for the process, and a first document on another thread waits for the
        // worker through the lookup's own one-time initialisation.
        std::call_once(started, [] { std::thread([] { SvgLibrary::Get(); }).detach(); });
    }

    SvgImage::~SvgImage()
    {
        g_object_unref(static_cast<RsvgHandle*>(handle));
    }

    bool SvgImage::Render(float scale, int width, int height, uint8_t* rgba) const
    {
        if (width < 1 || height < 1 || !rgba)
            return false;
        // A new image surface starts fully transparent. If it cannot be made, cairo_create returns
        // a context in an error state, so the one status check below covers both calls.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* context = cairo_create(surface);
        // The viewport follows the document's size and the scale, not the pixel size asked for: a
        // 100 x 50 document at scale 2 fills 200 x 100, and a smaller target cuts it off. The
        // members need this-> because the parameters hide them.
        const RsvgRectangle viewport = {0.0, 0.0, this->width * double(scale), this->height * double(scale)};
        const bool drawn = cairo_status(context) == CAIRO_STATUS_SUCCESS &&
                           SvgLibrary::Get()->render_document(static_cast<RsvgHandle*>(handle), context, &viewport,
                                                              nullptr);
        cairo_destroy(context);
        if (drawn)
        {
            // Pending drawing must reach the pixels before they are read directly. When drawing
            // failed, the caller's buffer is left untouched.
            cairo_surface_flush(surface);
            StoreStraightRgba(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), width,
                              height, rgba);
        }
        cairo_surface_destroy(surface);
        return drawn;
    }
}
