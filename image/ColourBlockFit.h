#pragma once

// What the BC1/BC3 colour fit (image/BlockEncoders.cpp) and its optional polish (image/ColourPolish.cpp) share: the
// encoder's tables, 5:6:5 fields, the decoded palette and its axis, the block's channels and the index choice.
// Private to the encoders.

#include <cstdint>

namespace Vornek::ColourBlocks
{
    struct EncoderTables
    {
        uint8_t expand5[32];
        uint8_t expand6[64];
        // Nearest representable value of i - 8 (clamped to 0...255), for values pushed out of range by dithering.
        uint8_t quantise5[272];
        uint8_t quantise6[272];
        // For a channel value v: the fields (colour 0, colour 1) whose two-thirds mix reproduces v best.
        uint8_t match5[256][2];
        uint8_t match6[256][2];
    };

    EncoderTables BuildEncoderTables();

    // Built once, thread-safely, on first use.
    inline const EncoderTables& Tables()
    {
        static const EncoderTables tables = BuildEncoderTables();
        return tables;
    }

    // Largest field value of red, green and blue in a 5:6:5 colour.
    inline constexpr int kFieldLimits[3] = {31, 63, 31};
    // Weight of colour 0 in a texel of each index, in thirds.
    inline constexpr int16_t kColour0Weight[4] = {3, 0, 2, 1};

    inline uint16_t PackFields(const int fields[3])
    {
        return uint16_t((fields[0] << 11) | (fields[1] << 5) | fields[2]);
    }

    inline void UnpackFields(uint16_t colour, int fields[3])
    {
        fields[0] = colour >> 11;
        fields[1] = (colour >> 5) & 63;
        fields[2] = colour & 31;
    }

    struct Rgb
    {
        int r, g, b;
    };

    inline Rgb Expand565(uint16_t colour)
    {
        const EncoderTables& t = Tables();
        return {t.expand5[colour >> 11], t.expand6[(colour >> 5) & 63], t.expand5[colour & 31]};
    }

    inline int MixTwoThirds(int a, int b) { return (2 * a + b) / 3; }

    // The four colours a block of the two 5:6:5 colours decodes to in four-colour mode.
    inline void BuildEncoderPalette(uint16_t colour0, uint16_t colour1, Rgb palette[4])
    {
        palette[0] = Expand565(colour0);
        palette[1] = Expand565(colour1);
        palette[2] = {MixTwoThirds(palette[0].r, palette[1].r), MixTwoThirds(palette[0].g, palette[1].g),
                      MixTwoThirds(palette[0].b, palette[1].b)};
        palette[3] = {MixTwoThirds(palette[1].r, palette[0].r), MixTwoThirds(palette[1].g, palette[0].g),
                      MixTwoThirds(palette[1].b, palette[0].b)};
    }

    // The colour channels of the 16 texels of a block, one array per channel, so that the loops over them
    // compile to vector instructions.
    struct ColourChannels
    {
        alignas(16) int16_t r[16];
        alignas(16) int16_t g[16];
        alignas(16) int16_t b[16];
        int sum[3];
    };

    // The axis from colour 1 to colour 0 of a palette, the palette's positions ("stops") along it, and the
    // thresholds between neighbouring colours: `low` between 1 and 3, `middle` between 3 and 2, `high` between
    // 2 and 0.
    struct PaletteAxis
    {
        int dr, dg, db;
        int stops[4];
        int low, middle, high;

        explicit PaletteAxis(const Rgb palette[4])
            : dr(palette[0].r - palette[1].r), dg(palette[0].g - palette[1].g), db(palette[0].b - palette[1].b)
        {
            for (int k = 0; k < 4; ++k)
                stops[k] = palette[k].r * dr + palette[k].g * dg + palette[k].b * db;
            low = (stops[1] + stops[3]) >> 1;
            middle = (stops[3] + stops[2]) >> 1;
            high = (stops[2] + stops[0]) >> 1;
        }
    };

    // Palette indices of the 16 texels for two colours, by projection on the palette's axis (with error diffusion
    // when `diffuse` is set).
    uint32_t AssignColorIndices(const ColourChannels& texels, uint16_t colour0, uint16_t colour1, bool diffuse);

    // Two colours and their index word.
    struct ColourFit
    {
        uint16_t colour0, colour1;
        uint32_t indices;
    };

    inline bool UsesOnlyEndpoints(uint32_t indices) { return (indices & 0xAAAAAAAA) == 0; }

    // The lowest-error endpoints among those the fit visited (at least one) and those a short search around the best
    // of them finds; never worse than the best visited.
    ColourFit PolishEndpoints(const ColourChannels& texels, const ColourFit* visited, int visitedCount);
}
