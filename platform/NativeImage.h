#pragma once

#include <cstdint>
#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace Vornek::Platform
{
    // An image the native painter draws: 32-bit pixels with premultiplied alpha (a cairo ARGB32 image surface).
    class NativeImage
    {
    public:
        // A width x height image from straight (not premultiplied) 0xAARRGGBB values, row by row; empty when the
        // size is below 1 or the system cannot make the image.
        static std::shared_ptr<NativeImage> FromArgb(int width, int height, const uint32_t* argb);
        // An image read from a PNG file; empty when the file is missing or is not a PNG the system can read.
        static std::shared_ptr<NativeImage> FromPng(const std::string& path);
        NativeImage(const NativeImage&) = delete;
        NativeImage& operator=(const NativeImage&) = delete;
        ~NativeImage();

        int Width() const { return width; }
        int Height() const { return height; }
        // The stored (premultiplied) 0xAARRGGBB value of a pixel inside the image.
        uint32_t PremultipliedPixel(int x, int y) const;
        bool SavePng(const std::string& path) const;
        // For the painter.
        cairo_surface_t* Surface() const { return surface; }

    private:
        NativeImage(cairo_surface_t* surface, int width, int height);

        cairo_surface_t* surface;
        int width;
        int height;
    };
}
