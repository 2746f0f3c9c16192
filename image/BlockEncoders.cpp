// Encoders of BC1, BC3, BC4 and BC5: a single-pass principal-axis colour fit with least-squares refinement, and a
// closed-form index choice for the interpolated 8-bit channels. The fit's optional polish is image/ColourPolish.cpp.
#include "image/BlockEncoders.h"
#include "image/BlockTiles.h"
#include "image/ColourBlockFit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Vornek
{
    using namespace ColourBlocks;

    namespace
    {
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

        uint16_t To565(int r, int g, int b)
        {
            return uint16_t((Quantise(r, 31) << 11) | (Quantise(g, 63) << 5) | Quantise(b, 31));
        }

        bool IsSingleColour(const uint8_t* block)
        {
            uint32_t first;
            std::memcpy(&first, block, 4);
            uint32_t differences = 0;
            for (int i = 1; i < 16; ++i)
            {
                uint32_t texel;
                std::memcpy(&texel, block + 4 * i, 4);
                differences |= texel ^ first;
            }
            return differences == 0;
        }

        void SingleColourEndpoints(int r, int g, int b, uint16_t& colour0, uint16_t& colour1)
        {
            const EncoderTables& t = Tables();
            colour0 = uint16_t((t.match5[r][0] << 11) | (t.match6[g][0] << 5) | t.match5[b][0]);
            colour1 = uint16_t((t.match5[r][1] << 11) | (t.match6[g][1] << 5) | t.match5[b][1]);
        }

        int Sum(const int16_t* values)
        {
            int sum = 0;
            for (int i = 0; i < 16; ++i)
                sum += values[i];
            return sum;
        }

        int Dot(const int16_t* a, const int16_t* b)
        {
            int sum = 0;
            for (int i = 0; i < 16; ++i)
                sum += a[i] * b[i];
            return sum;
        }

        void LoadChannels(const uint8_t* __restrict block, ColourChannels& __restrict texels)
        {
            for (int i = 0; i < 16; ++i)
            {
                texels.r[i] = block[4 * i];
                texels.g[i] = block[4 * i + 1];
                texels.b[i] = block[4 * i + 2];
            }
            texels.sum[0] = Sum(texels.r);
            texels.sum[1] = Sum(texels.g);
            texels.sum[2] = Sum(texels.b);
        }

        // Each texel's position along an axis: r * axisR + g * axisG + b * axisB.
        void Project(const ColourChannels& texels, int axisR, int axisG, int axisB, int32_t projections[16])
        {
            for (int i = 0; i < 16; ++i)
                projections[i] = texels.r[i] * axisR + texels.g[i] * axisG + texels.b[i] * axisB;
        }

        // Visits the 16 texels row by row, left to right, handing each the weighted sum 7 x left + 1 x above-left +
        // 5 x above + 3 x above-right of the errors already recorded (those outside the block count 0), and records
        // the error that `visit(texel, weighted)` returns for it.
        template <class Visit>
        void DiffuseErrors(Visit&& visit)
        {
            int errors[2][6] = {}; // previous and current row, with a zero column on either side
            for (int y = 0; y < 4; ++y)
            {
                const int* above = errors[(y + 1) & 1];
                int* current = errors[y & 1];
                std::fill(current, current + 6, 0);
                for (int x = 0; x < 4; ++x)
                    current[x + 1] = visit(4 * y + x, 7 * current[x] + above[x] + 5 * above[x + 1] + 3 * above[x + 2]);
            }
        }

        // Floyd-Steinberg diffusion of the quantisation error of each colour channel inside the block.
        void ErrorDiffuseBlock(uint8_t* diffused, const uint8_t* block)
        {
            const EncoderTables& t = Tables();
            std::memcpy(diffused, block, 64);
            for (int channel = 0; channel < 3; ++channel)
            {
                const uint8_t* quantise = channel == 1 ? t.quantise6 : t.quantise5;
                DiffuseErrors(
                    [&](int texel, int weighted)
                    {
                        const int index = 4 * texel + channel;
                        const int value = block[index] + (weighted >> 4);
                        diffused[index] = quantise[value + 8];
                        return value - diffused[index];
                    });
            }
        }

        void FindPrincipalEndpoints(const ColourChannels& texels, uint16_t& colour0, uint16_t& colour1)
        {
            const int16_t* channels[3] = {texels.r, texels.g, texels.b};
            alignas(16) int16_t deviations[3][16];
            float axis[3];
            for (int c = 0; c < 3; ++c)
            {
                const int mean = (texels.sum[c] + 8) >> 4;
                int16_t low = 255, high = 0;
                for (int i = 0; i < 16; ++i)
                {
                    low = std::min(low, channels[c][i]);
                    high = std::max(high, channels[c][i]);
                    deviations[c][i] = int16_t(channels[c][i] - mean);
                }
                axis[c] = float(high - low);
            }

            // Covariance matrix (rr, rg, rb, gg, gb, bb) of the deviations from the integer means, scaled by 1/255.
            const int covariance[6] = {
                Dot(deviations[0], deviations[0]), Dot(deviations[0], deviations[1]),
                Dot(deviations[0], deviations[2]), Dot(deviations[1], deviations[1]),
                Dot(deviations[1], deviations[2]), Dot(deviations[2], deviations[2])};
            float cov[6];
            for (int i = 0; i < 6; ++i)
                cov[i] = float(covariance[i]) / 255.0f;

            // Principal axis by power iteration from the extent of the block.
            for (int step = 0; step < 4; ++step)
            {
                const float r = axis[0] * cov[0] + axis[1] * cov[1] + axis[2] * cov[2];
                const float g = axis[0] * cov[1] + axis[1] * cov[3] + axis[2] * cov[4];
                const float b = axis[0] * cov[2] + axis[1] * cov[4] + axis[2] * cov[5];
                axis[0] = r;
                axis[1] = g;
                axis[2] = b;
            }

            double magnitude = std::max({std::fabs(double(axis[0])), std::fabs(double(axis[1])),
                                         std::fabs(double(axis[2]))});
            int direction[3] = {299, 587, 114}; // luma, when the block has no dominant axis
            if (magnitude >= 4.0)
            {
                magnitude = 512.0 / magnitude;
                for (int c = 0; c < 3; ++c)
                    direction[c] = int(axis[c] * magnitude);
            }

            alignas(16) int32_t projections[16];
            Project(texels, direction[0], direction[1], direction[2], projections);
            int highest = 0, lowest = 0;
            for (int i = 1; i < 16; ++i)
            {
                if (projections[i] > projections[highest])
                    highest = i;
                if (projections[i] < projections[lowest])
                    lowest = i;
            }
            colour0 = To565(texels.r[highest], texels.g[highest], texels.b[highest]);
            colour1 = To565(texels.r[lowest], texels.g[lowest], texels.b[lowest]);
        }

        // Palette index for texel value t along the axis: 0 is colour 0, 1 colour 1, 2 and 3 the mixes.
        uint32_t IndexOnAxis(int t, int low, int middle, int high)
        {
            if (t < middle)
                return t < low ? 1 : 3;
            return t < high ? 2 : 0;
        }

        // Refits both colours to the texels for the given indices; returns whether either changed.
        bool FitEndpointsLeastSquares(const ColourChannels& texels, uint16_t& colour0, uint16_t& colour1,
                                      uint32_t indices)
        {
            const uint16_t old0 = colour0;
            const uint16_t old1 = colour1;
            if ((indices ^ (indices << 2)) < 4)
            {
                SingleColourEndpoints((texels.sum[0] + 8) >> 4, (texels.sum[1] + 8) >> 4, (texels.sum[2] + 8) >> 4,
                                      colour0, colour1);
                return colour0 != old0 || colour1 != old1;
            }

            // Weight of colour 0 in thirds per index; the normal equations need the sums of w * w, (3 - w)^2 and
            // w * (3 - w) and of w times each channel.
            alignas(16) int16_t weights[16];
            alignas(16) int16_t others[16];
            for (int i = 0; i < 16; ++i)
            {
                weights[i] = kColour0Weight[(indices >> (2 * i)) & 3];
                others[i] = int16_t(3 - weights[i]);
            }
            const int xx = Dot(weights, weights);
            const int yy = Dot(others, others);
            const int xy = Dot(weights, others);
            const int a1[3] = {Dot(weights, texels.r), Dot(weights, texels.g), Dot(weights, texels.b)};

            const float f = (3.0f * 31.0f / 255.0f) / float(xx * yy - xy * xy);
            const float factors[3] = {f, f * (63.0f / 31.0f), f};
            int fields0[3], fields1[3];
            for (int c = 0; c < 3; ++c)
            {
                const int a2 = 3 * texels.sum[c] - a1[c];
                fields0[c] = std::clamp(int(float(a1[c] * yy - a2 * xy) * factors[c] + 0.5f), 0, kFieldLimits[c]);
                fields1[c] = std::clamp(int(float(a2 * xx - a1[c] * xy) * factors[c] + 0.5f), 0, kFieldLimits[c]);
            }
            colour0 = PackFields(fields0);
            colour1 = PackFields(fields1);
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

    EncoderTables ColourBlocks::BuildEncoderTables()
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

    uint32_t ColourBlocks::AssignColorIndices(const ColourChannels& texels, uint16_t colour0, uint16_t colour1, bool diffuse)
    {
        Rgb palette[4];
        BuildEncoderPalette(colour0, colour1, palette);
        const PaletteAxis axis(palette);
        const int low = axis.low, middle = axis.middle, high = axis.high;
        const int* stops = axis.stops;

        alignas(16) int32_t t[16];
        Project(texels, axis.dr, axis.dg, axis.db, t);
        uint32_t indices = 0;
        if (!diffuse)
        {
            // IndexOnAxis without branches: bit 0 says "below the middle", bit 1 picks 3 or 2 on either side.
            alignas(16) int32_t chosen[16];
            for (int i = 0; i < 16; ++i)
            {
                const int32_t belowMiddle = t[i] < middle;
                const int32_t outer = belowMiddle ? t[i] >= low : t[i] < high;
                chosen[i] = belowMiddle | (outer << 1);
            }
            for (int i = 0; i < 16; ++i)
                indices |= uint32_t(chosen[i]) << (2 * i);
            return indices;
        }

        DiffuseErrors(
            [&](int texel, int weighted)
            {
                const int value = 16 * t[texel] + weighted;
                const uint32_t index = IndexOnAxis(value, 16 * low, 16 * middle, 16 * high);
                indices |= index << (2 * texel);
                return t[texel] - stops[index];
            });
        return indices;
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

        // With dithering the endpoints are fitted to a diffused copy; indices always describe the texels as given.
        ColourChannels texels, diffusedTexels;
        LoadChannels(block, texels);
        const bool diffuse = (mode & ENCODE_DITHER) != 0;
        const bool polish = !diffuse && (mode & ENCODE_POLISH) != 0;
        const ColourChannels* fitted = &texels;
        if (diffuse)
        {
            uint8_t diffused[64];
            ErrorDiffuseBlock(diffused, block);
            LoadChannels(diffused, diffusedTexels);
            fitted = &diffusedTexels;
        }

        FindPrincipalEndpoints(*fitted, colour0, colour1);
        if (colour0 != colour1)
            indices = AssignColorIndices(texels, colour0, colour1, diffuse);

        // The endpoints the fit passes through, where the polish starts from.
        ColourFit visited[3];
        int visitedCount = 0;
        visited[visitedCount++] = {colour0, colour1, indices};

        const int passes = (mode & ENCODE_REFINE_TWICE) ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass)
        {
            const uint32_t previous = indices;
            if (!FitEndpointsLeastSquares(*fitted, colour0, colour1, indices))
                break;
            indices = colour0 == colour1 ? 0 : AssignColorIndices(texels, colour0, colour1, diffuse);
            visited[visitedCount++] = {colour0, colour1, indices};
            if (colour0 == colour1 || indices == previous)
                break;
        }

        // A block that the fit splits between the two endpoints alone has no mixes to trade against them.
        if (polish && !UsesOnlyEndpoints(indices))
        {
            const ColourFit polished = PolishEndpoints(texels, visited, visitedCount);
            colour0 = polished.colour0;
            colour1 = polished.colour1;
            indices = polished.indices;
        }
        WriteColourBlock(destination, colour0, colour1, indices);
    }

    void EncodeAlphaBlock(uint8_t* destination, const uint8_t* values, int stride)
    {
        // The strides in use are 4 (a channel of RGBA texels) and 1; with the stride a constant the gather
        // compiles to vector shuffles.
        alignas(16) uint8_t bytes[16];
        if (stride == 4)
        {
            for (int i = 0; i < 16; ++i)
                bytes[i] = values[4 * i];
        }
        else
        {
            for (int i = 0; i < 16; ++i)
                bytes[i] = values[i * stride];
        }
        uint8_t lowByte = 255, highByte = 0;
        for (int i = 0; i < 16; ++i)
        {
            lowByte = std::min(lowByte, bytes[i]);
            highByte = std::max(highByte, bytes[i]);
        }
        destination[0] = highByte;
        destination[1] = lowByte;
        if (highByte == lowByte)
        {
            // Index 1 everywhere, what the steps below give too (common: opaque or fully transparent blocks).
            static constexpr uint8_t kAllOnes[6] = {0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
            std::memcpy(destination + 2, kAllOnes, 6);
            return;
        }

        const int16_t low = lowByte, high = highByte;
        alignas(16) int16_t v[16];
        for (int i = 0; i < 16; ++i)
            v[i] = bytes[i];

        // The step of each value from low to high, 7 * (v - low) / (high - low) rounded to nearest: the number of
        // multiples of the distance that 7 * v + bias reaches (it stays below 8 of them). Steps 0...7 then map onto
        // the block's indices: 1 is low, 0 is high, 7...2 lie in between.
        const int16_t distance = int16_t(high - low);
        const int16_t bias = int16_t((distance < 8 ? distance - 1 : distance / 2 + 2) - 7 * low);
        alignas(16) int16_t indices[16];
        for (int i = 0; i < 16; ++i)
        {
            const int16_t a = int16_t(7 * v[i] + bias);
            int16_t step = 0;
            for (int16_t m = 1; m < 8; ++m)
                step = int16_t(step + (a >= m * distance));
            const int16_t index = int16_t((8 - step) & 7);
            indices[i] = int16_t(index ^ (index < 2));
        }
        uint64_t packed = 0;
        for (int i = 15; i >= 0; --i)
            packed = (packed << 3) | uint64_t(indices[i]);
        for (int i = 0; i < 6; ++i)
            destination[2 + i] = uint8_t(packed >> (8 * i));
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

    void EncodeBC1Image(uint8_t* blocks, const uint8_t* rgba, int width, int height, int mode)
    {
        BlockTiles::EncodeImage(blocks, 8, rgba, 4, width, height,
                                [mode](uint8_t* destination, const uint8_t* tile)
                                { EncodeColorBlock(destination, tile, mode); });
    }

    void EncodeBC3Image(uint8_t* blocks, const uint8_t* rgba, int width, int height, int mode)
    {
        BlockTiles::EncodeImage(blocks, 16, rgba, 4, width, height,
                                [mode](uint8_t* destination, const uint8_t* tile)
                                { EncodeBC1OrBC3Block(destination, tile, true, mode); });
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
