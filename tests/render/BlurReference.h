#pragma once

// The host's blurred chain of a refracting camera's scene: level L is the 3 x 3 box blur (edges clamped) of the box
// down-sample of level L - 1, where each down-sampled texel is the mean of the texels of the level above that fall
// to it when texel u goes to min(u / 2, side - 1). Both halves of the blur are rounded to the stored precision
// (16-bit floats) as the GPU stores them between its two passes. Also bilinear reads of a level, edges clamped.

#include <Imath/half.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace Vornek::Testing
{
    using Texel = std::array<float, 4>;

    struct BlurLevel
    {
        int width = 0, height = 0;
        std::vector<Texel> texels;

        const Texel& At(int x, int y) const
        {
            x = std::clamp(x, 0, width - 1);
            y = std::clamp(y, 0, height - 1);
            return texels[size_t(y) * size_t(width) + size_t(x)];
        }
    };

    inline float StoredAsHalf(float value) { return float(Imath::half(value)); }

    inline BlurLevel DownSampledLevel(const BlurLevel& above)
    {
        BlurLevel level{std::max(1, above.width / 2), std::max(1, above.height / 2), {}};
        level.texels.assign(size_t(level.width) * size_t(level.height), Texel{});
        std::vector<int> counts(level.texels.size(), 0);
        for (int v = 0; v < above.height; ++v)
            for (int u = 0; u < above.width; ++u)
            {
                const size_t index = size_t(std::min(v / 2, level.height - 1)) * size_t(level.width) +
                                     size_t(std::min(u / 2, level.width - 1));
                for (size_t c = 0; c < 4; ++c)
                    level.texels[index][c] += above.At(u, v)[c];
                ++counts[index];
            }
        for (size_t n = 0; n < level.texels.size(); ++n)
            for (float& value : level.texels[n])
                value /= float(counts[n]);
        return level;
    }

    // Three texels along one direction (dx, dy), the ends clamped, averaged and stored.
    inline BlurLevel ThreeTapBlur(const BlurLevel& level, int dx, int dy)
    {
        BlurLevel blurred = level;
        for (int y = 0; y < level.height; ++y)
            for (int x = 0; x < level.width; ++x)
                for (size_t c = 0; c < 4; ++c)
                {
                    const float sum = level.At(x - dx, y - dy)[c] + level.At(x, y)[c] + level.At(x + dx, y + dy)[c];
                    blurred.texels[size_t(y) * size_t(level.width) + size_t(x)][c] = StoredAsHalf(sum / 3.0f);
                }
        return blurred;
    }

    // Levels 0 (the scene as given) to the last (one texel).
    inline std::vector<BlurLevel> ExpectedBlurChain(const BlurLevel& scene)
    {
        std::vector<BlurLevel> chain{scene};
        while (chain.back().width > 1 || chain.back().height > 1)
            chain.push_back(ThreeTapBlur(ThreeTapBlur(DownSampledLevel(chain.back()), 1, 0), 0, 1));
        return chain;
    }

    // What a linear sampler with clamped edges reads of the level at normalised coordinates (s, t).
    inline Texel Bilinear(const BlurLevel& level, float s, float t)
    {
        const float u = s * float(level.width) - 0.5f, v = t * float(level.height) - 0.5f;
        const int x = int(std::floor(u)), y = int(std::floor(v));
        const float fx = u - float(x), fy = v - float(y);
        Texel result{};
        for (size_t c = 0; c < 4; ++c)
        {
            const float top = level.At(x, y)[c] * (1 - fx) + level.At(x + 1, y)[c] * fx;
            const float bottom = level.At(x, y + 1)[c] * (1 - fx) + level.At(x + 1, y + 1)[c] * fx;
            result[c] = top * (1 - fy) + bottom * fy;
        }
        return result;
    }
}
