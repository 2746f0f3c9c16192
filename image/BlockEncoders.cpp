// Encoders of BC1, BC3, BC4 and BC5: a single-pass principal-axis colour fit with least-squares refinement, and a
// closed-form index choice for the interpolated 8-bit channels.
#include "image/BlockEncoders.h"
#include "image/BlockTiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Vornek
{
    namespace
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

        // An 8-bit value scaled to 5 bits (`levels` 31) or 6 bits (63) with rounding.
        int Quantise(int value, int levels)
        {
            const int t = levels * value + 128;
            return (t + (t >> 8)) >> 8;
        }

        void BuildSingleColourTable(const uint8_t* expand, int count, uint8_t table[256][2])
        {
            for (int v = 0; v < 256; ++v)
            {
                int best = 256;
                for (int lo = 0; lo < count; ++lo)
                {
                    for (int hi = 0; hi < count; ++hi)
                    {
                        const int mix = (2 * expand[hi] + expand[lo]) / 3;
                        const int error = std::abs(mix - v) + (std::abs(expand[hi] - expand[lo]) * 3) / 100;
                        if (error < best)
                        {
                            best = error;
                            table[v][0] = uint8_t(hi);
                            table[v][1] = uint8_t(lo);
                        }
                    }
                }
            }
        }

        EncoderTables BuildEncoderTables()
        {
            EncoderTables tables{};
            for (int i = 0; i < 32; ++i)
                tables.expand5[i] = uint8_t((i << 3) | (i >> 2));
            for (int i = 0; i < 64; ++i)
                tables.expand6[i] = uint8_t((i << 2) | (i >> 4));
            for (int i = 0; i < 272; ++i)
            {
                const int v = std::clamp(i - 8, 0, 255);
                tables.quantise5[i] = tables.expand5[Quantise(v, 31)];
                tables.quantise6[i] = tables.expand6[Quantise(v, 63)];
            }
            BuildSingleColourTable(tables.expand5, 32, tables.match5);
            BuildSingleColourTable(tables.expand6, 64, tables.match6);
            return tables;
        }

        const EncoderTables& Tables()
        {
            static const EncoderTables tables = BuildEncoderTables();
            return tables;
        }

        uint16_t To565(int r, int g, int b)
        {
            return uint16_t((Quantise(r, 31) << 11) | (Quantise(g, 63) << 5) | Quantise(b, 31));
        }

        struct Rgb
        {
            int r, g, b;
        };

        Rgb Expand565(uint16_t colour)
        {
            const EncoderTables& t = Tables();
            return {t.expand5[colour >> 11], t.expand6[(colour >> 5) & 63], t.expand5[colour & 31]};
        }

        int MixTwoThirds(int a, int b) { return (2 * a + b) / 3; }

        // The four colours a block of the two 5:6:5 colours decodes to in four-colour mode.
        void BuildEncoderPalette(uint16_t colour0, uint16_t colour1, Rgb palette[4])
        {
            palette[0] = Expand565(colour0);
            palette[1] = Expand565(colour1);
            palette[2] = {MixTwoThirds(palette[0].r, palette[1].r), MixTwoThirds(palette[0].g, palette[1].g),
                          MixTwoThirds(palette[0].b, palette[1].b)};
            palette[3] = {MixTwoThirds(palette[1].r, palette[0].r), MixTwoThirds(palette[1].g, palette[0].g),
                          MixTwoThirds(palette[1].b, palette[0].b)};
        }

        bool IsSingleColour(const uint8_t* block)
        {
            for (int i = 1; i < 16; ++i)
                if (std::memcmp(block, block + 4 * i, 4) != 0)
                    return false;
            return true;
        }

        void SingleColourEndpoints(int r, int g, int b, uint16_t& colour0, uint16_t& colour1)
        {
            const EncoderTables& t = Tables();
            colour0 = uint16_t((t.match5[r][0] << 11) | (t.match6[g][0] << 5) | t.match5[b][0]);
            colour1 = uint16_t((t.match5[r][1] << 11) | (t.match6[g][1] << 5) | t.match5[b][1]);
        }

        // Floyd-Steinberg diffusion of the quantisation error of each colour channel inside the block.
        void ErrorDiffuseBlock(uint8_t* diffused, const uint8_t* block)
        {
            const EncoderTables& t = Tables();
            std::memcpy(diffused, block, 64);
            for (int channel = 0; channel < 3; ++channel)
            {
                const uint8_t* quantise = channel == 1 ? t.quantise6 : t.quantise5;
                int errors[2][6] = {}; // previous and current row, with a zero column on either side
                for (int y = 0; y < 4; ++y)
                {
                    int* above = errors[(y + 1) & 1];
                    int* current = errors[y & 1];
                    std::fill(current, current + 6, 0);
                    for (int x = 0; x < 4; ++x)
                    {
                        const int index = 4 * (4 * y + x) + channel;
                        const int diffusion = (7 * current[x] + above[x] + 5 * above[x + 1] + 3 * above[x + 2]) >> 4;
                        const int value = block[index] + diffusion;
                        diffused[index] = quantise[value + 8];
                        current[x + 1] = value - diffused[index];
                    }
                }
            }
        }

        void FindPrincipalEndpoints(const uint8_t* block, uint16_t& colour0, uint16_t& colour1)
        {
            int sum[3] = {}, low[3] = {255, 255, 255}, high[3] = {};
            for (int i = 0; i < 16; ++i)
            {
                for (int c = 0; c < 3; ++c)
                {
                    const int v = block[4 * i + c];
                    sum[c] += v;
                    low[c] = std::min(low[c], v);
                    high[c] = std::max(high[c], v);
                }
            }
            const int mean[3] = {(sum[0] + 8) >> 4, (sum[1] + 8) >> 4, (sum[2] + 8) >> 4};

            int covariance[6] = {}; // rr, rg, rb, gg, gb, bb
            for (int i = 0; i < 16; ++i)
            {
                const int r = block[4 * i] - mean[0];
                const int g = block[4 * i + 1] - mean[1];
                const int b = block[4 * i + 2] - mean[2];
                covariance[0] += r * r;
                covariance[1] += r * g;
                covariance[2] += r * b;
                covariance[3] += g * g;
                covariance[4] += g * b;
                covariance[5] += b * b;
            }
            float cov[6];
            for (int i = 0; i < 6; ++i)
                cov[i] = float(covariance[i]) / 255.0f;

            float axisR = float(high[0] - low[0]);
            float axisG = float(high[1] - low[1]);
            float axisB = float(high[2] - low[2]);
            for (int step = 0; step < 4; ++step)
            {
                const float r = axisR * cov[0] + axisG * cov[1] + axisB * cov[2];
                const float g = axisR * cov[1] + axisG * cov[3] + axisB * cov[4];
                const float b = axisR * cov[2] + axisG * cov[4] + axisB * cov[5];
                axisR = r;
                axisG = g;
                axisB = b;
            }

            double magnitude = std::max({std::fabs(double(axisR)), std::fabs(double(axisG)), std::fabs(double(axisB))});
            int axis[3];
            if (magnitude < 4.0)
            {
                axis[0] = 299;
                axis[1] = 587;
                axis[2] = 114;
            }
            else
            {
                magnitude = 512.0 / magnitude;
                axis[0] = int(axisR * magnitude);
                axis[1] = int(axisG * magnitude);
                axis[2] = int(axisB * magnitude);
            }

            int highest = 0, lowest = 0;
            int highestDot = 0, lowestDot = 0;
            for (int i = 0; i < 16; ++i)
            {
                const int dot = block[4 * i] * axis[0] + block[4 * i + 1] * axis[1] + block[4 * i + 2] * axis[2];
                if (i == 0 || dot > highestDot)
                {
                    highestDot = dot;
                    highest = i;
                }
                if (i == 0 || dot < lowestDot)
                {
                    lowestDot = dot;
                    lowest = i;
                }
            }
            const uint8_t* h = block + 4 * highest;
            const uint8_t* l = block + 4 * lowest;
            colour0 = To565(h[0], h[1], h[2]);
            colour1 = To565(l[0], l[1], l[2]);
        }

        // Palette index for texel value t along the axis: 0 is colour 0, 1 colour 1, 2 and 3 the mixes.
        uint32_t IndexOnAxis(int t, int low, int middle, int high)
        {
            if (t < middle)
                return t < low ? 1 : 3;
            return t < high ? 2 : 0;
        }

        uint32_t AssignColorIndices(const uint8_t* block, uint16_t colour0, uint16_t colour1, bool diffuse)
        {
            Rgb palette[4];
            BuildEncoderPalette(colour0, colour1, palette);
            const int dr = palette[0].r - palette[1].r;
            const int dg = palette[0].g - palette[1].g;
            const int db = palette[0].b - palette[1].b;
            int stops[4];
            for (int k = 0; k < 4; ++k)
                stops[k] = palette[k].r * dr + palette[k].g * dg + palette[k].b * db;
            const int low = (stops[1] + stops[3]) >> 1;
            const int middle = (stops[3] + stops[2]) >> 1;
            const int high = (stops[2] + stops[0]) >> 1;

            uint32_t indices = 0;
            if (!diffuse)
            {
                for (int i = 15; i >= 0; --i)
                {
                    const int t = block[4 * i] * dr + block[4 * i + 1] * dg + block[4 * i + 2] * db;
                    indices = (indices << 2) | IndexOnAxis(t, low, middle, high);
                }
                return indices;
            }

            int errors[2][6] = {}; // previous and current row, with a zero column on either side
            for (int y = 0; y < 4; ++y)
            {
                int* above = errors[(y + 1) & 1];
                int* current = errors[y & 1];
                std::fill(current, current + 6, 0);
                for (int x = 0; x < 4; ++x)
                {
                    const int i = 4 * y + x;
                    const int t = block[4 * i] * dr + block[4 * i + 1] * dg + block[4 * i + 2] * db;
                    const int value = 16 * t + 7 * current[x] + above[x] + 5 * above[x + 1] + 3 * above[x + 2];
                    const uint32_t index = IndexOnAxis(value, 16 * low, 16 * middle, 16 * high);
                    current[x + 1] = t - stops[index];
                    indices |= index << (2 * i);
                }
            }
            return indices;
        }

        // Refits both colours to the texels for the given indices; returns whether either changed.
        bool FitEndpointsLeastSquares(const uint8_t* block, uint16_t& colour0, uint16_t& colour1, uint32_t indices)
        {
            const uint16_t old0 = colour0;
            const uint16_t old1 = colour1;
            int sum[3] = {};
            for (int i = 0; i < 16; ++i)
                for (int c = 0; c < 3; ++c)
                    sum[c] += block[4 * i + c];

            if ((indices ^ (indices << 2)) < 4)
            {
                SingleColourEndpoints((sum[0] + 8) >> 4, (sum[1] + 8) >> 4, (sum[2] + 8) >> 4, colour0, colour1);
                return colour0 != old0 || colour1 != old1;
            }

            // Weight of colour 0 in thirds per index, and w*w, (3-w)*(3-w), w*(3-w) packed as xx:yy:xy.
            static constexpr int kWeight[4] = {3, 0, 2, 1};
            static constexpr int kProducts[4] = {0x090000, 0x000900, 0x040102, 0x010402};
            int a1[3] = {};
            int packed = 0;
            for (int i = 0; i < 16; ++i, indices >>= 2)
            {
                const int index = int(indices & 3);
                packed += kProducts[index];
                for (int c = 0; c < 3; ++c)
                    a1[c] += kWeight[index] * block[4 * i + c];
            }
            const int xx = packed >> 16;
            const int yy = (packed >> 8) & 255;
            const int xy = packed & 255;
            const float f = (3.0f * 31.0f / 255.0f) / float(xx * yy - xy * xy);
            const float factors[3] = {f, f * (63.0f / 31.0f), f};
            const int limits[3] = {31, 63, 31};

            int fields0[3], fields1[3];
            for (int c = 0; c < 3; ++c)
            {
                const int a2 = 3 * sum[c] - a1[c];
                fields0[c] = std::clamp(int(float(a1[c] * yy - a2 * xy) * factors[c] + 0.5f), 0, limits[c]);
                fields1[c] = std::clamp(int(float(a2 * xx - a1[c] * xy) * factors[c] + 0.5f), 0, limits[c]);
            }
            colour0 = uint16_t((fields0[0] << 11) | (fields0[1] << 5) | fields0[2]);
            colour1 = uint16_t((fields1[0] << 11) | (fields1[1] << 5) | fields1[2]);
            return colour0 != old0 || colour1 != old1;
        }

        void WriteColourBlock(uint8_t* destination, uint16_t colour0, uint16_t colour1, uint32_t indices)
        {
            if (colour0 < colour1)
            {
                std::swap(colour0, colour1);
                indices ^= 0x55555555;
            }
            destination[0] = uint8_t(colour0);
            destination[1] = uint8_t(colour0 >> 8);
            destination[2] = uint8_t(colour1);
            destination[3] = uint8_t(colour1 >> 8);
            for (int i = 0; i < 4; ++i)
                destination[4 + i] = uint8_t(indices >> (8 * i));
        }

        // A copy of 16 RGBA texels with every alpha set to 255.
        void MakeOpaque(const uint8_t* rgba, uint8_t* opaque)
        {
            std::memcpy(opaque, rgba, 64);
            for (int i = 0; i < 16; ++i)
                opaque[4 * i + 3] = 255;
        }

        // A channel block of signed values, encoded on the values shifted into the unsigned range (the palette is
        // linear, so a shift commutes with it) and stored back as signed endpoints.
        void EncodeSignedChannelBlock(uint8_t* destination, const int8_t* values, int stride)
        {
            uint8_t shifted[16];
            for (int i = 0; i < 16; ++i)
                shifted[i] = uint8_t(std::max(int(values[i * stride]), -127) + 128);
            EncodeAlphaBlock(destination, shifted, 1);
            destination[0] = uint8_t(destination[0] - 128);
            destination[1] = uint8_t(destination[1] - 128);
        }
    }

    void InitEncoderTables() { Tables(); }

    void ReadBlockRGBA(const uint8_t* rgba, int x, int y, int width, int height, uint8_t block[64])
    {
        BlockTiles::GatherTile(rgba, x, y, width, height, 4, block);
    }

    void EncodeColorBlock(uint8_t* destination, const uint8_t* block, int mode)
    {
        uint16_t colour0 = 0, colour1 = 0;
        uint32_t indices = 0;
        if (IsSingleColour(block))
        {
            SingleColourEndpoints(block[0], block[1], block[2], colour0, colour1);
            WriteColourBlock(destination, colour0, colour1, 0xAAAAAAAA);
            return;
        }

        const bool diffuse = (mode & ENCODE_DITHER) != 0;
        uint8_t diffused[64];
        const uint8_t* fitted = block;
        if (diffuse)
        {
            ErrorDiffuseBlock(diffused, block);
            fitted = diffused;
        }

        FindPrincipalEndpoints(fitted, colour0, colour1);
        if (colour0 != colour1)
            indices = AssignColorIndices(block, colour0, colour1, diffuse);

        const int passes = (mode & ENCODE_REFINE_TWICE) ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass)
        {
            const uint32_t previous = indices;
            if (!FitEndpointsLeastSquares(fitted, colour0, colour1, indices))
                break;
            if (colour0 == colour1)
            {
                indices = 0;
                break;
            }
            indices = AssignColorIndices(block, colour0, colour1, diffuse);
            if (indices == previous)
                break;
        }
        WriteColourBlock(destination, colour0, colour1, indices);
    }

    void EncodeAlphaBlock(uint8_t* destination, const uint8_t* values, int stride)
    {
        int low = values[0], high = values[0];
        for (int i = 1; i < 16; ++i)
        {
            low = std::min(low, int(values[i * stride]));
            high = std::max(high, int(values[i * stride]));
        }
        destination[0] = uint8_t(high);
        destination[1] = uint8_t(low);

        // Rounds 7 * (v - low) / (high - low) to the nearest step, then maps steps 0...7 (low to high) onto the
        // block's indices (1 is low, 0 is high, 7...2 in between).
        const int distance = high - low;
        const int bias = (distance < 8 ? distance - 1 : distance / 2 + 2) - 7 * low;
        uint64_t indices = 0;
        for (int i = 15; i >= 0; --i)
        {
            int a = 7 * values[i * stride] + bias;
            int step = 0;
            if (a >= 4 * distance)
            {
                step += 4;
                a -= 4 * distance;
            }
            if (a >= 2 * distance)
            {
                step += 2;
                a -= 2 * distance;
            }
            if (a >= distance)
                step += 1;
            int index = (8 - step) & 7;
            if (index < 2)
                index ^= 1;
            indices = (indices << 3) | uint64_t(index);
        }
        for (int i = 0; i < 6; ++i)
            destination[2 + i] = uint8_t(indices >> (8 * i));
    }

    void EncodeBC1OrBC3Block(uint8_t* destination, const uint8_t* rgba, bool alpha, int mode)
    {
        if (!alpha)
        {
            EncodeColorBlock(destination, rgba, mode);
            return;
        }
        uint8_t opaque[64];
        EncodeAlphaBlock(destination, rgba + 3, 4);
        MakeOpaque(rgba, opaque);
        EncodeColorBlock(destination + 8, opaque, mode);
    }

    void EncodeBC4Block(uint8_t* destination, const uint8_t* values) { EncodeAlphaBlock(destination, values, 1); }

    void EncodeBC5Block(uint8_t* destination, const uint8_t* rgba)
    {
        EncodeAlphaBlock(destination, rgba, 4);
        EncodeAlphaBlock(destination + 8, rgba + 1, 4);
    }

    void EncodeBC1Image(uint8_t* blocks, const uint8_t* rgba, int width, int height)
    {
        BlockTiles::EncodeImage(blocks, 8, rgba, 4, width, height,
                                [](uint8_t* destination, const uint8_t* tile)
                                { EncodeColorBlock(destination, tile, ENCODE_DEFAULT_MODE); });
    }

    void EncodeBC3Image(uint8_t* blocks, const uint8_t* rgba, int width, int height)
    {
        BlockTiles::EncodeImage(blocks, 16, rgba, 4, width, height,
                                [](uint8_t* destination, const uint8_t* tile)
                                { EncodeBC1OrBC3Block(destination, tile, true, ENCODE_DEFAULT_MODE); });
    }

    void EncodeBC4Image(uint8_t* blocks, const uint8_t* values, int width, int height)
    {
        BlockTiles::EncodeImage(blocks, 8, values, 1, width, height, EncodeBC4Block);
    }

    void EncodeBC5Image(uint8_t* blocks, const uint8_t* rgba, int width, int height)
    {
        BlockTiles::EncodeImage(blocks, 16, rgba, 4, width, height, EncodeBC5Block);
    }

    void EncodeBC4SignedImage(uint8_t* blocks, const int8_t* values, int width, int height)
    {
        BlockTiles::EncodeImage(blocks, 8, reinterpret_cast<const uint8_t*>(values), 1, width, height,
                                [](uint8_t* destination, const uint8_t* tile)
                                { EncodeSignedChannelBlock(destination, reinterpret_cast<const int8_t*>(tile), 1); });
    }

    void EncodeBC5SignedImage(uint8_t* blocks, const int8_t* rgba, int width, int height)
    {
        BlockTiles::EncodeImage(blocks, 16, reinterpret_cast<const uint8_t*>(rgba), 4, width, height,
                                [](uint8_t* destination, const uint8_t* tile)
                                {
                                    const auto* texels = reinterpret_cast<const int8_t*>(tile);
                                    EncodeSignedChannelBlock(destination, texels, 4);
                                    EncodeSignedChannelBlock(destination + 8, texels + 1, 4);
                                });
    }
}
