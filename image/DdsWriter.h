#pragma once

#include "image/TextureType.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek
{
    class Pixmap;

    using Mipchain = std::vector<std::shared_ptr<Pixmap>>;

    // Refuses (with its "Error: ..." line) an empty chain, a pixmap without pixels, mixed formats, sides that
    // SAVE_BUILD_MIPMAPS cannot halve, and a layer count that does not suit the type.
    bool CheckMipchain(TextureType type, const Mipchain& mipchain, int layers, int flags);

    // The DDS file of a texture made of pixmaps of one format: a 2D image with its levels (level 0, 1, ...), the
    // six faces of a cube map (face 0 with its levels, then face 1, ...) or the slices of a volume (the slices of
    // level 0, then of level 1, ...). `layers` is 1, 6 or the depth. With SAVE_BUILD_MIPMAPS the levels are built
    // from level 0 (block formats are decompressed, resized and compressed again, down to the last level of at
    // least one whole block). Every refusal prints one "Error: ..." line and gives false, leaving `file` empty.
    bool BuildDdsFile(TextureType type, const Mipchain& mipchain, int layers, int flags, std::vector<uint8_t>& file);
}
