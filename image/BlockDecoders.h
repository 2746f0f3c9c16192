#pragma once

#include <cstddef>
#include <cstdint>

// Block-compression decoders: BC1 to BC7 blocks (4x4 texels each) into plain texels.
//
// Image decoders take an image of any size (1 x 1 and 2 x 2 mip levels and sides that are not multiples of 4
// included): the blocks lie row by row, ceil(width / 4) per row, and the output has a row pitch of exactly `width`
// texels. Each block is decoded into a 4x4 tile first and only its texels inside the image are stored, so nothing is
// written outside width x height texels. 32-bit texels are stored as four bytes in memory, red first, unless stated.
namespace Vornek
{
    // --- Image decoders ---

    // BC1 (formats 131 to 134) into RGBA. In three-colour blocks (colour 0 <= colour 1) index 3 is opaque black, or
    // transparent black (all four bytes 0) when `punchThroughAlpha` is set, which the RGBA formats 133 and 134 need.
    void DecodeDXT1Image(int width, int height, const uint8_t* blocks, uint8_t* texels, bool punchThroughAlpha = false);
    // One BC1 block whose top-left texel is (x, y) of a width x height image.
    void DecodeDXT1Block(int x, int y, int width, int height, const uint8_t* block, uint8_t* texels,
                         bool punchThroughAlpha = false);

    // BC3 (formats 137, 138) into RGBA; the colour half is always read in four-colour mode.
    void DecodeDXT5Image(int width, int height, const uint8_t* blocks, uint8_t* texels);
    void DecodeDXT5Block(int x, int y, int width, int height, const uint8_t* block, uint8_t* texels);

    // BC2 (formats 135, 136). The byte order of the output is chosen by SetDXT3OutputOrder:
    // 0 B,G,R,A (also any unknown value)  1 R,G,B,A  2 A,R,G,B  3 A,B,G,R.
    // The two calls share process-wide lookup tables; they are serialised internally.
    void SetDXT3OutputOrder(int order);
    void DecodeDXT3Image(int width, int height, const uint8_t* blocks, uint8_t* texels);
    // Releases the BC2 lookup tables; the next BC2 call builds them again.
    void FreeDXT3Tables();

    // BC4 (139, 140) into grey RGBA (A 255) and BC5 (141, 142) into RGBA with B 0 and A 255. `slices` images of
    // width x height follow each other in the source and in the output. They always return true.
    bool DecodeBC4Image(const uint8_t* blocks, uint8_t* texels, int width, int height, int slices);
    bool DecodeBC4SignedImage(const uint8_t* blocks, uint8_t* texels, int width, int height, int slices);
    bool DecodeBC5Image(const uint8_t* blocks, uint8_t* texels, int width, int height, int slices);
    bool DecodeBC5SignedImage(const uint8_t* blocks, uint8_t* texels, int width, int height, int slices);

    // BC7 (145, 146) into RGBA. A reserved block (no set bit among bits 0 to 7) stops the decode with a message on
    // standard output and false; the blocks decoded before it stay.
    bool DecodeBC7Image(uint8_t* texels, const uint8_t* blocks, int width, int height);

    // BC6H (143 unsigned, 144 signed) into three half floats (R, G, B) per texel, a row pitch of 3 x width halves.
    void DecodeBC6HImage(int width, int height, const uint8_t* blocks, uint16_t* halves, int isSigned);

    // Eight palette values of one BC4 half-block, 0 to 1 (unsigned) or -1 to 1 (signed).
    void BC4Palette(const uint8_t* halfBlock, bool isSigned, float palette[8]);
    // The sixteen 3-bit indices of one BC4 half-block, texel order.
    void BC4Indices(const uint8_t* halfBlock, uint8_t indices[16]);

    inline uint32_t PackRGBA8(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
    {
        return r | (g << 8) | (b << 16) | (a << 24);
    }

    // --- Per-block decoders ---
    // One block into a 4x4 tile at `destination`; consecutive rows lie `pitch` apart (in bytes unless stated).
    // They round exactly: 5- and 6-bit fields expand to the nearest 8-bit value and mixes are rounded.

    // BC1: in three-colour blocks index 3 is transparent black.
    void DecodeBC1Block(const uint8_t* block, uint8_t* destination, size_t pitch);
    // BC2 and BC3: 4 bytes RGBA per texel; the colour half is always four-colour.
    void DecodeBC2Block(const uint8_t* block, uint8_t* destination, size_t pitch);
    void DecodeBC3Block(const uint8_t* block, uint8_t* destination, size_t pitch);
    // BC4: 1 byte per texel; BC5: 2 bytes (R, G) per texel.
    void DecodeBC4Block(const uint8_t* block, uint8_t* destination, size_t pitch);
    void DecodeBC5Block(const uint8_t* block, uint8_t* destination, size_t pitch);
    // BC6H: three half floats (R, G, B) per texel, `pitch` counted in halves; `isSigned` selects the SFLOAT rules.
    // Reserved modes give zeros.
    void DecodeBC6HBlockHalf(const uint8_t* block, uint16_t* destination, size_t pitch, int isSigned);
    // BC6H as three floats per texel, `pitch` counted in floats.
    void DecodeBC6HBlockFloat(const uint8_t* block, float* destination, size_t pitch, int isSigned);
    // BC7: 4 bytes RGBA per texel. A reserved block gives transparent black and false.
    bool DecodeBC7Block(const uint8_t* block, uint8_t* destination, size_t pitch);

    // The colour half of BC1, BC2 and BC3 (8 bytes) as RGBA; `forceFourColour` ignores the order of the colours.
    void DecodeColorSubblock(const uint8_t* block, uint8_t* destination, size_t pitch, bool forceFourColour);
    // One interpolated 8-bit channel half-block (8 bytes) written every `stride` bytes, rows `pitch` apart.
    void DecodeAlphaSubblock(const uint8_t* block, uint8_t* destination, size_t stride, size_t pitch);
}
