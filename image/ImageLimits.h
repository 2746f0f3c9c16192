#pragma once

#include <cmath>
#include <cstdint>

// The largest image the engine makes from a file: the texture loader's caps, also applied to icons. Header-only and
// free of engine types, so plug-ins share it.
namespace Vornek
{
    constexpr int MaxImageSide = 16384;
    constexpr int64_t MaxImagePixels = int64_t(1) << 26;

    // True for whole sides of at least one pixel within both caps.
    constexpr bool ImageSizeAllowed(int64_t width, int64_t height)
    {
        return width >= 1 && height >= 1 && width <= MaxImageSide && height <= MaxImageSide &&
               width * height <= MaxImagePixels;
    }

    // The same test for sides still in floating point (as a document states them), before any conversion to int:
    // not-a-number, infinite and negative sides fail.
    inline bool ImageExtentAllowed(double width, double height)
    {
        return std::isfinite(width) && std::isfinite(height) && width >= 1.0 && height >= 1.0 &&
               width <= MaxImageSide && height <= MaxImageSide &&
               ImageSizeAllowed(int64_t(width), int64_t(height));
    }
}
