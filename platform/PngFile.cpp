/*
 * Copies the pixels into a cairo RGB24 image surface, dropping each fourth byte, and lets cairo
 * encode that surface to the file.
 */
#include "platform/PngFile.h"

#include <cairo.h>

#include <memory>

namespace Vornek::Platform
{
    bool SaveOpaquePng(const std::string& file, int width, int height, const std::vector<uint8_t>& rgba)
    {
        // Widening to size_t before multiplying keeps large sizes from overflowing int; a 2 by 3
        // image needs 24 bytes.
        if (width < 1 || height < 1 || rgba.size() < size_t(width) * size_t(height) * 4)
            return false;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        // Owns the surface from here on, so the early return below releases it too.
        const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> release(surface,
                                                                                          &cairo_surface_destroy);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
            return false;
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y)
        {
            // Rows start a stride apart, which cairo may make larger than width * 4.
            auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < width; ++x)
            {
                const uint8_t* in = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                // Native-endian 0x00RRGGBB.
                row[x] = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | uint32_t(in[2]);
            }
        }
        // Cairo must be told that the pixels were changed behind its back.
        cairo_surface_mark_dirty(surface);
        return cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    }
}
