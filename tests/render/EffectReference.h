#pragma once

// The shipped post effects computed on the host, for checking what the GPU made of them: images of four floats a
// texel, the blur's two directions, the grade, and the largest difference from GPU bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Vornek::Testing
{
    // An image of four floats a texel, clamped reads at the edges.
    struct Image
    {
        int width = 0, height = 0;
        std::vector<float> values;
        float& At(int x, int y, int c) { return values[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)]; }
        float Clamped(int x, int y, int c)
        {
            return At(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1), c);
        }
    };

    inline Image FromBytes(const std::vector<uint8_t>& bytes, int width, int height)
    {
        Image image{width, height, std::vector<float>(bytes.size())};
        for (size_t n = 0; n < bytes.size(); ++n)
            image.values[n] = float(bytes[n]) / 255.0f;
        return image;
    }

    inline Image Blur(Image source, int dx, int dy)
    {
        const float weights[5] = {0.2041637f, 0.1801738f, 0.1238315f, 0.0662822f, 0.0276306f};
        Image out = source;
        for (int y = 0; y < source.height; ++y)
            for (int x = 0; x < source.width; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    float sum = source.Clamped(x, y, c) * weights[0];
                    for (int n = 1; n < 5; ++n)
                        sum += (source.Clamped(x + dx * n, y + dy * n, c) + source.Clamped(x - dx * n, y - dy * n, c)) *
                               weights[n];
                    out.At(x, y, c) = sum;
                }
        return out;
    }

    inline Image Grade(Image source)
    {
        Image out = source;
        const float tint[3] = {1.05f, 1.0f, 0.9f};
        for (int y = 0; y < source.height; ++y)
            for (int x = 0; x < source.width; ++x)
            {
                float graded[3];
                for (int c = 0; c < 3; ++c)
                    graded[c] = (source.At(x, y, c) - 0.5f) * 1.25f + 0.5f;
                const float luma = graded[0] * 0.2126f + graded[1] * 0.7152f + graded[2] * 0.0722f;
                for (int c = 0; c < 3; ++c)
                    out.At(x, y, c) = std::clamp((luma + (graded[c] - luma) * 0.6f) * tint[c], 0.0f, 1.0f);
            }
        return out;
    }

    // In 255ths, over every component of two images of one size.
    inline int WorstDifference(const Image& result, const Image& expected)
    {
        float worst = 0.0f;
        for (size_t n = 0; n < result.values.size() && n < expected.values.size(); ++n)
            worst = std::max(worst, std::abs(result.values[n] - std::clamp(expected.values[n], 0.0f, 1.0f)));
        return int(std::ceil(worst * 255.0f - 0.5f));
    }

    inline int WorstDifference(const std::vector<uint8_t>& bytes, Image& expected)
    {
        int worst = 0;
        for (size_t n = 0; n < bytes.size(); ++n)
        {
            const int wanted = int(std::lround(std::clamp(expected.values[n], 0.0f, 1.0f) * 255.0f));
            worst = std::max(worst, std::abs(int(bytes[n]) - wanted));
        }
        return worst;
    }

}
