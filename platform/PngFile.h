#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vornek::Platform
{
    // Writes rows of straight RGBA bytes as an opaque PNG file (alpha is not kept); false when the file cannot be
    // written. PNG files are read back with LoadIconImage.
    bool SaveOpaquePng(const std::string& file, int width, int height, const std::vector<uint8_t>& rgba);
}
