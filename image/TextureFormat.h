#pragma once

#include <cstdint>

namespace sol
{
    class state;
}

namespace Vornek
{
    // Pixel formats of pixmaps and textures. The values are Vulkan's VkFormat numbers, so a format goes to the
    // device unchanged; any other VkFormat number may be stored too. Two engine placeholders are negative: the
    // device substitutes its depth format for TEXTURE_DEPTH, and a colour format of its own for -1001 (and 0).
    enum TextureFormat : int32_t
    {
        TEXTURE_DEPTH = -1002,
        TEXTURE_RED = 9,
        TEXTURE_RGB = 23,
        TEXTURE_RGB8 = 23,
        TEXTURE_BGR = 30,
        TEXTURE_BGR8 = 30,
        TEXTURE_RGBA = 37,
        TEXTURE_RGBA8 = 37,
        TEXTURE_BGRA = 44,
        TEXTURE_BGRA8 = 44,
        TEXTURE_R16 = 76, // a half float (R16_SFLOAT), not R16_UNORM
        TEXTURE_RGBA16 = 97,
        TEXTURE_BC1 = 131,
        TEXTURE_DXT1 = 131,
        TEXTURE_BC3 = 137,
        TEXTURE_DXT5 = 137,
        TEXTURE_BC5 = 141,
        TEXTURE_BC7 = 145,
    };

    // Byte size of `depth` images of width x height. Block formats count any side below 4 as one block. Raises
    // "Unknown texture format" for a format whose size the engine does not know.
    uint64_t GetTextureDataSize(uint64_t width, uint64_t height, uint64_t depth, TextureFormat format);
    // Bytes per pixel of a plain format, per 4x4 block of a block format; 0 for an unknown format.
    int GetFormatBytes(TextureFormat format);
    // The coarse size the texture side files and the render side use: 1, 2, 3, 8 or 16 for the formats that have
    // them, 4 for every other value (also where the exact size differs, as for 70 and 84).
    int GetBytesPerBlock(TextureFormat format);
    // 4 for the block-compressed formats (131 to 146), else 1.
    int GetBlockSize(TextureFormat format);
    bool IsBlockFormat(TextureFormat format);

    // The format families of the pixel operations.
    enum class PixelGroup
    {
        Bytes,        // 8 bits per channel, read and written as 0..1 (UNORM, UINT and SRGB, taken as stored)
        Unorm16,
        Snorm16,
        Uint16,
        Half,
        Uint32,
        Sint32,
        Float32,
        Other, // not readable or writable channel by channel
    };
    PixelGroup GetPixelGroup(TextureFormat format);
    // Channels stored per pixel by a format of one of the channel groups (1 to 4); 0 for Other.
    int GetChannelCount(TextureFormat format);
    // The 8-bit formats whose channels hold signed bytes (SNORM and SINT).
    bool IsSignedByteFormat(TextureFormat format);

    // Publishes the TEXTURE_ and VK_FORMAT_ constants.
    void BindTextureFormats(sol::state* lua);
}
