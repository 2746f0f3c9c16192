#pragma once

#include "image/TextureType.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Pixmap;
    class Stream;
    class WString;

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

    // Saves a texture: a path ending in ".dds" (any case) gets the DDS file; other extensions go to the plug-ins
    // that save textures, in the engine's order. The file is made in memory and written whole through a temporary
    // file, so a failed save leaves no file behind (and an old file as it was). Prints
    // "Saving texture "<path>"" first and "Error: Failed to save texture "<path>"." on failure, unless
    // SAVE_QUIET; the path is shown relative to the current folder.
    bool SaveTexture(const WString& path, TextureType type, const Mipchain& mipchain, int layers = 1, int flags = 0);
    // The same into a stream, at its position; the route is chosen by the extension of the stream's path.
    bool SaveTexture(const std::shared_ptr<Stream>& stream, TextureType type, const Mipchain& mipchain,
                     int layers = 1, int flags = 0);

    // Publishes "SaveTexture" (path, type, pixmaps [, layers [, flags]]), TEXTURE_2D, TEXTURE_3D, TEXTURE_CUBE,
    // SAVE_QUIET and SAVE_BUILD_MIPMAPS.
    void BindSaveTexture(sol::state* lua);
}
