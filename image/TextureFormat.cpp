/*
 * Answers questions about pixel formats from fixed tables keyed by format number, and publishes
 * the format names to Lua. The functions build on each other: GetTextureDataSize multiplies the
 * byte count from GetFormatBytes, and GetChannelCount divides that same count by the component
 * width that GetPixelGroup implies. A format added to one table therefore usually needs an entry
 * in the others. Nothing here keeps state between calls.
 */
#include "image/TextureFormat.h"

#include "core/Print.h"
#include "scripting/sol/sol.h"

#include <algorithm>

namespace Vornek
{
    // Bytes of one pixel, or of one 4 by 4 block for the block formats 131 to 146. An unknown
    // format gives 0, which GetTextureDataSize turns into an error.
    int GetFormatBytes(TextureFormat format)
    {
        switch (int(format))
        {
        case 9: case 10: case 13: case 14: case 15:
            return 1;
        case 2: case 4: case 8: case 16: case 17: case 20: case 21: case 22:
        case 70: case 71: case 74: case 75: case 76: case 124:
            return 2;
        case 23: case 24: case 29: case 30: case 31: case 36:
            return 3;
        case 37: case 38: case 39: case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47:
        case 48: case 49: case 50: case 51: case 52: case 53: case 54: case 55: case 56: case 57: case 58:
        case 59: case 60: case 61: case 62: case 63: case 64: case 65: case 66: case 67: case 68: case 69:
        case 77: case 78: case 81: case 82: case 83: case 98: case 99: case 100: case 122: case 123:
        case 126: case 129:
        case TEXTURE_DEPTH: case -1001:
            return 4;
        case 130:
            return 5;
        case 84: case 85: case 86: case 87: case 88: case 89: case 90:
            return 6;
        case 91: case 92: case 93: case 94: case 95: case 96: case 97: case 101: case 102: case 103:
        case 131: case 132: case 133: case 134: case 139: case 140:
            return 8;
        case 104: case 105: case 106:
            return 12;
        case 107: case 108: case 109:
        case 135: case 136: case 137: case 138: case 141: case 142: case 143: case 144: case 145: case 146:
            return 16;
        case 116: case 117: case 118:
            return 24;
        case 119: case 120: case 121:
            return 32;
        default:
            return 0;
        }
    }

    bool IsBlockFormat(TextureFormat format)
    {
        // Relies on the block formats being contiguous, both ends included; GetFormatBytes lists
        // the same sixteen numbers with 8 or 16 bytes.
        return format >= 131 && format <= 146;
    }

    int GetBlockSize(TextureFormat format)
    {
        // The side of a block in pixels; other formats count as blocks of a single pixel.
        return IsBlockFormat(format) ? 4 : 1;
    }

    // Bytes of a tightly packed image, with no padding between rows. Depth multiplies the result
    // and is never rounded to blocks.
    uint64_t GetTextureDataSize(uint64_t width, uint64_t height, uint64_t depth, TextureFormat format)
    {
        const uint64_t bytes = uint64_t(GetFormatBytes(format));
        // Stops here because a byte count of 0 would otherwise pass as a valid size of 0.
        if (bytes == 0)
            RuntimeError(u"Unknown texture format");
        uint64_t across = width, down = height;
        if (IsBlockFormat(format))
        {
            // Rounds up to whole blocks with at least one each way, so small mip levels still take
            // a full block. A 10 by 6 image in format 131 has (10 + 3) / 4 = 3 by (6 + 3) / 4 = 2
            // blocks, 48 bytes at 8 each; a 1 by 1 level takes 8.
            across = (std::max<uint64_t>(width, 4) + 3) / 4;
            down = (std::max<uint64_t>(height, 4) + 3) / 4;
        }
        // A size beyond 64 bits saturates, so that no allocation of it can succeed.
        uint64_t total = 0;
        // Each product feeds the next, and the chain stops at the first overflow: 2^32 by 2^32
        // already fails in the first step.
        if (__builtin_mul_overflow(across, down, &total) || __builtin_mul_overflow(total, depth, &total) ||
            __builtin_mul_overflow(total, bytes, &total))
            return UINT64_MAX;
        return total;
    }

    // Unlike GetFormatBytes, this falls back to 4 for every format not listed, so the result is
    // never 0 and cannot be used to detect an unknown format.
    int GetBytesPerBlock(TextureFormat format)
    {
        switch (int(format))
        {
        case 9:
            return 1;
        case 16:
            return 2;
        case 23: case 30:
            return 3;
        case 91: case 92: case 93: case 94: case 95: case 96: case 97:
        case 131: case 132: case 133: case 134: case 139: case 140:
            return 8;
        case 107: case 108: case 109:
        case 135: case 136: case 137: case 138: case 141: case 142: case 143: case 144: case 145: case 146:
            return 16;
        default:
            return 4;
        }
    }

    // Sorts formats by how one component is stored, whatever the number of channels. Signed byte
    // formats and block formats fall under Other.
    PixelGroup GetPixelGroup(TextureFormat format)
    {
        switch (int(format))
        {
        case 9: case 13: case 15: case 16: case 20: case 22: case 23: case 27: case 29: case 30: case 34: case 36:
        case 37: case 41: case 43: case 44: case 48: case 50:
            return PixelGroup::Bytes;
        case 70: case 77: case 84: case 91:
            return PixelGroup::Unorm16;
        case 71: case 78: case 85: case 92:
            return PixelGroup::Snorm16;
        case 74: case 81: case 88: case 95:
            return PixelGroup::Uint16;
        case 76: case 83: case 90: case 97:
            return PixelGroup::Half;
        case 98: case 101: case 104: case 107:
            return PixelGroup::Uint32;
        case 99: case 102: case 105: case 108:
            return PixelGroup::Sint32;
        case 100: case 103: case 106: case 109:
            return PixelGroup::Float32;
        default:
            return PixelGroup::Other;
        }
    }

    // Derives the count from the pixel's bytes and the component's width, so it holds only for
    // formats whose components are all equally wide.
    int GetChannelCount(TextureFormat format)
    {
        switch (GetPixelGroup(format))
        {
        // Without a known component width there is nothing to divide by, so 0 means the channels
        // cannot be told.
        case PixelGroup::Other:
            return 0;
        case PixelGroup::Bytes:
            // One byte per component, so the byte count is the channel count: 4 for format 37.
            return GetFormatBytes(format);
        case PixelGroup::Unorm16: case PixelGroup::Snorm16: case PixelGroup::Uint16: case PixelGroup::Half:
            // Two bytes per component: format 97 has 8 / 2 = 4 channels, format 84 has 6 / 2 = 3.
            return GetFormatBytes(format) / 2;
        // The 32-bit groups arrive here, with four bytes per component: format 106 has 12 / 4 = 3
        // channels.
        default:
            return GetFormatBytes(format) / 4;
        }
    }

    // None of these formats has a group of its own in GetPixelGroup, which answers Other for them,
    // so signed bytes have to be asked for separately.
    bool IsSignedByteFormat(TextureFormat format)
    {
        switch (int(format))
        {
        case 10: case 14: case 17: case 21: case 24: case 28: case 31: case 35: case 38: case 42: case 45: case 49:
            return true;
        default:
            return false;
        }
    }

    void BindTextureFormats(sol::state* lua)
    {
        struct Constant
        {
            const char* name;
            int value;
        };
        // Several names share a number on purpose: TEXTURE_RGB, TEXTURE_RGB8 and
        // VK_FORMAT_R8G8B8_UNORM are all 23, so scripts may use them interchangeably.
        static constexpr Constant constants[] = {
            {"TEXTURE_RED", 9}, {"TEXTURE_RGB", 23}, {"TEXTURE_RGB8", 23}, {"TEXTURE_BGR", 30},
            {"TEXTURE_BGR8", 30}, {"TEXTURE_RGBA", 37}, {"TEXTURE_RGBA8", 37}, {"TEXTURE_BGRA", 44},
            {"TEXTURE_BGRA8", 44}, {"TEXTURE_R16", 76}, {"TEXTURE_RGBA16", 97}, {"TEXTURE_BC1", 131},
            {"TEXTURE_DXT1", 131}, {"TEXTURE_BC3", 137}, {"TEXTURE_DXT5", 137}, {"TEXTURE_BC5", 141},
            {"TEXTURE_BC7", 145}, {"TEXTURE_DEPTH", -1002},
            {"VK_FORMAT_R8G8_UNORM", 16}, {"VK_FORMAT_R8G8B8_UNORM", 23}, {"VK_FORMAT_B8G8R8_UNORM", 30},
            {"VK_FORMAT_R8G8B8A8_UNORM", 37}, {"VK_FORMAT_R8G8B8A8_UINT", 41}, {"VK_FORMAT_B8G8R8A8_UNORM", 44},
            {"VK_FORMAT_R16_UNORM", 70}, {"VK_FORMAT_R16_SNORM", 71}, {"VK_FORMAT_BC3_UNORM_BLOCK", 137},
            {"VK_FORMAT_BC5_UNORM_BLOCK", 141},
        };
        // Each name becomes a Lua global holding a plain integer, so scripts compare and pass
        // formats as numbers.
        for (const Constant& constant : constants)
            lua->set(constant.name, constant.value);
    }
}
