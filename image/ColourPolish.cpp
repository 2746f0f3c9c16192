// The optional polish of the BC1/BC3 colour fit (ENCODE_POLISH): a short search around the fit for the quantised
// endpoints of least error.
//
// The fit rounds its least-squares endpoints channel by channel, which ignores how the truncated mixes and
// the index choice respond; on noisy, photographic blocks that costs about half a decibel. The polish keeps
// the fit's rules (the index choice is always AssignColorIndices) and only accepts endpoints whose block
// error is strictly lower, so it never makes a block worse.
#include "image/ColourBlockFit.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace Vornek::ColourBlocks
{
    namespace
    {
        // Blocks whose squared error is already at most this (2 per channel and texel on average) are left alone.
        constexpr int kPolishErrorFloor = 96;
        // At most this many re-roundings for the current indices before each step search, and at most this many
        // rounds of re-rounding and stepping.
        constexpr int kMaxRoundings = 3;
        constexpr int kPolishCycles = 2;

        // The block's texels in single precision for the error measure: every product and sum it forms is an
        // integer below 2^24, so the float arithmetic is exact and vectorises without 32-bit integer multiplies.
        struct TexelFloats
        {
            alignas(16) float r[16];
            alignas(16) float g[16];
            alignas(16) float b[16];
        };

        void LoadFloats(const ColourChannels& texels, TexelFloats& floats)
        {
            for (int i = 0; i < 16; ++i)
            {
                floats.r[i] = texels.r[i];
                floats.g[i] = texels.g[i];
                floats.b[i] = texels.b[i];
            }
        }

        // One channel of the four palette colours in their order along the axis (1, 3, 2, 0): colour 1 and the steps
        // to the next colour, taken at the thresholds `low`, `middle` and `high` of AssignColorIndices.
        struct ChannelSteps
        {
            float base, low, middle, high;

            ChannelSteps(int p0, int p1, int p2, int p3)
                : base(float(p1)), low(float(p3 - p1)), middle(float(p2 - p3)), high(float(p0 - p2))
            {
            }

            float Colour(bool aboveLow, bool aboveMiddle, bool aboveHigh) const
            {
                return base + (aboveLow ? low : 0.0f) + (aboveMiddle ? middle : 0.0f) + (aboveHigh ? high : 0.0f);
            }
        };

        // Squared error of the block decoded from two colours with the indices AssignColorIndices picks for them
        // (equal colours: index 0, colour 0, everywhere).
        int BlockError(const TexelFloats& texels, uint16_t colour0, uint16_t colour1)
        {
            Rgb palette[4];
            BuildEncoderPalette(colour0, colour1, palette);
            const PaletteAxis axis(palette);
            const float low = float(axis.low), middle = float(axis.middle), high = float(axis.high);

            // Each colour of the truncated mixes lies between its neighbours along the axis (colour 2 - colour 1 is
            // d_c * floor(2 d_c / 3) summed over the channels, never negative; likewise colour 0 - colour 3), so
            // low <= middle <= high and each threshold passed is one more step along the palette.
            const ChannelSteps stepsR(palette[0].r, palette[1].r, palette[2].r, palette[3].r);
            const ChannelSteps stepsG(palette[0].g, palette[1].g, palette[2].g, palette[3].g);
            const ChannelSteps stepsB(palette[0].b, palette[1].b, palette[2].b, palette[3].b);
            const float axisR = float(axis.dr), axisG = float(axis.dg), axisB = float(axis.db);
            alignas(16) float errors[16];
            for (int i = 0; i < 16; ++i)
            {
                const float t = texels.r[i] * axisR + texels.g[i] * axisG + texels.b[i] * axisB;
                const bool aboveLow = t >= low, aboveMiddle = t >= middle, aboveHigh = t >= high;
                const float er = texels.r[i] - stepsR.Colour(aboveLow, aboveMiddle, aboveHigh);
                const float eg = texels.g[i] - stepsG.Colour(aboveLow, aboveMiddle, aboveHigh);
                const float eb = texels.b[i] - stepsB.Colour(aboveLow, aboveMiddle, aboveHigh);
                errors[i] = er * er + eg * eg + eb * eb;
            }
            float lanes[4] = {0, 0, 0, 0};
            for (int i = 0; i < 16; i += 4)
            {
                for (int lane = 0; lane < 4; ++lane)
                    lanes[lane] += errors[i + lane];
            }
            return int((lanes[0] + lanes[1]) + (lanes[2] + lanes[3]));
        }

        uint32_t ChooseIndices(const ColourChannels& texels, uint16_t colour0, uint16_t colour1)
        {
            return colour0 == colour1 ? 0 : AssignColorIndices(texels, colour0, colour1, false);
        }

        // Floor of numerator / denominator for a positive denominator.
        int64_t FloorDivide(int64_t numerator, int64_t denominator)
        {
            const int64_t quotient = numerator / denominator;
            return quotient - (numerator % denominator < 0 ? 1 : 0);
        }

        // One channel of both endpoints for fixed indices: the unrounded least-squares fields, as numerators over
        // a common positive denominator, and the pair of neighbouring quantised fields with the least error.
        struct ChannelFit
        {
            int64_t numerator[2];
            int64_t denominator;
            int field[2];
        };

        // The fits of the three channels for the given indices (not all equal).
        void FitChannels(const ColourChannels& texels, uint32_t indices, ChannelFit fits[3])
        {
            int count[4] = {};
            int sums[3][4] = {};
            const int16_t* channels[3] = {texels.r, texels.g, texels.b};
            for (int i = 0; i < 16; ++i)
            {
                const int k = int(indices >> (2 * i)) & 3;
                ++count[k];
                for (int c = 0; c < 3; ++c)
                    sums[c][k] += channels[c][i];
            }
            int xx = 0, yy = 0, xy = 0;
            for (int k = 0; k < 4; ++k)
            {
                const int w = kColour0Weight[k];
                xx += count[k] * w * w;
                yy += count[k] * (3 - w) * (3 - w);
                xy += count[k] * w * (3 - w);
            }

            const EncoderTables& t = Tables();
            for (int c = 0; c < 3; ++c)
            {
                const int limit = kFieldLimits[c];
                const uint8_t* expand = c == 1 ? t.expand6 : t.expand5;
                int a1 = 0, a2 = 0;
                for (int k = 0; k < 4; ++k)
                {
                    a1 += kColour0Weight[k] * sums[c][k];
                    a2 += (3 - kColour0Weight[k]) * sums[c][k];
                }
                ChannelFit& fit = fits[c];
                fit.denominator = int64_t(255) * (xx * yy - xy * xy);
                fit.numerator[0] = int64_t(3 * limit) * (int64_t(a1) * yy - int64_t(a2) * xy);
                fit.numerator[1] = int64_t(3 * limit) * (int64_t(a2) * xx - int64_t(a1) * xy);

                // The channel's error for fixed indices is the sum over indices of count * p^2 - 2 * p * sum, plus
                // a constant; try the fields on either side of each unrounded value.
                int first[2];
                for (int e = 0; e < 2; ++e)
                    first[e] = int(std::clamp<int64_t>(FloorDivide(fit.numerator[e], fit.denominator), 0, limit - 1));
                int best = INT32_MAX;
                for (int f0 = first[0]; f0 <= first[0] + 1; ++f0)
                {
                    for (int f1 = first[1]; f1 <= first[1] + 1; ++f1)
                    {
                        const int p0 = expand[f0], p1 = expand[f1];
                        const int palette[4] = {p0, p1, MixTwoThirds(p0, p1), MixTwoThirds(p1, p0)};
                        int error = 0;
                        for (int k = 0; k < 4; ++k)
                            error += palette[k] * (count[k] * palette[k] - 2 * sums[c][k]);
                        if (error < best)
                        {
                            best = error;
                            fit.field[0] = f0;
                            fit.field[1] = f1;
                        }
                    }
                }
            }
        }

        // The lowest-error endpoints found so far, with their indices once known.
        struct PolishedFit
        {
            uint16_t colour[2];
            int error;
            uint32_t indices;
            bool indicesKnown;

            PolishedFit(const TexelFloats& floats, const ColourFit& fit)
                : colour{fit.colour0, fit.colour1}, error(BlockError(floats, fit.colour0, fit.colour1)),
                  indices(fit.indices), indicesKnown(true)
            {
            }

            // Takes the colours when they lower the error; `knownIndices` are theirs when the caller has them.
            bool TryColours(const TexelFloats& floats, uint16_t colour0, uint16_t colour1,
                            const uint32_t* knownIndices = nullptr)
            {
                const int candidate = BlockError(floats, colour0, colour1);
                if (candidate >= error)
                    return false;
                colour[0] = colour0;
                colour[1] = colour1;
                error = candidate;
                indicesKnown = knownIndices != nullptr;
                if (indicesKnown)
                    indices = *knownIndices;
                return true;
            }

            uint32_t Indices(const ColourChannels& texels)
            {
                if (!indicesKnown)
                {
                    indices = ChooseIndices(texels, colour[0], colour[1]);
                    indicesKnown = true;
                }
                return indices;
            }
        };

        // Re-rounds the endpoints for the indices of the current colours while that lowers the error; leaves the
        // channel fits of the last indices tried in `fits`. Returns false when the indices are all equal.
        bool ReroundEndpoints(const ColourChannels& texels, const TexelFloats& floats, PolishedFit& fit,
                              ChannelFit fits[3])
        {
            for (int round = 0; round < kMaxRoundings; ++round)
            {
                const uint32_t indices = fit.Indices(texels);
                if ((indices ^ (indices << 2)) < 4)
                    return round > 0;
                FitChannels(texels, indices, fits);
                int fields0[3], fields1[3];
                for (int c = 0; c < 3; ++c)
                {
                    fields0[c] = fits[c].field[0];
                    fields1[c] = fits[c].field[1];
                }
                if (!fit.TryColours(floats, PackFields(fields0), PackFields(fields1)))
                    break;
            }
            return true;
        }

        // Steps each field of either colour by one level towards its unrounded least-squares value, keeping every
        // step that lowers the error.
        void StepTowardsFit(const TexelFloats& floats, const ChannelFit fits[3], PolishedFit& fit)
        {
            for (int end = 0; end < 2; ++end)
            {
                for (int c = 0; c < 3; ++c)
                {
                    int fields[2][3];
                    UnpackFields(fit.colour[0], fields[0]);
                    UnpackFields(fit.colour[1], fields[1]);
                    const int64_t rounded = int64_t(fields[end][c]) * fits[c].denominator;
                    const int step = fits[c].numerator[end] > rounded ? 1 : fits[c].numerator[end] < rounded ? -1 : 0;
                    fields[end][c] += step;
                    if (step == 0 || fields[end][c] < 0 || fields[end][c] > kFieldLimits[c])
                        continue;
                    fit.TryColours(floats, PackFields(fields[0]), PackFields(fields[1]));
                }
            }
        }
    }

    ColourFit PolishEndpoints(const ColourChannels& texels, const ColourFit* visited, int visitedCount)
    {
        TexelFloats floats;
        LoadFloats(texels, floats);
        PolishedFit best(floats, visited[0]);
        for (int i = 1; i < visitedCount; ++i)
            best.TryColours(floats, visited[i].colour0, visited[i].colour1, &visited[i].indices);

        if (best.error > kPolishErrorFloor)
        {
            ChannelFit fits[3];
            for (int cycle = 0; cycle < kPolishCycles; ++cycle)
            {
                if (!ReroundEndpoints(texels, floats, best, fits))
                    break;
                const int before = best.error;
                StepTowardsFit(floats, fits, best);
                if (best.error == before)
                    break;
            }
        }
        return {best.colour[0], best.colour[1], best.Indices(texels)};
    }
}
