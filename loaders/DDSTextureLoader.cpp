/*
 * Turns a DDS file into a texture with its faces and mip levels, or into a pixmap holding a single
 * image of it. LoadDds runs the steps in a fixed order: ReadHeader takes the raw fields and leaves
 * the stream at the first pixel byte, ReadShape and ReadFormat turn them into a Layout, and
 * LoadTexture or LoadPixmap reads by that Layout. The image data is read or skipped strictly
 * forward, so the sizes a Layout computes must match the file's. Old and extended headers alike
 * come down to one DXGI number, which kFormats maps to texture formats.
 */
#include "loaders/DDSTextureLoader.h"

#include "image/ImageLimits.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "image/TextureCast.h"
#include "image/TextureMipmaps.h"
#include "image/TextureSideFile.h"
#include "io/Buffer.h"
#include "loaders/LoaderInput.h"

#include <algorithm>
#include <cstring>

namespace Vornek::Core
{
    using namespace LoaderInput;

    namespace
    {
        // Packs the first letter into the lowest byte, as Le32 reads it from the file: "DXT1"
        // becomes 0x31545844. The casts to uint8_t keep a negative char from spreading its sign
        // over the upper bytes.
        constexpr uint32_t FourCC(char a, char b, char c, char d)
        {
            return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
                   uint32_t(uint8_t(d)) << 24;
        }

        // Bits of different header fields: this one belongs to `flags`, the next line to
        // `pfflags`, kComplex to `caps`, kCubeMap and kVolume to `caps2`, and kDx10MiscCube to
        // `miscflag`. Equal values such as 0x4 are therefore no clash.
        constexpr uint32_t kMipCountValid = 0x20000;
        constexpr uint32_t kAlpha = 0x2, kHasFourCC = 0x4, kRgb = 0x40, kLuminance = 0x20000;
        constexpr uint32_t kComplex = 0x8, kCubeMap = 0x200, kVolume = 0x200000;
        constexpr uint32_t kDx10MiscCube = 0x4;
        // Faces or array layers, and volume slices, a file may hold.
        constexpr int kMaxLayers = 2048;

        // Raw numbers as the file states them, not yet checked. The fields of the last line stay 0
        // unless `dx10` is set.
        struct Header
        {
            uint32_t flags = 0, height = 0, width = 0, depth = 0, mipcount = 0;
            uint32_t pfflags = 0, fourcc = 0, bitcount = 0, masks[4] = {0, 0, 0, 0};
            uint32_t caps = 0, caps2 = 0;
            bool dx10 = false;
            uint32_t dxgi = 0, dimension = 0, miscflag = 0, arraysize = 0;
        };

        // NotDds ends the load without a message, as the file may belong to another loader; Bad
        // means the signature matched but the rest did not, which is reported.
        enum class HeaderRead
        {
            NotDds,
            Bad,
            Good
        };

        HeaderRead ReadHeader(Stream& stream, Header& header)
        {
            unsigned char bytes[128];
            if (!ReadExactly(stream, bytes, 4) || std::memcmp(bytes, "DDS ", 4) != 0)
                return HeaderRead::NotDds;
            // The size field counts itself and the rest of the header but not the signature: 4 +
            // 124 = 128 bytes.
            if (!ReadExactly(stream, bytes + 4, 124) || Le32(bytes + 4) != 124)
                return HeaderRead::Bad;
            // Offsets count from the start of the file, signature included. The field at 20 is
            // passed over, as level sizes are computed from the extents and the format instead.
            auto at = [&](int offset) { return Le32(bytes + offset); };
            header.flags = at(8), header.height = at(12), header.width = at(16), header.depth = at(24);
            header.mipcount = at(28), header.pfflags = at(80), header.fourcc = at(84), header.bitcount = at(88);
            for (int i = 0; i < 4; ++i)
                header.masks[i] = at(92 + 4 * i);
            header.caps = at(108), header.caps2 = at(112);
            header.dx10 = header.fourcc == FourCC('D', 'X', '1', '0');
            if (!header.dx10)
                return HeaderRead::Good;
            // The last 4 bytes of the extension are not used but must be read, so that the stream
            // stands at the first pixel byte afterwards.
            unsigned char extension[20];
            if (!ReadExactly(stream, extension, 20))
                return HeaderRead::Bad;
            header.dxgi = Le32(extension), header.dimension = Le32(extension + 4);
            header.miscflag = Le32(extension + 8), header.arraysize = Le32(extension + 12);
            return HeaderRead::Good;
        }

        struct MaskedFormat
        {
            uint32_t bits, r, g, b, a;
            // Negative numbers are private to this loader, for 24-bit layouts that DXGI has no
            // number for; the last rows of kFormats pick them up.
            int dxgi;
        };

        // The same colour masks can differ in alpha alone: 32 bits with red 0xff0000, green 0xff00
        // and blue 0xff is 87 with alpha 0xff000000 and 88 with alpha 0.
        constexpr MaskedFormat kRgbFormats[] = {
            {32, 0xff, 0xff00, 0xff0000, 0xff000000, 28},        {32, 0xff0000, 0xff00, 0xff, 0xff000000, 87},
            {32, 0xff0000, 0xff00, 0xff, 0, 88},                 {32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000, 24},
            {32, 0xffff, 0xffff0000, 0, 0, 35},                  {32, 0xffffffff, 0, 0, 0, 41},
            {24, 0xff, 0xff00, 0xff0000, 0, -101},               {24, 0xff0000, 0xff00, 0xff, 0, -102},
            {16, 0x7c00, 0x3e0, 0x1f, 0x8000, 86},               {16, 0xf800, 0x7e0, 0x1f, 0, 85},
            {16, 0xf00, 0xf0, 0xf, 0xf000, 115},
        };
        constexpr MaskedFormat kLuminanceFormats[] = {
            {8, 0xff, 0, 0, 0, 61}, {16, 0xffff, 0, 0, 0, 56}, {16, 0xff, 0, 0, 0xff00, 49}};

        // The bit count and all four masks must match exactly. 0 means no match; kFormats has no
        // row for 0, so ReadFormat then reports an unknown format.
        int FromMasks(const Header& header, const MaskedFormat* table, size_t count)
        {
            for (size_t i = 0; i < count; ++i)
            {
                const MaskedFormat& row = table[i];
                if (header.bitcount == row.bits && header.masks[0] == row.r && header.masks[1] == row.g &&
                    header.masks[2] == row.b && header.masks[3] == row.a)
                    return row.dxgi;
            }
            return 0;
        }

        // Besides four letters the field may hold a plain small number, which the last rows list.
        // Codes can share a result: DXT2 and DXT3 both give 74.
        int FromFourCC(uint32_t code)
        {
            struct Row
            {
                uint32_t code;
                int dxgi;
            };
            static constexpr Row rows[] = {
                {FourCC('D', 'X', 'T', '1'), 71}, {FourCC('D', 'X', 'T', '2'), 74}, {FourCC('D', 'X', 'T', '3'), 74},
                {FourCC('D', 'X', 'T', '4'), 77}, {FourCC('D', 'X', 'T', '5'), 77}, {FourCC('A', 'T', 'I', '1'), 80},
                {FourCC('B', 'C', '4', 'U'), 80}, {FourCC('B', 'C', '4', 'S'), 81}, {FourCC('A', 'T', 'I', '2'), 83},
                {FourCC('B', 'C', '5', 'U'), 83}, {FourCC('B', 'C', '5', 'S'), 84}, {FourCC('R', 'G', 'B', 'G'), 68},
                {FourCC('G', 'R', 'G', 'B'), 69}, {FourCC('Y', 'U', 'Y', '2'), 107},
                {36, 11}, {110, 13}, {111, 54}, {112, 34}, {113, 10}, {114, 41}, {115, 16}, {116, 2},
            };
            for (const Row& row : rows)
                if (row.code == code)
                    return row.dxgi;
            return 0;
        }

        // The first flag set decides alone: a file flagged as RGB whose masks match no row gives 0
        // and is not tried as luminance or by its code.
        int LegacyDxgi(const Header& header)
        {
            if (header.pfflags & kRgb)
                return FromMasks(header, kRgbFormats, std::size(kRgbFormats));
            if (header.pfflags & kLuminance)
                return FromMasks(header, kLuminanceFormats, std::size(kLuminanceFormats));
            if (header.pfflags & kAlpha)
                return header.bitcount == 8 ? 65 : 0;
            return (header.pfflags & kHasFourCC) ? FromFourCC(header.fourcc) : 0;
        }

        struct FormatRow
        {
            int dxgi;
            // The engine's number for the format the texture is created in. Where `file` is set as
            // well, InTextureFormat converts between the two: row -101 stores 23 and uploads 37.
            int texture;
            int file; // the stored bytes' format where it differs from the texture's, else 0
            int filter;
        };

        // Integer formats are sampled nearest: a linear sampler on them is invalid.
        constexpr FormatRow kFormats[] = {
            {1, 107, 0, 0},   {3, 107, 0, 0},   {2, 109, 0, 1},   {4, 108, 0, 0},   {5, 104, 0, 0},   {7, 104, 0, 0},
            {6, 109, 106, 1}, {8, 105, 0, 0},   {9, 91, 0, 1},    {11, 91, 0, 1},   {10, 97, 0, 1},   {12, 95, 0, 0},
            {13, 92, 0, 1},   {14, 96, 0, 0},   {15, 101, 0, 0},  {17, 101, 0, 0},  {16, 103, 0, 1},  {18, 102, 0, 0},
            {23, 64, 0, 1},   {24, 64, 0, 1},   {25, 68, 0, 0},   {27, 37, 0, 1},   {28, 37, 0, 1},   {30, 41, 0, 0},
            {33, 77, 0, 1},   {35, 77, 0, 1},   {34, 83, 0, 1},   {36, 81, 0, 0},   {37, 78, 0, 1},   {38, 82, 0, 0},
            {39, 98, 0, 0},   {42, 98, 0, 0},   {41, 100, 0, 1},  {43, 99, 0, 0},   {48, 20, 0, 0},   {50, 20, 0, 0},
            {49, 16, 0, 1},   {52, 21, 0, 0},   {53, 70, 0, 1},   {56, 70, 0, 1},   {54, 76, 0, 1},   {57, 74, 0, 0},
            {58, 71, 0, 1},   {59, 75, 0, 0},   {60, 13, 0, 0},   {62, 13, 0, 0},   {61, 9, 0, 1},    {64, 14, 0, 0},
            {70, 133, 0, 1},  {71, 133, 0, 1},  {72, 134, 0, 1},  {73, 135, 0, 1},  {74, 135, 0, 1},  {75, 136, 0, 1},
            {76, 137, 0, 1},  {77, 137, 0, 1},  {78, 138, 0, 1},  {79, 139, 0, 1},  {80, 139, 0, 1},  {81, 140, 0, 1},
            {82, 141, 0, 1},  {83, 141, 0, 1},  {84, 142, 0, 1},  {85, 4, 0, 1},    {86, 8, 0, 1},    {87, 44, 0, 1},
            {88, 44, 0, 1},   {90, 44, 0, 1},   {94, 143, 0, 1},  {95, 143, 0, 1},  {96, 144, 0, 1},  {97, 145, 0, 1},
            {98, 145, 0, 1},  {99, 146, 0, 1},  {-101, 37, 23, 1}, {-102, 37, 30, 1},
        };

        // The row belongs to the static table, so the pointer stays valid. Null when the number
        // has no row.
        const FormatRow* FindFormat(int dxgi)
        {
            for (const FormatRow& row : kFormats)
                if (row.dxgi == dxgi)
                    return &row;
            return nullptr;
        }

        // What the header says the file holds.
        struct Layout
        {
            TextureType type = TEXTURE_2D;
            int width = 0, height = 0;
            int layers = 1; // faces or array layers; the depth of a volume
            int levels = 1; // levels stored in the file
            // `file` decides how many bytes are read, `texture` what is uploaded; they are equal
            // unless the format row names a separate stored format.
            TextureFormat texture = TEXTURE_RGBA, file = TEXTURE_RGBA;
            int filter = 1;

            bool Volume() const { return type == TEXTURE_3D; }
            // Only a volume has depth that shrinks with the level; the layers of other types are
            // separate images, each with a depth of 1.
            int LevelDepth(int level) const { return Volume() ? MipmapExtent(layers, level) : 1; }
            // Measured in the stored format, because the result is used to walk the file; the
            // converted level may have another size.
            uint64_t LevelBytes(int level) const
            {
                return GetTextureDataSize(uint64_t(MipmapExtent(width, level)), uint64_t(MipmapExtent(height, level)),
                                          uint64_t(LevelDepth(level)), file);
            }
            // Every face of a 2D file or cube map holds the whole chain; a volume holds each level once.
            uint64_t TotalBytes() const
            {
                // With levels of 64, 16 and 4 bytes the chain is 84 bytes: a volume holds 84, a
                // cube map 6 * 84 = 504.
                uint64_t chain = 0;
                for (int level = 0; level < levels; ++level)
                    chain += LevelBytes(level);
                return Volume() ? chain : chain * uint64_t(layers);
            }
        };

        enum class Outcome
        {
            Refused, // not this loader's file, or a file refused without a message
            Failed,  // the message is printed
            Ready
        };

        // Settles type, extents, layers and level count. The older flags are read first and the
        // extended header, when present, may overrule them.
        Outcome ReadShape(const Header& header, Layout& layout)
        {
            // A depth of 0 counts as 1. The depth serves as the layer count even when no volume
            // flag is set.
            uint32_t layers = std::max<uint32_t>(header.depth, 1);
            bool volume = false;
            if (header.caps & kComplex)
            {
                // A cube map always gets six layers, whichever face bits the header sets and
                // whatever depth it gives.
                if (header.caps2 & kCubeMap)
                    layers = 6;
                volume = (header.caps2 & kVolume) != 0;
            }
            layout.type = volume ? TEXTURE_3D : (layers == 6 && (header.caps2 & kCubeMap) ? TEXTURE_CUBE : TEXTURE_2D);
            if (header.dx10)
            {
                if (header.dimension == 2)
                    return Outcome::Refused;
                // The layer count of such a volume is the one derived from the depth above;
                // `arraysize` is not used for it.
                if (header.dimension == 4)
                    layout.type = TEXTURE_3D;
                else if (header.miscflag & kDx10MiscCube)
                {
                    // A layout has a single layer count, which the six faces take up, so there is
                    // no room for several cubes.
                    if (header.arraysize > 1)
                        return Fail("Error: Cube map arrays are not supported."), Outcome::Failed;
                    layers = 6, layout.type = TEXTURE_CUBE;
                }
                else if (!volume)
                    layers = std::max(layers, header.arraysize);
                // A single layer is an ordinary 2D image, even if the older flags called the file
                // a volume. With depth 0 and `arraysize` 5 there are five layers and the type
                // stays 2D.
                if (header.dimension == 3 && layers == 1)
                    layout.type = TEXTURE_2D;
            }
            // These limits come before the numbers are narrowed to int and multiplied into byte
            // sizes. The comma operator returns the outcome after the message is printed.
            if (!ImageSizeAllowed(header.width, header.height) || layers > uint32_t(kMaxLayers))
                return Fail("Error: Unsupported DDS image size " + std::to_string(header.width) + " x " +
                            std::to_string(header.height) + " x " + std::to_string(layers) + "."),
                       Outcome::Failed;
            layout.width = int(header.width), layout.height = int(header.height), layout.layers = int(layers);
            // A count beyond the full chain names levels no image can have.
            const int largest = std::max({layout.width, layout.height, layout.Volume() ? layout.layers : 1});
            // Capped at 64 while still unsigned, since a stated 0xffffffff would become -1 as an
            // int. Without the flag the count field is ignored and one level is assumed; a stated
            // 0 is raised to 1 by the clamp.
            const int stated = (header.flags & kMipCountValid) ? int(std::min<uint32_t>(header.mipcount, 64)) : 1;
            layout.levels = std::clamp(stated, 1, CountFullMipchain(largest, largest, 1));
            return Outcome::Ready;
        }

        Outcome ReadFormat(const Header& header, Layout& layout)
        {
            const int dxgi = header.dx10 ? int(header.dxgi) : LegacyDxgi(header);
            const FormatRow* row = FindFormat(dxgi);
            // Covers both a number from the extended header without a row and the 0 that stands
            // for an older header with no match.
            if (!row)
                return Print("Unknown texture format " + std::to_string(dxgi)), Outcome::Failed;
            layout.texture = TextureFormat(row->texture);
            layout.file = TextureFormat(row->file != 0 ? row->file : row->texture);
            layout.filter = row->filter;
            return Outcome::Ready;
        }

        // The levels a texture keeps: block-compressed files drop the levels smaller than one block.
        int TextureLevels(const Layout& layout)
        {
            if (!IsBlockFormat(layout.file))
                return layout.levels;
            // Starts at 1, so the top level is kept even when it is smaller than a block. A 16 by
            // 16 file with levels 16, 8, 4, 2 and 1 keeps three; the dropped ones are still in the
            // file and must be skipped.
            int kept = 1;
            while (kept < layout.levels && MipmapExtent(layout.width, kept) >= 4 &&
                   MipmapExtent(layout.height, kept) >= 4)
                ++kept;
            return kept;
        }

        // Bytes of one level in the texture's format: the stored bytes, or their conversion.
        std::shared_ptr<Buffer> InTextureFormat(const Layout& layout, int level, const std::shared_ptr<Buffer>& stored)
        {
            // Returns the very buffer passed in, not a copy, so its contents last only until the
            // caller reads the next level into it.
            if (layout.file == layout.texture)
                return stored;
            // The slices of a volume level lie one below the other, so they convert as one tall image.
            const int width = MipmapExtent(layout.width, level);
            const int height = MipmapExtent(layout.height, level) * layout.LevelDepth(level);
            auto image = CreatePixmap(width, height, layout.file, stored);
            auto converted = image ? image->Convert(layout.texture) : nullptr;
            // Null when either the pixmap or the conversion failed; the caller prints the message.
            return converted ? converted->pixels : nullptr;
        }

        // Appends one pixmap per face (per slice of a volume level) holding a copy of the level's bytes.
        bool AppendToMipchain(Texture& texture, const Layout& layout, int level, Buffer& bytes)
        {
            const int slices = layout.LevelDepth(level);
            // A level of 4096 bytes with 4 slices gives 1024 bytes each, so slice 2 is copied from
            // offset 2048.
            const uint64_t slicebytes = bytes.GetSize() / uint64_t(slices);
            for (int slice = 0; slice < slices; ++slice)
            {
                auto pixmap = CreatePixmap(MipmapExtent(layout.width, level), MipmapExtent(layout.height, level),
                                           layout.texture);
                // The copy below writes `slicebytes` into a buffer the pixmap sized itself, so the
                // two sizes must agree or it would run past one of them.
                if (!pixmap || pixmap->pixels->GetSize() != slicebytes)
                    return Fail("Error: Failed to keep mipmap " + std::to_string(level) + " of the DDS file.");
                std::memcpy(pixmap->pixels->Data(), bytes.Data() + slicebytes * slice,
                            slicebytes);
                texture.mipchain.push_back(pixmap);
            }
            return true;
        }

        // Uploads the levels in file order. The texture is initialized first, with the number of
        // levels it will keep, and then filled one level at a time.
        bool LoadTexture(Stream& stream, Texture& texture, const Layout& layout, LoadFlags flags)
        {
            TextureFlags textureflags = TEXTURE_DEFAULT;
            TextureFilter filter = TextureFilter(layout.filter);
            ApplyTextureSideFile(stream.path, textureflags, filter);
            // Set after the side file has been applied, so a file with several levels gets the
            // flag whatever the side file did.
            if (layout.levels > 1)
                textureflags = TextureFlags(textureflags | TEXTURE_MIPMAPS);
            const int kept = TextureLevels(layout);
            texture.type = layout.type;
            texture.Initialize(layout.width, layout.height, layout.texture, textureflags, 0, layout.layers, filter,
                               kept);
            texture.blocksize = GetBlockSize(layout.texture);
            // Levels kept from an earlier load go first; otherwise a reload would append a second
            // chain behind them.
            if (flags & LOAD_MIPCHAIN)
                texture.mipchain.clear();
            // One buffer serves every level and is resized and overwritten each time, which is why
            // AppendToMipchain copies the bytes.
            auto work = CreateBuffer(0);
            // A volume is read as one face, since each of its levels already contains all slices.
            const int faces = layout.Volume() ? 1 : layout.layers;
            for (int face = 0; face < faces; ++face)
                for (int level = 0; level < layout.levels; ++level)
                {
                    const uint64_t bytes = layout.LevelBytes(level);
                    if (level >= kept)
                    {
                        // Dropped levels still take up room in the file; without the skip the next
                        // face would start in the middle of this one.
                        Skip(stream, bytes);
                        continue;
                    }
                    work->Resize(bytes);
                    if (!ReadExactly(stream, work->Data(), bytes))
                        return Fail("Error: DDS data truncated.");
                    const auto upload = InTextureFormat(layout, level, work);
                    if (!upload)
                        return Fail("Error: Failed to convert mipmap " + std::to_string(level) + " of the DDS file.");
                    // Comes before the next Resize, because `upload` may be `work` itself.
                    texture.SetPixels(upload, level, face);
                    if ((flags & LOAD_MIPCHAIN) && !AppendToMipchain(texture, layout, level, *upload))
                        return false;
                }
            return true;
        }

        // Where a pixmap's image lies after the headers: a face's chain follows the whole chains of the faces
        // before it; a volume's slice lies inside its level, after the levels before it.
        uint64_t ImageOffset(const Layout& layout, int face, int level)
        {
            // With levels of 64, 16 and 4 bytes, level 1 of face 2 starts at 2 * 84 + 64 = 232. In
            // a volume whose level 1 has two slices, slice 1 of that level starts at 64 + 16 / 2 =
            // 72.
            uint64_t offset = 0;
            for (int i = 0; i < layout.levels; ++i)
            {
                if (i < level)
                    offset += layout.LevelBytes(i);
                if (!layout.Volume())
                    offset += uint64_t(face) * layout.LevelBytes(i);
            }
            if (layout.Volume())
                offset += uint64_t(face) * (layout.LevelBytes(level) / uint64_t(layout.LevelDepth(level)));
            return offset;
        }

        // A pixmap receives one 2D image: a face (or array layer) of a level, or a slice of a volume's level.
        bool LoadPixmap(Stream& stream, Pixmap& pixmap, const Layout& layout)
        {
            // The pixmap's own fields say which image is wanted, so the caller must have set them
            // before the load.
            const int face = pixmap.layer, level = pixmap.miplevel;
            const bool levelfound = level >= 0 && level < layout.levels;
            // A level the file lacks gives 0 faces, so the next check refuses every face for it.
            // For a volume the number of slices depends on the level asked for.
            const int faces = !levelfound ? 0 : layout.Volume() ? layout.LevelDepth(level) : layout.layers;
            if (face < 0 || face >= faces)
                return Fail("Error: The DDS file has no face " + std::to_string(face) + " at mipmap level " +
                            std::to_string(level) + ".");
            const iVec2 size(MipmapExtent(layout.width, level), MipmapExtent(layout.height, level));
            // The depth of 1 limits the read to a single image, even in a volume.
            const uint64_t bytes = GetTextureDataSize(uint64_t(size.x), uint64_t(size.y), 1, layout.file);
            // The offset counts from the end of the headers, which is where ReadHeader left the
            // stream.
            Skip(stream, ImageOffset(layout, face, level));
            auto data = CreateBuffer(bytes);
            if (!ReadExactly(stream, data->Data(), bytes))
                return Fail("Error: DDS data truncated.");
            // The fields are set only after the read succeeded, so a failed load leaves the pixmap
            // as it was. The bytes stay in the stored format, with none of the conversion
            // LoadTexture does.
            pixmap.format = layout.file;
            pixmap.size = size;
            pixmap.blocksize = GetBlockSize(layout.file);
            // In formats with 4 by 4 blocks a level smaller than a block still counts as one
            // block: 2 by 2 pixels give 1 by 1, 64 by 64 give 16 by 16.
            pixmap.blocks = pixmap.blocksize == 4 ? iVec2(std::max(size.x / 4, 1), std::max(size.y / 4, 1)) : size;
            pixmap.bytesperblock = GetFormatBytes(layout.file);
            pixmap.pixels = data;
            // Describes the whole file, not the image just read: the top level's extents, the
            // layer count or depth, and the type.
            pixmap.loaderinfo.size = iVec3(layout.width, layout.height, layout.layers);
            pixmap.loaderinfo.values[0] = int32_t(layout.type);
            return true;
        }

        bool LoadDds(Stream& stream, const std::shared_ptr<Object>& asset, LoadFlags flags)
        {
            Texture* const texture = asset ? AsTexture(*asset) : nullptr;
            auto pixmap = std::dynamic_pointer_cast<Pixmap>(asset);
            // Anything but a texture or a pixmap, a null asset included, is refused before the
            // stream is touched.
            if (!texture && !pixmap)
                return false;
            Header header;
            switch (ReadHeader(stream, header))
            {
            case HeaderRead::NotDds: return false;
            case HeaderRead::Bad: return Fail("Error: Invalid DDS header.");
            case HeaderRead::Good: break;
            }
            Layout layout;
            Outcome outcome = ReadShape(header, layout);
            // Runs only when the shape was accepted, so a refused or failed shape does not print a
            // second message about the format.
            if (outcome == Outcome::Ready)
                outcome = ReadFormat(header, layout);
            if (outcome != Outcome::Ready)
                return false;
            // Nothing is allocated for a file that cannot hold what its header promises.
            if (layout.TotalBytes() > Remaining(stream))
                return Fail("Error: DDS data truncated.");
            // The texture takes precedence; the pixmap is non-null whenever `texture` is null, by
            // the check at the top.
            return texture ? LoadTexture(stream, *texture, layout, flags) : LoadPixmap(stream, *pixmap, layout);
        }
    }

    DDSTextureLoader::DDSTextureLoader()
    {
        extensions = {u"dds"};
    }

    // Refuses a null stream here because the call below dereferences it; a null asset is turned
    // away in LoadDds.
    bool DDSTextureLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags)
    {
        if (!stream)
            return false;
        return Guarded("DDS file", [&] { return LoadDds(*stream, asset, flags); });
    }
}
