#pragma once

// Golden pictures of reference scenes: a capture is compared with the PNG of its name in the source tree's golden
// folder, which VORNEK_WRITE_GOLDEN=1 in the environment writes anew instead.

#include "platform/FileIcon.h"
#include "platform/PngFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace Vornek::Testing
{
    // The largest difference of a colour channel between the picture (straight RGBA rows) and its golden PNG; -1
    // when the golden cannot be read or has another size. Alpha is not compared: goldens are opaque.
    inline int CompareWithGolden(const std::string& folder, const std::string& name, int width, int height,
                                 const std::vector<uint8_t>& rgba)
    {
        const std::string path = folder + "/" + name + ".png";
        const char* write = std::getenv("VORNEK_WRITE_GOLDEN");
        if (write && std::string(write) == "1" && !Platform::SaveOpaquePng(path, width, height, rgba))
            return -1;
        int goldenwidth = 0, goldenheight = 0;
        std::vector<uint8_t> golden;
        if (!Platform::LoadIconImage(path, std::max(width, height), goldenwidth, goldenheight, golden) || goldenwidth != width ||
            goldenheight != height || golden.size() != rgba.size())
            return -1;
        int worst = 0;
        for (size_t n = 0; n < rgba.size(); ++n)
            if (n % 4 != 3)
                worst = std::max(worst, std::abs(int(rgba[n]) - int(golden[n])));
        return worst;
    }
}
