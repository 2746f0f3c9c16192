#pragma once

#include <cstddef>
#include <cstdint>

// Block-compression encoders: plain texels into BC1, BC3, BC4 and BC5 blocks.
//
// Image encoders take an image of any size (1 x 1 and 2 x 2 mip levels and sides that are not multiples of 4
// included) and write ceil(width / 4) x ceil(height / 4) blocks, row by row, with no gaps. They read only the
// image's own texels: a block that reaches past the right or bottom edge repeats the last column or row.
// Colour endpoints come from a principal-axis fit refined by least squares (with ENCODE_POLISH, then polished by a
// short search for the quantised endpoints of least error); channel blocks use a closed-form index choice. Results are deterministic, and
// every encoder is safe to call from several threads at once.
namespace Vornek
{
    // Mode bits of EncodeColorBlock: dither the block before the fit; refine the endpoints twice, not once; polish
    // the fitted endpoints by a short search for lower error (not with dithering, whose fit aims elsewhere). Bit 8
    // has no effect; callers have always passed it in the default mode.
    constexpr int ENCODE_DITHER = 1;
    constexpr int ENCODE_REFINE_TWICE = 2;
    constexpr int ENCODE_POLISH = 16;
    // What the image encoders use unless told otherwise: two refinement passes, no dithering, no polish.
    constexpr int ENCODE_DEFAULT_MODE = 8 | ENCODE_REFINE_TWICE;

    // --- Image encoders (destination blocks, source texels, width, height) ---

    // BC1 from RGBA texels (4 bytes each, red first); alpha is ignored.
    void EncodeBC1Image(uint8_t* blocks, const uint8_t* rgba, int width, int height, int mode = ENCODE_DEFAULT_MODE);
    // BC3 from RGBA texels: alpha block, then the colour block of the texels taken as opaque.
    void EncodeBC3Image(uint8_t* blocks, const uint8_t* rgba, int width, int height, int mode = ENCODE_DEFAULT_MODE);
    // BC4 UNORM from 8-bit texels.
    void EncodeBC4Image(uint8_t* blocks, const uint8_t* values, int width, int height);
    // BC5 UNORM from the red and green bytes of RGBA texels.
    void EncodeBC5Image(uint8_t* blocks, const uint8_t* rgba, int width, int height);

    // BC4 SNORM from signed 8-bit texels (R8 SNORM: -127 is -1.0, 127 is 1.0; -128 counts as -127).
    void EncodeBC4SignedImage(uint8_t* blocks, const int8_t* values, int width, int height);
    // BC5 SNORM from the red and green bytes of signed RGBA texels (R8G8B8A8 SNORM).
    void EncodeBC5SignedImage(uint8_t* blocks, const int8_t* rgba, int width, int height);

    // The signed byte that the SNORM decoders turn back into `value`: they map -1.0...1.0 onto 0...255, so an
    // unsigned source is mapped the inverse way before signed encoding.
    inline int8_t SnormFromUnorm8(uint8_t value)
    {
        return int8_t((value * 254 + 127) / 255 - 127);
    }

    // --- Block-level operations ---

    // Copies the 4x4 RGBA texels whose top-left texel is (x, y) into a 64-byte block (edges repeated, see above).
    void ReadBlockRGBA(const uint8_t* rgba, int x, int y, int width, int height, uint8_t block[64]);


    // One 8-byte colour block from 16 RGBA texels; colour 0 >= colour 1 always.
    void EncodeColorBlock(uint8_t* destination, const uint8_t* block, int mode);
    // One 8-byte channel block from values[0], values[stride], ..., values[15 * stride].
    void EncodeAlphaBlock(uint8_t* destination, const uint8_t* values, int stride);

    // Single blocks: BC1 (8 bytes) or, with `alpha`, BC3 (16 bytes) from 16 RGBA texels.
    void EncodeBC1OrBC3Block(uint8_t* destination, const uint8_t* rgba, bool alpha, int mode);
    void EncodeBC4Block(uint8_t* destination, const uint8_t* values);
    void EncodeBC5Block(uint8_t* destination, const uint8_t* rgba);

    // Builds the encoder's lookup tables; the encoders call it themselves, once per process.
    void InitEncoderTables();
}
