/*
 * Creates cairo ARGB32 images from raw pixels or PNG files, and saves them or reads single pixels
 * back. Both factories return an image only once cairo has made or loaded its first surface, and
 * the NativeImage then owns one reference to the surface, dropped in its destructor. Pixels are
 * stored with premultiplied alpha, so straight input is converted on the way in.
 */
#include "platform/NativeImage.h"

#include <cairo.h>

#include <cstring>

namespace Vornek::Platform
{
    namespace
    {
        uint32_t Premultiply(uint32_t argb)
        {
            const uint32_t alpha = argb >> 24;
            if (alpha == 255)
                return argb;
            // Adding 127 rounds to the nearest value: channel 200 at alpha 128 gives (25600 + 127)
            // / 255 = 100.
            auto scale = [alpha](uint32_t channel) { return (channel * alpha + 127) / 255; };
            return alpha << 24 | scale((argb >> 16) & 255) << 16 | scale((argb >> 8) & 255) << 8 | scale(argb & 255);
        }
    }

    NativeImage::NativeImage(cairo_surface_t* surface, int width, int height)
        : surface(surface), width(width), height(height)
    {
    }

    NativeImage::~NativeImage()
    {
        cairo_surface_destroy(surface);
    }

    std::shared_ptr<NativeImage> NativeImage::FromArgb(int width, int height, const uint32_t* argb)
    {
        if (width < 1 || height < 1)
            return nullptr;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        // Writing to the pixels directly requires a flush before and mark_dirty after, or cairo
        // may go on using stale content.
        cairo_surface_flush(surface);
        unsigned char* rows = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y)
        {
            // Cairo's stride is in bytes and may include padding, so the offset is added before
            // the cast; the source rows are packed, so argb must hold width * height values.
            auto* row = reinterpret_cast<uint32_t*>(rows + std::size_t(y) * std::size_t(stride));
            const uint32_t* source = argb + std::size_t(y) * std::size_t(width);
            for (int x = 0; x < width; ++x)
                row[x] = Premultiply(source[x]);
        }
        cairo_surface_mark_dirty(surface);
        return std::shared_ptr<NativeImage>(new NativeImage(surface, width, height));
    }

    std::shared_ptr<NativeImage> NativeImage::FromPng(const std::string& path)
    {
        cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        // Pixels are read as ARGB32 whatever the file held.
        if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        {
            const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
            cairo_surface_t* converted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* painter = cairo_create(converted);
            cairo_set_source_surface(painter, surface, 0, 0);
            // SOURCE copies the pixels, alpha included, instead of blending them over the new
            // surface.
            cairo_set_operator(painter, CAIRO_OPERATOR_SOURCE);
            cairo_paint(painter);
            cairo_destroy(painter);
            cairo_surface_destroy(surface);
            surface = converted;
        }
        // Finishes pending drawing, so that PremultipliedPixel can read the memory directly.
        cairo_surface_flush(surface);
        return std::shared_ptr<NativeImage>(
            new NativeImage(surface, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)));
    }

    bool NativeImage::SavePng(const std::string& path) const
    {
        // Cairo converts the pixels back to straight alpha for the PNG.
        return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    }

    uint32_t NativeImage::PremultipliedPixel(int x, int y) const
    {
        const unsigned char* rows = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        uint32_t value;
        // x and y are not checked, so the caller must keep them inside the image. ARGB32 pixels
        // are stored in the machine's byte order, so the four copied bytes form 0xAARRGGBB without
        // swapping.
        std::memcpy(&value, rows + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 4, 4);
        return value;
    }
}
