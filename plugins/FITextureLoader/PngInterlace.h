#pragma once

#include <cstdint>
#include <string>
#include <vector>

// libpng's simplified reader builds the rows of an interlaced 16-bit PNG from stale data when it scales them to
// 8 bits, so the texture loader gives it such a file without its interlacing: the same samples in the same chunks.
namespace FITextureLoader
{
    // Whether a PNG file (whose signature and header have been checked) holds 16-bit samples in Adam7 order.
    bool IsInterlacedSixteenBitPng(const uint8_t* bytes, uint64_t size);

    // The same image as a PNG file without interlacing: the same header otherwise, the same samples, and the chunks
    // that decide how samples become colours (gAMA, sRGB, cHRM, iCCP, sBIT, tRNS, bKGD). Empty, with the reason in
    // `error`, when the file cannot be read.
    std::vector<uint8_t> WithoutInterlacing(const uint8_t* bytes, uint64_t size, std::string& error);
}
