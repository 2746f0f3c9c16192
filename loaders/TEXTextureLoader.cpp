/*
 * Reads a TEX file front to back: magic and version, a fixed header, then for each level a size
 * record followed by one image per face. LoadTex serves two kinds of asset from the same walk: a
 * texture receives the kept levels of every face, while a pixmap receives the single image it
 * names and ends the walk there. Images that are not wanted must still be skipped by their exact
 * size, because nothing but the stream position tells where the next record starts. ReadImage and
 * InTextureFormat convert stored layouts that differ from the texture's.
 */
#include "loaders/TEXTextureLoader.h"

#include "image/ImageLimits.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "image/TextureCast.h"
#include "image/TextureMipmaps.h"
#include "io/Buffer.h"
#include "loaders/LoaderInput.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Vornek::Core
{
    using namespace LoaderInput;

    namespace
    {
        constexpr uint32_t kMagic = 0x584554; // "TEX" and a zero byte

        // Pairs a file's format code with the layout of its bytes (stored) and the layout handed
        // on (texture). Where the two differ, InTextureFormat must have a branch for the code, as
        // it has for 7 and 20; a new row of that kind needs one too.
        struct FormatCode
        {
            int code;
            TextureFormat stored, texture;
        };

        // Code 7 holds three-channel bytes; code 20 holds a two-channel normal map in BC3 (red in alpha) that the
        // texture gets as BC5.
        constexpr FormatCode kFormats[] = {
            {1, TEXTURE_RGBA, TEXTURE_RGBA},
            {4, TextureFormat(133), TextureFormat(133)},
            {5, TextureFormat(135), TextureFormat(135)},
            {6, TEXTURE_BC3, TEXTURE_BC3},
            {7, TEXTURE_RGB, TEXTURE_RGBA},
            {8, TEXTURE_BC1, TEXTURE_BC1},
            {20, TEXTURE_BC3, TEXTURE_BC5},
        };

        // What later steps need from the file's header. format points into kFormats, so it needs
        // no owner, and it is non-null once ReadHeader has returned true.
        struct Header
        {
            const FormatCode* format = nullptr;
            TextureType type = TEXTURE_2D;
            int faces = 1;
            int width = 0, height = 0;
            TextureFlags flags = TEXTURE_DEFAULT;
            int levels = 0;
        };

        const FormatCode* FindFormat(int code)
        {
            for (const FormatCode& row : kFormats)
                if (row.code == code)
                    return &row;
            return nullptr;
        }

        int32_t ReadInt32(const unsigned char* bytes)
        {
            return int32_t(Le32(bytes));
        }

        // The header after the magic and version; false with the message printed.
        bool ReadHeader(Stream& stream, Header& header)
        {
            // Eleven little-endian 32-bit integers, addressed by index through at. Indexes 4, 5
            // and 9 are consumed but not used.
            unsigned char bytes[44];
            if (!ReadExactly(stream, bytes, sizeof bytes))
                return Fail("Error: TEX data truncated.");
            auto at = [&](int index) { return ReadInt32(bytes + 4 * index); };
            header.format = FindFormat(at(0));
            if (!header.format)
                return Fail("Error: Unknown texture format");
            // Targets 1 and 2 both give a 2D texture, 3 a 3D texture and 4 a cube with six faces.
            const int target = at(1);
            if (target < 1 || target > 4)
                return Fail("Error: Unknown texture target");
            header.type = target == 3 ? TEXTURE_3D : target == 4 ? TEXTURE_CUBE : TEXTURE_2D;
            header.faces = target == 4 ? 6 : 1;
            header.width = at(2), header.height = at(3);
            // Any nonzero value sets the clamp flag of its axis.
            header.flags = TextureFlags((at(6) ? TEXTURE_CLAMP_U : 0) | (at(7) ? TEXTURE_CLAMP_V : 0) |
                                        (at(8) ? TEXTURE_CLAMP_W : 0));
            header.levels = at(10);
            if (!ImageSizeAllowed(header.width, header.height))
                return Fail("Error: Unsupported TEX image size " + std::to_string(header.width) + " x " +
                            std::to_string(header.height) + ".");
            // The size has passed its own check by now, so the chain is counted from accepted
            // dimensions. At least one level is required, which lets TextureLevels start from 1.
            if (header.levels < 1 || header.levels > CountFullMipchain(header.width, header.height, 1))
                return Fail("Error: Invalid TEX mipmap count " + std::to_string(header.levels) + ".");
            return true;
        }

        // The levels a texture keeps: block-compressed files drop the levels smaller than one block.
        int TextureLevels(const Header& header)
        {
            if (!IsBlockFormat(header.format->stored))
                return header.levels;
            // Level 0 is kept whatever its size, and the first level with either side under 4 ends
            // the count. A 64 x 8 image continues with 32 x 4 and 16 x 2, so 2 levels are kept.
            int kept = 1;
            while (kept < header.levels && MipmapExtent(header.width, kept) >= 4 &&
                   MipmapExtent(header.height, kept) >= 4)
                ++kept;
            return kept;
        }

        // Exchanges the red and alpha bytes of every RGBA texel.
        void SwapRedAndAlpha(Pixmap& pixmap)
        {
            auto* texels = reinterpret_cast<uint8_t*>(pixmap.pixels->Data());
            const uint64_t size = pixmap.pixels->GetSize();
            // The condition keeps all four bytes of a texel inside the buffer: for 8 bytes, at
            // takes 0 and 4 and stops at 8. The swap is done in place.
            for (uint64_t at = 0; at + 3 < size; at += 4)
                std::swap(texels[at], texels[at + 3]);
        }

        // The stored image in the texture's format.
        std::shared_ptr<Pixmap> InTextureFormat(const Header& header, std::shared_ptr<Pixmap> stored)
        {
            if (header.format->code == 7)
                return stored->Convert(TEXTURE_RGBA);
            if (header.format->code != 20)
                return stored;
            // Block-compressed data has no separate bytes per texel to swap, so the image is
            // expanded to RGBA first. After the swap, red holds what alpha held, and BC5 stores
            // the red and green channels.
            auto texels = stored->Convert(TEXTURE_RGBA);
            if (!texels)
                return nullptr;
            SwapRedAndAlpha(*texels);
            return texels->Convert(TEXTURE_BC5);
        }

        std::shared_ptr<Pixmap> ReadImage(Stream& stream, const Header& header, int width, int height)
        {
            auto stored = CreatePixmap(width, height, header.format->stored);
            // Creation is checked first, as the read needs the pixmap's buffer and its size. A
            // null result also stands for a failed conversion.
            if (!stored || !ReadExactly(stream, stored->pixels->Data(), stored->pixels->GetSize()))
                return nullptr;
            return InTextureFormat(header, stored);
        }

        // Replaces the image of the caller's pixmap but leaves its layer and miplevel alone, so it
        // still names the face and level it was loaded from.
        void TakeImage(Pixmap& target, const Pixmap& image)
        {
            target.format = image.format;
            target.size = image.size;
            target.blocks = image.blocks;
            target.blocksize = image.blocksize;
            target.bytesperblock = image.bytesperblock;
            target.pixels = image.pixels;
        }

        bool LoadTex(Stream& stream, const std::shared_ptr<Object>& asset, LoadFlags flags)
        {
            Texture* const texture = asset ? AsTexture(*asset) : nullptr;
            auto pixmap = std::dynamic_pointer_cast<Pixmap>(asset);
            unsigned char start[8];
            // The asset is tested before the read, so an unsuitable one consumes nothing from the
            // stream. A null asset leaves both pointers null and is refused here too.
            if ((!texture && !pixmap) || !ReadExactly(stream, start, 8) || Le32(start) != kMagic || Le32(start + 4) != 1)
                return false;
            Header header;
            if (!ReadHeader(stream, header))
                return false;
            const int kept = TextureLevels(header);
            if (texture)
            {
                texture->type = header.type;
                texture->Initialize(header.width, header.height, header.format->texture, header.flags, 0, header.faces,
                                    TEXTURE_LINEAR_FILTER, kept);
                // Without this, loading again into the same texture would append to the earlier
                // chain. When the flag is not set, the chain is left untouched.
                if (flags & LOAD_MIPCHAIN)
                    texture->mipchain.clear();
            }
            // Runs over the levels in the file, not just the kept ones, so a pixmap can ask for a
            // small level that a texture would drop.
            for (int level = 0; level < header.levels; ++level)
            {
                unsigned char sizes[12];
                if (!ReadExactly(stream, sizes, 12))
                    return Fail("Error: TEX data truncated.");
                const int width = ReadInt32(sizes), height = ReadInt32(sizes + 4);
                // A negative byte count turns into a huge unsigned value in the comparison below
                // and so fails it: -1 becomes 18446744073709551615.
                const int64_t bytes = ReadInt32(sizes + 8);
                // Each level is the size its place in the chain gives it and holds exactly that image.
                if (width != MipmapExtent(header.width, level) || height != MipmapExtent(header.height, level) ||
                    uint64_t(bytes) != GetTextureDataSize(uint64_t(width), uint64_t(height), 1, header.format->stored))
                    return Fail("Error: Invalid TEX mipmap " + std::to_string(level) + ".");
                // The size record stands once per level and holds for each of its faces.
                for (int face = 0; face < header.faces; ++face)
                {
                    const bool wanted = pixmap ? face == pixmap->layer && level == pixmap->miplevel : level < kept;
                    if (!wanted)
                    {
                        if (!Skip(stream, uint64_t(bytes)))
                            return Fail("Error: TEX data truncated.");
                        continue;
                    }
                    const auto image = ReadImage(stream, header, width, height);
                    if (!image)
                        return Fail("Error: TEX data truncated.");
                    // The walk ends here, so whatever follows this image is neither read nor
                    // checked.
                    if (pixmap)
                        return TakeImage(*pixmap, *image), true;
                    // Images are appended level by level with the faces inside each level: in a
                    // cube, level 1 face 2 is entry 1 * 6 + 2 = 8.
                    if (flags & LOAD_MIPCHAIN)
                        texture->mipchain.push_back(image);
                    // The bytes route: a first level smaller than one block is still one whole block.
                    texture->SetPixels(image->pixels, level, face);
                }
            }
            // Reached with a pixmap when no image matched, for example layer 1 in a file with one
            // face.
            if (pixmap)
                return Fail("Error: The TEX file has no face " + std::to_string(pixmap->layer) + " at mipmap level " +
                            std::to_string(pixmap->miplevel) + ".");
            return true;
        }
    }

    bool TEXTextureLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags)
    {
        if (!stream)
            return false;
        return Guarded("TEX file", [&] { return LoadTex(*stream, asset, flags); });
    }
}
