#pragma once

// Golden pictures of reference scenes: a capture is compared with the PNG of its name in the source tree's golden
// folder, which VORNEK_WRITE_GOLDEN=1 in the environment writes anew instead.

#include "platform/NativeImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace Vornek::Testing
{
    // The largest difference of a colour channel between the picture (straight RGBA rows) and its golden PNG; -1
    // when the golden cannot be read or has another size. Alpha is not compared: goldens are opaque.
    inline int CompareWithGolden(const std::string& folder, const std::string& name, int width, int height,
                                 const std::vector<uint8_t>& rgba)
    {
        if (width < 1 || height < 1 || rgba.size() != size_t(width) * size_t(height) * 4)
            return -1;
        const std::string path = folder + "/" + name + ".png";
        if (const char* write = std::getenv("VORNEK_WRITE_GOLDEN"); write && std::string(write) == "1")
        {
            std::vector<uint32_t> argb(size_t(width) * size_t(height));
            for (size_t n = 0; n < argb.size(); ++n)
                argb[n] = 0xFF000000u | uint32_t(rgba[n * 4]) << 16 | uint32_t(rgba[n * 4 + 1]) << 8 | rgba[n * 4 + 2];
            std::filesystem::create_directories(folder);
            const auto image = Platform::NativeImage::FromArgb(width, height, argb.data());
            if (!image || !image->SavePng(path))
                return -1;
        }
        const auto golden = Platform::NativeImage::FromPng(path);
        if (!golden || golden->Width() != width || golden->Height() != height)
            return -1;
        int worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const uint32_t kept = golden->PremultipliedPixel(x, y);
                const uint8_t* drawn = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
                for (int channel = 0; channel < 3; ++channel)
                {
                    const int stored = int((kept >> (16 - 8 * channel)) & 0xFF);
                    worst = std::max(worst, std::abs(int(drawn[channel]) - stored));
                }
            }
        return worst;
    }
}
