#pragma once

// Golden pictures of reference scenes: a capture is compared with the PNG of its name in the source tree's golden
// folder, which VORNEK_WRITE_GOLDEN=1 in the environment writes anew instead.

#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "platform/NativeImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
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

    // The same for a capture of a window, whose pixels come as BGRA.
    inline int CompareCaptureWithGolden(const std::string& folder, const std::string& name, const Pixmap& capture)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(capture.pixels->Data());
        std::vector<uint8_t> rgba(bytes, bytes + size_t(capture.size.x) * size_t(capture.size.y) * 4);
        for (size_t n = 0; n < rgba.size(); n += 4)
            std::swap(rgba[n], rgba[n + 2]);
        return CompareWithGolden(folder, name, capture.size.x, capture.size.y, rgba);
    }

    // A window's capture matches the golden picture of that name: no channel more than `tolerance` off.
    inline void ExpectCaptureMatchesGolden(const std::string& folder, const std::string& name, const Pixmap& capture,
                                           int tolerance = 2)
    {
        const int worst = CompareCaptureWithGolden(folder, name, capture);
        EXPECT_GE(worst, 0) << "no golden picture " << name;
        EXPECT_LE(worst, tolerance) << "channels more than " << tolerance << " off the golden picture " << name;
    }
}
