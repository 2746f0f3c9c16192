#pragma once

#include "image/ImageLimits.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The image codecs of the texture loader: PNG and JPEG decoding to 8-bit RGBA, PNG and JPEG encoding.
namespace FITextureLoader
{
    // Largest image edge and pixel count the loader decodes or encodes (the engine's caps); anything larger is
    // refused before any pixel memory is allocated.
    constexpr int MaxImageEdge = Vornek::MaxImageSide;
    constexpr int64_t MaxImagePixels = Vornek::MaxImagePixels;

    struct DecodedImage
    {
        int width = 0;
        int height = 0;
        std::shared_ptr<uint8_t> rgba; // width × height × 4 bytes, rows top to bottom

        std::size_t ByteSize() const { return std::size_t(width) * std::size_t(height) * 4; }
    };

    // Decodes a PNG or JPEG image held in memory. On failure returns false and says why in `error`.
    bool DecodeImage(const void* data, uint64_t size, DecodedImage& image, std::string& error);

    // Encodes pixels of `channels` bytes each (1 grey, 3 RGB, 4 RGBA) as PNG, or as JPEG of the given quality
    // (JPEG has no alpha: a fourth channel is dropped). Returns false when the encoder fails.
    bool EncodePng(const uint8_t* pixels, int width, int height, int channels, std::vector<uint8_t>& out);
    bool EncodeJpeg(const uint8_t* pixels, int width, int height, int channels, int quality,
        std::vector<uint8_t>& out);
}
