#pragma once

#include <cstdint>

// Colours packed into 32 bits with red in the lowest byte and alpha in the highest: the order in which pixmaps read
// and write packed pixels of TEXTURE_RGBA.
namespace Vornek
{
    constexpr uint32_t Rgba(int r, int g, int b, int a)
    {
        return uint32_t(r & 255) | uint32_t(g & 255) << 8 | uint32_t(b & 255) << 16 | uint32_t(a) << 24;
    }
    constexpr int Red(uint32_t color) { return int(color & 255); }
    constexpr int Green(uint32_t color) { return int((color >> 8) & 255); }
    constexpr int Blue(uint32_t color) { return int((color >> 16) & 255); }
    constexpr int Alpha(uint32_t color) { return int((color >> 24) & 255); }
}
