#pragma once

// The host's depth pyramid: the farthest (first) and nearest (second) depth of every texel of one level, found by
// assigning each depth texel (u, v) to texel (min(u >> level, width - 1), min(v >> level, height - 1)) of a level
// of that size.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Vornek::Testing
{
    inline std::vector<float> ExpectedPyramidLevel(const std::vector<float>& depth, int width, int height, int level)
    {
        const int levelwidth = std::max(1, width >> level), levelheight = std::max(1, height >> level);
        std::vector<float> range(size_t(levelwidth) * size_t(levelheight) * 2);
        for (size_t n = 0; n < range.size(); n += 2)
        {
            range[n] = -1.0f;
            range[n + 1] = 2.0f;
        }
        for (int v = 0; v < height; ++v)
            for (int u = 0; u < width; ++u)
            {
                const int x = std::min(u >> level, levelwidth - 1), y = std::min(v >> level, levelheight - 1);
                const float value = depth[size_t(v) * size_t(width) + size_t(u)];
                float* texel = &range[(size_t(y) * size_t(levelwidth) + size_t(x)) * 2];
                texel[0] = std::max(texel[0], value);
                texel[1] = std::min(texel[1], value);
            }
        return range;
    }

    inline std::vector<float> Floats(const std::vector<uint8_t>& bytes)
    {
        std::vector<float> values(bytes.size() / 4);
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
        return values;
    }
}
