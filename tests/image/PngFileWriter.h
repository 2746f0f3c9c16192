#pragma once

// PNG files written with libpng's own writer, for tests of the engine's PNG reading: an oracle that shares no code
// with the reader.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vornek::PixmapTest
{
    struct PngPicture
    {
        int width = 0;
        int height = 0;
        // 8 or 16.
        int depth = 8;
        // A libpng colour type: PNG_COLOR_TYPE_GRAY, _GRAY_ALPHA, _RGB, _RGB_ALPHA or _PALETTE.
        int colourtype = 0;
        bool interlaced = false;
        // The gAMA chunk's file gamma; no chunk when empty.
        std::optional<double> gamma;
        // Channel samples row by row (a palette index per pixel for a palette picture), each below 2^depth.
        std::vector<uint16_t> samples;
        // Red, green and blue of each palette entry.
        std::vector<uint8_t> palette;
    };

    // Samples per pixel of a colour type: 1 for grey and palette, 2 grey with alpha, 3 RGB, 4 RGBA.
    int ChannelsOf(int colourtype);

    // The picture as a PNG file.
    std::string WritePng(const PngPicture& picture);
}
