// The DDS writer: checks of the mip chain, the levels it builds (image/MipmapGeneration makes 2D levels), and the
// header for each format.
#include "image/DdsWriter.h"

#include "assets/AssetFlags.h"
#include "assets/GameEngine.h"
#include "assets/Plugin.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "image/MipmapGeneration.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "core/Stream.h"
#include "math/ScalarMath.h"
#include "platform/FileReplacement.h"

#include <cstring>
#include <string>

namespace Vornek
{
    namespace
    {
        // Puts the first character in the lowest byte: 'D', 'X', 'T', '1' gives 0x31545844.
        // FileWriter::Int writes the low byte first, so the letters appear in reading order in the
        // file.
        constexpr uint32_t FourCC(char a, char b, char c, char d)
        {
            // The casts through uint8_t keep a negative char from spreading its sign over the
            // higher bytes.
            return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
                   uint32_t(uint8_t(d)) << 24;
        }

        // Header flags.
        constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000;
        constexpr uint32_t kMipMapCount = 0x20000, kLinearSize = 0x80000, kDepth = 0x800000;
        // Pixel format flags.
        constexpr uint32_t kAlphaPixels = 0x1, kFourCC = 0x4, kRgb = 0x40, kLuminance = 0x20000;
        // WriteFile compares the FourCC with this value to decide whether the five words of the
        // extended header follow the legacy one.
        constexpr uint32_t kDx10 = FourCC('D', 'X', '1', '0');

        // A format is named either by its FourCC or by a bit count and channel masks. The fields
        // of the other way stay zero and are written as zeros.
        struct PixelFormat
        {
            uint32_t flags = 0;
            uint32_t fourCC = 0;
            uint32_t bitCount = 0;
            uint32_t masks[4] = {0, 0, 0, 0};
            uint32_t dxgiFormat = 0; // with the "DX10" FourCC
        };

        // The pixel format of each format the writer knows; false for the others. A format the legacy header
        // cannot name exactly (an integer format with a normalised twin, an sRGB block format) gets the DX10 header.
        bool DescribeFormat(TextureFormat format, PixelFormat& pf)
        {
            // Fills in the FourCC way. The DXGI number reaches the file only when the code is
            // kDx10, so the legacy codes leave it at zero.
            auto fourCC = [&](uint32_t code, uint32_t dxgi = 0, uint32_t flags = kFourCC) {
                pf.flags = flags;
                pf.fourCC = code;
                pf.dxgiFormat = dxgi;
            };
            // Fills in the mask way and leaves the FourCC at zero. The masks are in the order red,
            // green, blue, alpha, which is also their order in the header.
            auto masked = [&](uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
                pf.flags = flags;
                pf.bitCount = bits;
                pf.masks[0] = r, pf.masks[1] = g, pf.masks[2] = b, pf.masks[3] = a;
            };
            // The cases are the numeric values of TextureFormat, so renumbering that enumeration
            // would silently change which header a format gets.
            switch (int(format))
            {
            case 9: masked(kLuminance, 8, 0xFF, 0, 0, 0); return true;
            case 23: masked(kRgb, 24, 0xFF, 0xFF00, 0xFF0000, 0); return true;
            case 37: masked(kRgb | kAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000); return true;
            // Differs from case 37 in the red and blue masks: here blue is in the lowest byte of
            // the texel, there red is.
            case 44: masked(kRgb | kAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000); return true;
            case 70: masked(kLuminance, 16, 0xFFFF, 0, 0, 0); return true;
            case 41: fourCC(kDx10, 30); return true; // R8G8B8A8_UINT
            case 74: fourCC(kDx10, 57); return true; // R16_UINT
            case 76: fourCC(kDx10, 54); return true; // R16_FLOAT
            // The legacy float formats put a plain number in the FourCC field instead of four
            // letters.
            case 97: fourCC(113); return true;       // A16B16G16R16F
            case 100: fourCC(114); return true;      // R32F
            case 109: fourCC(116); return true;      // A32B32G32R32F
            case 131: fourCC(FourCC('D', 'X', 'T', '1')); return true;
            // Shares its FourCC with case 131; the alpha flag is the one thing that tells the two
            // apart in the file.
            case 133: fourCC(FourCC('D', 'X', 'T', '1'), 0, kFourCC | kAlphaPixels); return true;
            case 135: fourCC(FourCC('D', 'X', 'T', '3')); return true;
            case 136: fourCC(kDx10, 75); return true; // BC2_UNORM_SRGB
            case 137: fourCC(FourCC('D', 'X', 'T', '5')); return true;
            case 139: fourCC(kDx10, 80); return true;
            case 140: fourCC(kDx10, 81); return true;
            case 141: fourCC(kDx10, 83); return true;
            case 142: fourCC(kDx10, 84); return true;
            case 143: fourCC(kDx10, 95); return true;
            case 144: fourCC(kDx10, 96); return true;
            case 145: fourCC(kDx10, 98); return true;
            case 146: fourCC(kDx10, 99); return true;
            default: return false;
            }
        }

        // A side passes when Pow2 returns it unchanged. Zero and negative values are turned away
        // before Pow2 is called.
        bool IsPowerOfTwo(int value)
        {
            return value >= 1 && value == Pow2(value);
        }

        // Rounds down but not below 1: 5 gives 2, and 1 stays 1, so a long side can go on
        // shrinking after a short one has reached its end.
        int Half(int side)
        {
            return std::max(side / 2, 1);
        }

        // Returns false so that a check can print its line and refuse in one statement.
        // CountLevels, whose failure value is 0, ignores the result.
        bool Fail(const std::string& message)
        {
            Print(message);
            return false;
        }

        // Size of one volume level in texels; the depth is the number of slices, each stored as a
        // pixmap of its own.
        struct Extent
        {
            int width, height, depth;
        };

        // The levels of a volume: each side halves (rounding down, at least 1) until all three are 1. A block
        // format stops at the last level that still holds whole blocks.
        std::vector<Extent> VolumeLevels(int width, int height, int depth, int blockEdge)
        {
            // The full size is listed without a test, so the result has at least one level. For
            // 8x4x2 and a block edge of 1 the levels are 8x4x2, 4x2x1, 2x1x1 and 1x1x1.
            std::vector<Extent> levels{{width, height, depth}};
            for (;;)
            {
                const Extent& last = levels.back();
                if (last.width == 1 && last.height == 1 && last.depth == 1)
                    break;
                // Worked out in full before push_back, which may move the elements and leave the
                // reference `last` dangling.
                const Extent next{Half(last.width), Half(last.height), Half(last.depth)};
                // Depth is not compared, because blocks are flat and lie within one slice. With a
                // block edge of 4, 8x4x2 stops at its first level, as the next would be only 2
                // high.
                if (next.width < blockEdge || next.height < blockEdge)
                    break;
                levels.push_back(next);
            }
            return levels;
        }

        // How many levels a 2D chain has below a level of this size: it ends at 1 in either side, or below a whole
        // block.
        int LevelsBelow(int width, int height, int blockEdge)
        {
            // With a block edge of 1, 8x2 has one level below it, 4x1, where a volume would go on
            // to 1x1x1. With an edge of 4, 16x16 has two, 8x8 and 4x4.
            int count = 0;
            while (width > 1 && height > 1 && Half(width) >= blockEdge && Half(height) >= blockEdge)
            {
                width = Half(width);
                height = Half(height);
                ++count;
            }
            return count;
        }

        // The form a level is resized in: RGBA bytes for block formats, else the level itself.
        std::shared_ptr<Pixmap> Decompressed(const std::shared_ptr<Pixmap>& level)
        {
            // Outside the block formats the result is the same pixmap, not a copy, so writing to
            // it would change the stored level. Convert can yield null, which the caller has to
            // test.
            return IsBlockFormat(level->format) ? level->Convert(TEXTURE_RGBA) : level;
        }

        // The levels below `level` in the chain's format, appended to `chain`, with the line of each failure
        // (`resizeFailure` may be null: no line).
        bool AppendLevels(const std::shared_ptr<Pixmap>& level, TextureFormat format, Mipchain& chain,
                          const char* resizeFailure)
        {
            // The count is zero when the level cannot be halved any further.
            const int count = LevelsBelow(level->size.x, level->size.y, GetBlockSize(format));
            switch (AppendMipmaps(level, format, count, chain))
            {
            case MipmapFailure::None:
                return true;
            case MipmapFailure::Decompress:
                return Fail("Error: Failed to convert compressed image for mipmap generation");
            case MipmapFailure::Resize:
                // Without a text the failure is still reported to the caller, just not printed.
                return resizeFailure ? Fail(resizeFailure) : false;
            case MipmapFailure::Compress:
                return Fail("Error: Failed to compress image for mipmap generation");
            }
            // Reached only if AppendMipmaps returns a value that none of the cases covers.
            return false;
        }

        // The mean of two slices of one size and format, channel by channel in the format's own precision.
        std::shared_ptr<Pixmap> AverageSlices(const Pixmap& a, const Pixmap& b)
        {
            auto mean = CreatePixmap(a.size.x, a.size.y, a.format);
            if (!mean)
                return nullptr;
            // Byte channels can be averaged straight over the buffers without regard to channel
            // count or row layout, provided both slices have buffers of equal size.
            if (GetPixelGroup(a.format) == PixelGroup::Bytes)
            {
                const auto* first = reinterpret_cast<const uint8_t*>(a.pixels->Data());
                const auto* second = reinterpret_cast<const uint8_t*>(b.pixels->Data());
                auto* out = reinterpret_cast<uint8_t*>(mean->pixels->Data());
                // The sum is formed as an int, so 255 + 255 does not wrap. Halves are dropped: 3
                // and 4 give 3.
                for (uint64_t i = 0, n = mean->pixels->GetSize(); i < n; ++i)
                    out[i] = uint8_t((first[i] + second[i]) >> 1);
                return mean;
            }
            // Other formats go through Sample and WritePixel, which do the unpacking and packing
            // of the texel.
            for (int x = 0; x < a.size.x; ++x)
                for (int y = 0; y < a.size.y; ++y)
                    mean->WritePixel(x, y, (a.Sample(iVec2(x, y)) + b.Sample(iVec2(x, y))) * 0.5f);
            return mean;
        }

        // Starts from the first pixmap alone; further levels the caller may have passed are left
        // out and built anew. The null text makes a failed resize silent here.
        bool BuildPlaneLevels(const Mipchain& given, Mipchain& chain)
        {
            chain.push_back(given.front());
            return AppendLevels(given.front(), given.front()->format, chain, nullptr);
        }

        // Expects one full-size image per face and places the built levels of a face directly
        // behind it. CountLevels and the file use the same order: face 0 with its levels, then
        // face 1, and so on.
        bool BuildCubeLevels(const Mipchain& given, int layers, Mipchain& chain)
        {
            if (int(given.size()) != layers)
                return Fail("Error: SaveTexture with SAVE_GENMIPMAPS expects " + std::to_string(layers) +
                            " images in mipchain");
            const TextureFormat format = given.front()->format;
            for (const auto& face : given)
            {
                // The face goes in before its own levels, since AppendLevels adds just the smaller
                // ones.
                chain.push_back(face);
                if (!AppendLevels(face, format, chain, "Error: Failed tp resize image"))
                    return false;
            }
            return true;
        }

        // Builds a volume level by level: the slices of one level are stored, then resized and
        // averaged in pairs to give the next. The chain therefore holds whole levels one after
        // another, unlike a cube's; a 4x4x4 volume with a block edge of 1 gives 4 + 2 + 1 slices.
        bool BuildVolumeLevels(const Mipchain& given, int layers, Mipchain& chain)
        {
            if (int(given.size()) != layers)
                return Fail("Error: SaveTexture with SAVE_GENMIPMAPS expects " + std::to_string(layers) +
                            " images in mipchain");
            const TextureFormat format = given.front()->format;
            const std::vector<Extent> levels =
                VolumeLevels(given.front()->size.x, given.front()->size.y, layers, GetBlockSize(format));
            // Copies the pointers, so replacing entries in the loop leaves the caller's chain as
            // it was.
            Mipchain slices = given;
            for (std::size_t level = 0;; ++level)
            {
                Mipchain working; // the slices in the form they are resized and averaged in
                for (auto& slice : slices)
                {
                    // Applies from the second level on, when slices of a block format arrive as
                    // resized RGBA and have to be compressed again. The slices of the first level
                    // already have this format.
                    if (slice->format != format)
                    {
                        slice = slice->Convert(format);
                        if (!slice)
                            return Fail("Error: Failed to convert mipmap image");
                    }
                    chain.push_back(slice);
                    // The next level is made from the slice as stored, so for a block format it is
                    // decoded again from its compressed form.
                    working.push_back(Decompressed(slice));
                    if (!working.back())
                        return Fail("Error: Failed to convert compressed image for mipmap generation.");
                }
                // The way out on success. VolumeLevels returns at least one level, so `level`
                // reaches the last one and levels[level + 1] below stays in range.
                if (level + 1 == levels.size())
                    return true;
                const Extent& next = levels[level + 1];
                Mipchain nextSlices;
                // CheckChain has required a power-of-two depth, so above depth 1 every slice 2i
                // has a partner 2i + 1: depth 4 pairs slices 0 with 1 and 2 with 3.
                for (int i = 0; i < next.depth; ++i)
                {
                    auto first = working[std::size_t(2 * i)]->Resize(next.width, next.height, 1);
                    if (!first)
                        return false;
                    // At depth 1 there is nothing left to average, and only the sides shrink. An
                    // 8x8x2 volume averages its two slices into 4x4x1, then simply resizes that to
                    // 2x2x1.
                    if (working.size() == 1)
                    {
                        nextSlices.push_back(first);
                        continue;
                    }
                    auto second = working[std::size_t(2 * i + 1)]->Resize(next.width, next.height, 1);
                    if (!second)
                        return false;
                    // Both slices have already been resized to the new size, which AverageSlices
                    // needs because it walks them in step.
                    nextSlices.push_back(AverageSlices(*first, *second));
                }
                slices = std::move(nextSlices);
            }
        }

        // The number of levels per layer, after checking every pixmap's size; 0 when the chain does not fit.
        int CountLevels(TextureType type, const Mipchain& chain, int layers)
        {
            // Reads the first pixmap without a test, so CheckChain must have passed. Its size is
            // the full size from which the expected size of each other image follows.
            const int width = chain.front()->size.x;
            const int height = chain.front()->size.y;
            if (type == TEXTURE_3D)
            {
                const std::vector<Extent> levels =
                    VolumeLevels(width, height, layers, GetBlockSize(chain.front()->format));
                // The number of images in a complete chain is the sum of the depths, because each
                // level has fewer slices than the one before until depth 1.
                std::size_t total = 0;
                for (const Extent& level : levels)
                    total += std::size_t(level.depth);
                std::vector<Extent> used;
                // A volume may come with its complete chain or with the full-size slices alone.
                // For 4x4x4 and a block edge of 1 that means 7 or 4 images; other counts are
                // refused.
                if (chain.size() == total)
                    used = levels;
                else if (chain.size() == std::size_t(layers))
                    used = {levels.front()};
                else
                {
                    Fail("Error: Incorrect numbers of images in mipchain");
                    return 0;
                }
                // Runs on across the levels, matching the order in which BuildVolumeLevels stores
                // the slices.
                std::size_t index = 0;
                for (std::size_t k = 0; k < used.size(); ++k)
                    for (int slice = 0; slice < used[k].depth; ++slice, ++index)
                        if (chain[index]->size != iVec2(used[k].width, used[k].height))
                        {
                            Fail("Error: Incorrect mipmap size at layer " + std::to_string(slice) + ", level " +
                                 std::to_string(k));
                            return 0;
                        }
                return int(used.size());
            }
            // An image count that does not divide evenly among the layers is refused without a
            // line. CheckChain has made sure that `layers` is at least 1, so the division is
            // defined.
            if (chain.size() % std::size_t(layers) != 0)
                return 0;
            const int count = int(chain.size() / std::size_t(layers));
            for (int layer = 0; layer < layers; ++layer)
            {
                // Each layer starts again from the full size, since its levels stand together in
                // the chain.
                int w = width, h = height;
                // With three levels per face, level 1 of face 2 is image 2 * 3 + 1 = 7. Sides
                // follow Half, so 8x2 is followed by 4x1 and then 2x1.
                for (int level = 0; level < count; ++level, w = Half(w), h = Half(h))
                    if (chain[std::size_t(layer * count + level)]->size != iVec2(w, h))
                    {
                        Fail("Error: Incorrect mipmap size at layer " + std::to_string(layer) + ", level " +
                             std::to_string(level));
                        return 0;
                    }
            }
            return count;
        }

        // Appends to a vector owned by the caller, which must outlive the writer.
        class FileWriter
        {
        public:
            explicit FileWriter(std::vector<uint8_t>& file) : file(file) {}
            void Int(uint32_t value)
            {
                // Splitting the value by shifts gives little-endian output whatever the byte order
                // of the machine.
                const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                                          uint8_t(value >> 24)};
                file.insert(file.end(), bytes, bytes + 4);
            }
            void Bytes(Buffer& buffer)
            {
                const auto* data = reinterpret_cast<const uint8_t*>(buffer.Data());
                file.insert(file.end(), data, data + buffer.GetSize());
            }

        private:
            std::vector<uint8_t>& file;
        };

        // Appends the 4-byte signature, the 124-byte header, for kDx10 another 20 bytes, and then
        // the pixels. It checks nothing itself: BuildDdsFile has to settle the chain, the level
        // count and the format first.
        void WriteFile(TextureType type, const Mipchain& chain, int layers, int levels, const PixelFormat& pf,
                       std::vector<uint8_t>& file)
        {
            const Pixmap& first = *chain.front();
            const bool block = IsBlockFormat(first.format);
            uint32_t flags = kCaps | kHeight | kWidth | kPixelFormat | kMipMapCount;
            flags |= block ? kLinearSize : kPitch;
            if (type == TEXTURE_3D)
                flags |= kDepth;
            // Block formats state the byte size of the first image, others the bytes of one row:
            // 256 texels of 4 bytes give 1024.
            const uint32_t pitchOrLinearSize = block ? uint32_t(first.pixels->GetSize())
                                                     : uint32_t(first.size.x) * uint32_t(first.bytesperblock);
            FileWriter out(file);
            out.Int(FourCC('D', 'D', 'S', ' '));
            // The size of the header without the signature. It covers the 31 words from here up to
            // the optional DX10 part, so adding or dropping a word would shift the pixels.
            out.Int(124);
            out.Int(flags);
            out.Int(uint32_t(first.size.y));
            out.Int(uint32_t(first.size.x));
            out.Int(pitchOrLinearSize);
            // Written for every type, so a cube puts 6 here, but the header flag that declares a
            // depth is set for volumes only.
            out.Int(uint32_t(layers));
            out.Int(uint32_t(levels));
            for (int i = 0; i < 11; ++i)
                out.Int(0);
            // The size of the pixel format part: this word, flags, FourCC, bit count and four
            // masks make 8 words of 4 bytes.
            out.Int(32);
            out.Int(pf.flags);
            out.Int(pf.fourCC);
            out.Int(pf.bitCount);
            for (uint32_t mask : pf.masks)
                out.Int(mask);
            out.Int(0x00401008); // complex, texture, mipmap
            // For a cube these are the cube map bit, 0x200, and the six face bits, 0xFC00; for a
            // volume, the volume bit.
            out.Int(type == TEXTURE_CUBE ? 0x0000FE00u : type == TEXTURE_3D ? 0x00200000u : 0u);
            out.Int(0);
            out.Int(0);
            out.Int(0);
            if (pf.fourCC == kDx10)
            {
                out.Int(pf.dxgiFormat);
                // The resource dimension: 4 is a 3D texture, 3 a 2D one. A cube counts as 2D and
                // is marked by the misc flag in the next word.
                out.Int(type == TEXTURE_3D ? 4 : 3);
                out.Int(type == TEXTURE_CUBE ? 4 : 0);
                // The array size counts whole cubes, not faces, so it is 1 for a cube as well.
                out.Int(1);
                out.Int(0);
            }
            // The pixels follow in chain order with nothing between them, so the order checked by
            // CountLevels is the order a reader finds.
            for (const auto& pixmap : chain)
                out.Bytes(*pixmap->pixels);
        }

        // Sets the ground for the rest of the writer: after it passes, the chain is not empty,
        // each pixmap has pixels, the formats agree and the layer count suits the type. Sizes are
        // left to CountLevels.
        bool CheckChain(TextureType type, const Mipchain& chain, int layers, int flags)
        {
            // The first pixmap is tested ahead of the loop because the loop compares every format
            // with its format.
            if (chain.empty() || !chain.front())
                return Fail("Error: Mipchain must contain at least one pixmap.");
            for (const auto& pixmap : chain)
            {
                if (!pixmap || !pixmap->pixels)
                    return Fail("Error: Cannot save virtual pixmap");
                if (pixmap->format != chain.front()->format)
                    return Fail("Error: All pixmaps in mipchain must use the same pixel format");
            }
            // Power-of-two sides halve without remainder down to 1, and a power-of-two depth lets
            // BuildVolumeLevels pair its slices. Without the flag other sizes are accepted.
            if (flags & SAVE_BUILD_MIPMAPS)
            {
                const Pixmap& first = *chain.front();
                if (!IsPowerOfTwo(first.size.x) || !IsPowerOfTwo(first.size.y) ||
                    (type == TEXTURE_3D && !IsPowerOfTwo(layers)))
                    return Fail("Error: SAVE_GENMIPMAPS requires power-of-two sized images");
            }
            if (type == TEXTURE_2D && layers != 1)
                return Fail("SaveTexture with type TEXTURE_2D requires layers be set to 1");
            if (type == TEXTURE_CUBE && layers != 6)
                return Fail("SaveTexture with type TEXTURE_CUBE requires layers be set to 6");
            // Still matters for volumes, whose layer count has no fixed value; CountLevels would
            // divide by a zero count for types other than these three.
            if (layers < 1)
                return Fail("Error: Incorrect numbers of images in mipchain");
            return true;
        }
    }

    bool CheckMipchain(TextureType type, const Mipchain& mipchain, int layers, int flags)
    {
        return CheckChain(type, mipchain, layers, flags);
    }

    // Checks the chain, builds missing levels if asked, then matches sizes and format before a
    // byte is written. On failure `file` is left empty, because WriteFile comes last.
    bool BuildDdsFile(TextureType type, const Mipchain& mipchain, int layers, int flags, std::vector<uint8_t>& file)
    {
        file.clear();
        if (!CheckChain(type, mipchain, layers, flags))
            return false;
        // For a type other than these three the flag has no effect and the chain is saved as
        // given.
        if ((flags & SAVE_BUILD_MIPMAPS) && (type == TEXTURE_2D || type == TEXTURE_3D || type == TEXTURE_CUBE))
        {
            Mipchain built;
            const bool made = type == TEXTURE_2D   ? BuildPlaneLevels(mipchain, built)
                              : type == TEXTURE_3D ? BuildVolumeLevels(mipchain, layers, built)
                                                   : BuildCubeLevels(mipchain, layers, built);
            if (!made)
                return false;
            // The built chain passes through the same checks as one from a caller. Clearing the
            // flag is what ends the recursion.
            return BuildDdsFile(type, built, layers, flags & ~SAVE_BUILD_MIPMAPS, file);
        }
        const int blockEdge = GetBlockSize(mipchain.front()->format);
        // Applies to every level, so a block-compressed chain has to stop before a side drops
        // below one block.
        for (const auto& pixmap : mipchain)
            if (pixmap->size.x < blockEdge || pixmap->size.y < blockEdge)
                return Fail("Error: Mipchain contains mipmaps with dimensoins smaller than the format's block size.");
        // Zero stands for a chain that does not fit, since a valid one has at least one level.
        const int levels = CountLevels(type, mipchain, layers);
        if (levels == 0)
            return false;
        PixelFormat pf;
        if (!DescribeFormat(mipchain.front()->format, pf))
            return Fail("Error: Unsupported pixel format " + std::to_string(int(mipchain.front()->format)) +
                        " can't be saved to DDS.");
        WriteFile(type, mipchain, layers, levels, pf, file);
        return true;
    }

    namespace
    {
        // Lower-casing the extension makes "DDS" and "dds" choose the same writer.
        bool IsDdsPath(const WString& path)
        {
            return ExtractExt(path).Lower() == WString(u"dds");
        }

        // The first plug-in that saves the texture into the stream, in the engine's order.
        bool SaveThroughPlugins(const std::shared_ptr<Stream>& stream, TextureType type, const Mipchain& mipchain,
                                int layers, int flags)
        {
            // Plug-ins receive the size and format of the first pixmap, so the chain must have
            // passed CheckChain before this call.
            const Pixmap& first = *mipchain.front();
            // A plug-in without a SaveTexture export is skipped, and one that returns false passes
            // the turn to the next.
            for (const auto& plugin : Core::GetGameEngine()->GetPlugins())
                if (plugin->exports.SaveTexture &&
                    plugin->SaveTexture(stream, int(type), first.size.x, first.size.y, int(first.format), mipchain,
                                        layers, flags))
                    return true;
            return false;
        }

        // The steps run in order and stop at the first failure, so Commit is not reached unless
        // the file was opened and the data written.
        bool WriteWholeFile(const WString& path, const void* data, std::size_t size)
        {
            Platform::FileReplacement replacement(Core::NativePath(RealPath(path)));
            return replacement.IsOpen() && replacement.Write(data, size) && replacement.Commit();
        }

        // The saved file in memory: the DDS writer's for ".dds", else what a plug-in writes into a buffer stream.
        bool SaveToMemory(const WString& path, TextureType type, const Mipchain& mipchain, int layers, int flags,
                          std::vector<uint8_t>& file)
        {
            // Needed here for the plug-in branch, which reads the first pixmap unchecked;
            // BuildDdsFile repeats the check for its own callers.
            if (!CheckChain(type, mipchain, layers, flags))
                return false;
            if (IsDdsPath(path))
                return BuildDdsFile(type, mipchain, layers, flags, file);
            auto stream = CreateBufferStream(nullptr, path);
            // A plug-in's success is not enough: without a buffer in the stream there would be
            // nothing to copy.
            if (!SaveThroughPlugins(stream, type, mipchain, layers, flags) || !stream->data)
                return false;
            const auto* bytes = reinterpret_cast<const uint8_t*>(stream->data->Data());
            file.assign(bytes, bytes + stream->data->GetSize());
            return true;
        }
    }

    // Builds the complete file in memory before opening the target, so a bad chain or an
    // unsupported format does not touch the disk.
    bool SaveTexture(const WString& path, TextureType type, const Mipchain& mipchain, int layers, int flags)
    {
        // Silences the two lines printed here; the reasons printed through Fail still appear.
        const bool quiet = flags & SAVE_QUIET;
        if (!quiet)
            Print(u"Saving texture \"" + Core::ShownPath(RealPath(path)) + u"\"");
        std::vector<uint8_t> file;
        if (SaveToMemory(path, type, mipchain, layers, flags, file) && WriteWholeFile(path, file.data(), file.size()))
            return true;
        if (!quiet)
            Print(u"Error: Failed to save texture \"" + Core::ShownPath(RealPath(path)) + u"\".");
        return false;
    }

    // The path of the stream, not an argument, decides between the DDS writer and the plug-ins.
    // Plug-ins write straight into the caller's stream here, without a buffer between.
    bool SaveTexture(const std::shared_ptr<Stream>& stream, TextureType type, const Mipchain& mipchain, int layers,
                     int flags)
    {
        if (!stream || !CheckChain(type, mipchain, layers, flags))
            return false;
        if (!IsDdsPath(stream->path))
            return SaveThroughPlugins(stream, type, mipchain, layers, flags);
        // Built apart from the stream so that a failure leaves the stream without a partial DDS
        // file.
        std::vector<uint8_t> file;
        if (!BuildDdsFile(type, mipchain, layers, flags, file))
            return false;
        stream->Write(file.data(), file.size());
        return true;
    }
}
