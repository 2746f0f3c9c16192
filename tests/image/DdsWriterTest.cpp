/*
 * Checks the exact bytes of DDS files that BuildDdsFile assembles in memory, without going through
 * the disk. A test makes its pixmaps, hands them to Build as a chain, and Build leaves the result
 * in the fixture's `file`, where At reads header fields by byte offset. Pixel data starts at byte
 * 128, or at 148 when the FourCC is "DX10" and a 20-byte extension header follows the main one.
 * Expected file sizes are written out level by level, so a missing or extra mipmap shows up as a
 * wrong size. Refused chains are checked through the printed message and an empty `file`.
 */
#include "assets/AssetFlags.h"
#include "image/DdsWriter.h"
#include "image/Pixmap.h"
#include "tests/image/PixmapTestSupport.h"
#include "tests/image/TestImages.h"

#include <gtest/gtest.h>

#include <Imath/half.h>

#include <numeric>

using namespace Vornek;
using namespace Vornek::PixmapTest;

namespace
{
    // `file` is shared by Build and At, so At describes the latest Build. A test that builds
    // several files must finish its checks on one before building the next.
    class DdsWriter : public Fixture
    {
    protected:
        // Builds the file; on success it is kept in `file`.
        bool Build(TextureType type, const Mipchain& chain, int layers = 1, int flags = 0)
        {
            return BuildDdsFile(type, chain, layers, flags, file);
        }

        // Reads a little-endian 32-bit field by starting at its highest byte and shifting down to
        // the lowest: bytes 00 04 00 00 give 0x400, or 1024. EXPECT_LE reports a field beyond the
        // end but does not stop, and file.at then throws instead of reading outside the buffer.
        uint32_t At(std::size_t offset) const
        {
            EXPECT_LE(offset + 4, file.size());
            uint32_t value = 0;
            for (int i = 3; i >= 0; --i)
                value = value << 8 | file.at(offset + std::size_t(i));
            return value;
        }

        std::vector<uint8_t> file;
    };

    std::shared_ptr<Pixmap> Photo(int width, int height, uint64_t seed = 5)
    {
        return Make(width, height, TEXTURE_RGBA, TestImages::Photographic(width, height, seed).rgba);
    }

    // Fills a pixmap with the bytes 0, 1, 2 and so on, starting again at 0 after 255, so a byte's
    // value tells its place in the level. The first pixmap is made just to learn how many bytes
    // this size and format take.
    std::shared_ptr<Pixmap> Counting(int width, int height, TextureFormat format)
    {
        auto pixmap = CreatePixmap(width, height, format);
        Bytes bytes(pixmap->pixels->GetSize());
        std::iota(bytes.begin(), bytes.end(), uint8_t(0));
        return Make(width, height, format, bytes);
    }

    constexpr uint32_t kRequiredFlags = 0x1007 | 0x20000; // caps, height, width, pixel format, mipmap count
    // These say what the field at offset 20 means: bytes per row for plain formats (kPitch) or the
    // byte size of level 0 for block formats (kLinearSize). kDepth marks the depth field at offset
    // 24 as valid and is expected for volumes.
    constexpr uint32_t kPitch = 0x8, kLinearSize = 0x80000, kDepth = 0x800000;

    // Packs the first character into the lowest byte, the order in which At reads the file. Going
    // through uint8_t first keeps a negative char from spreading its sign into the higher bytes.
    // The code must have at least four characters.
    uint32_t FourCC(const char* code)
    {
        return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
               uint32_t(uint8_t(code[3])) << 24;
    }

    TEST_F(DdsWriter, SingleRgbaImageHasAPlainHeader)
    {
        auto image = Photo(256, 256);
        ASSERT_TRUE(Build(TEXTURE_2D, {image}));
        EXPECT_EQ(file.size(), 128u + 262144u);
        EXPECT_EQ(At(0), FourCC("DDS "));
        EXPECT_EQ(At(4), 124u);
        EXPECT_EQ(At(8), kRequiredFlags | kPitch);
        // Height comes before width in the header, at offsets 12 and 16. A square image cannot
        // show a swap of the two.
        EXPECT_EQ(At(12), 256u);
        EXPECT_EQ(At(16), 256u);
        // The pitch is 256 pixels x 4 bytes.
        EXPECT_EQ(At(20), 1024u);
        EXPECT_EQ(At(24), 1u);
        EXPECT_EQ(At(28), 1u);
        EXPECT_EQ(At(76), 32u);
        // 0x41 is the RGB flag 0x40 with the alpha flag 0x1. With no FourCC, a reader relies on
        // the bit count and the four masks below; red is 0xFF because it is the first byte of a
        // pixel in memory.
        EXPECT_EQ(At(80), 0x41u);
        EXPECT_EQ(At(84), 0u);
        EXPECT_EQ(At(88), 32u);
        EXPECT_EQ(At(92), 0xFFu);
        EXPECT_EQ(At(96), 0xFF00u);
        EXPECT_EQ(At(100), 0xFF0000u);
        EXPECT_EQ(At(104), 0xFF000000u);
        // The caps are texture (0x1000), complex (0x8) and mipmap (0x400000), expected even though
        // this file has one level.
        EXPECT_EQ(At(108), 0x401008u);
        EXPECT_EQ(At(112), 0u);
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 128, file.end()), BytesOf(*image));
    }

    TEST_F(DdsWriter, BuiltMipmapsFollowLevelZero)
    {
        ASSERT_TRUE(Build(TEXTURE_2D, {Photo(256, 256)}, 1, SAVE_BUILD_MIPMAPS));
        // Halving 256 down to 1 gives nine levels: 256, 128, 64, 32, 16, 8, 4, 2, 1.
        EXPECT_EQ(At(28), 9u);
        EXPECT_EQ(file.size(), 128u + 4u * (65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1));

        // A strip stops where its short side reaches 1.
        ASSERT_TRUE(Build(TEXTURE_2D, {Photo(256, 64)}, 1, SAVE_BUILD_MIPMAPS));
        // The levels run from 256x64 to 4x1. The 2x1 and 1x1 levels that a full chain would have
        // are not made.
        EXPECT_EQ(At(28), 7u);
        EXPECT_EQ(file.size(), 128u + 4u * (16384 + 4096 + 1024 + 256 + 64 + 16 + 4));

        // Generated levels are the box average of the level above.
        auto grey = Make(2, 2, TEXTURE_RED, {10, 20, 30, 41});
        ASSERT_TRUE(Build(TEXTURE_2D, {grey}, 1, SAVE_BUILD_MIPMAPS));
        EXPECT_EQ(file.size(), 128u + 5u);
        // The four pixels sum to 101, and 101 / 4 = 25.25 is stored as 25.
        EXPECT_EQ(file.back(), 25);
    }

    TEST_F(DdsWriter, BlockFormatsGetMipmapsDownToWholeBlocks)
    {
        for (int format : {TEXTURE_BC1, TEXTURE_BC3, TEXTURE_BC5})
        {
            SCOPED_TRACE(format);
            auto level0 = Photo(64, 32)->Convert(TextureFormat(format));
            ASSERT_NE(level0, nullptr);
            ASSERT_TRUE(Build(TEXTURE_2D, {level0}, 1, SAVE_BUILD_MIPMAPS));
            // The next level would be 4x2, less than one block high, so the chain ends at 8x4.
            EXPECT_EQ(At(28), 4u); // 64x32, 32x16, 16x8, 8x4
            const std::size_t blockBytes = format == TEXTURE_BC1 ? 8 : 16;
            const std::size_t header = format == TEXTURE_BC5 ? 148 : 128;
            // A 64x32 level has 16 x 8 = 128 blocks, and each following level has a quarter of
            // that. BC5 is expected with the extension header, hence its 148 bytes.
            EXPECT_EQ(file.size(), header + blockBytes * (128 + 32 + 8 + 2));
            EXPECT_EQ(At(8), kRequiredFlags | kLinearSize);
            // The linear size covers level 0 alone, not the mipmaps after it.
            EXPECT_EQ(At(20), blockBytes * 128);
        }
        // BC7 has no encoder, so its levels cannot be made.
        auto bc7 = CreatePixmap(8, 8, TEXTURE_BC7);
        // An 8x8 image has four 16-byte blocks. Giving each a valid mode lets them be decoded, so
        // the failure comes from the compressing step, as the message says.
        for (int i = 0; i < 4; ++i)
            bc7->pixels->PokeByte(uint64_t(16 * i), 0x40); // mode 6 blocks
        EXPECT_FALSE(Build(TEXTURE_2D, {bc7}, 1, SAVE_BUILD_MIPMAPS));
        EXPECT_EQ(Printed().back(), "Error: Failed to compress image for mipmap generation");
    }

    TEST_F(DdsWriter, Bc7CarriesTheExtensionHeader)
    {
        auto bc7 = Counting(8, 4, TEXTURE_BC7);
        ASSERT_TRUE(Build(TEXTURE_2D, {bc7}));
        EXPECT_EQ(At(84), FourCC("DX10"));
        EXPECT_EQ(At(80), 0x4u);
        // Two blocks of 16 bytes.
        EXPECT_EQ(At(20), 32u);
        // The extension header: DXGI format 98 (BC7_UNORM), dimension 3 (2D texture), no misc
        // flags, an array of one, and no alpha mode.
        EXPECT_EQ(At(128), 98u);
        EXPECT_EQ(At(132), 3u);
        EXPECT_EQ(At(136), 0u);
        EXPECT_EQ(At(140), 1u);
        EXPECT_EQ(At(144), 0u);
        EXPECT_EQ(file.size(), 148u + 32u);
        // The counting bytes 0 and 1 right at offset 148 show that the data follows the extension
        // header with no gap.
        EXPECT_EQ(file[148], 0);
        EXPECT_EQ(file[149], 1);
    }

    TEST_F(DdsWriter, RgbaIntegerFormatIsAFourCCFormat)
    {
        ASSERT_TRUE(Build(TEXTURE_2D, {CreatePixmap(2, 2, TextureFormat(41))}));
        EXPECT_EQ(At(80), 0x4u); // a FourCC is only read when its flag is set
        EXPECT_EQ(At(84), FourCC("DX10"));
        EXPECT_EQ(At(128), 30u);
        EXPECT_EQ(file.size(), 148u + 16u);
    }

    // One row of the format table. A fourCC of 0 means the format is described by flags and masks.
    // A dxgiFormat of 0 means that no extension header is expected, so the data starts at 128 and
    // not at 148.
    struct FormatHeader
    {
        int format;
        uint32_t pixelFlags;
        uint32_t fourCC;
        uint32_t dxgiFormat;
    };

    TEST_F(DdsWriter, EachFormatHasItsPixelFormat)
    {
        // 0x20000 is the luminance flag and 0x5 is FourCC with alpha, which sets format 133 apart
        // from TEXTURE_BC1 under the same "DXT1". The codes 113, 114 and 116 are numeric format
        // codes stored in the FourCC field, not four letters.
        const FormatHeader cases[] = {
            {TEXTURE_RED, 0x20000, 0, 0},
            {TEXTURE_RGB, 0x40, 0, 0},
            {TEXTURE_BGRA, 0x41, 0, 0},
            {70, 0x20000, 0, 0},
            {74, 0x4, FourCC("DX10"), 57}, // R16_UINT: luminance 16 would read back as R16_UNORM
            {TEXTURE_R16, 0x4, FourCC("DX10"), 54},
            {TEXTURE_RGBA16, 0x4, 113, 0},
            {100, 0x4, 114, 0},
            {109, 0x4, 116, 0},
            {TEXTURE_BC1, 0x4, FourCC("DXT1"), 0},
            {133, 0x5, FourCC("DXT1"), 0},
            {135, 0x4, FourCC("DXT3"), 0},
            {136, 0x4, FourCC("DX10"), 75}, // BC2 sRGB: DXT3 would read back as linear
            {TEXTURE_BC3, 0x4, FourCC("DXT5"), 0},
            {139, 0x4, FourCC("DX10"), 80},
            {140, 0x4, FourCC("DX10"), 81},
            {TEXTURE_BC5, 0x4, FourCC("DX10"), 83},
            {142, 0x4, FourCC("DX10"), 84},
            {143, 0x4, FourCC("DX10"), 95},
            {144, 0x4, FourCC("DX10"), 96},
            {146, 0x4, FourCC("DX10"), 99},
        };
        for (const FormatHeader& c : cases)
        {
            SCOPED_TRACE(c.format);
            auto pixmap = CreatePixmap(4, 4, TextureFormat(c.format));
            ASSERT_TRUE(Build(TEXTURE_2D, {pixmap}));
            EXPECT_EQ(At(80), c.pixelFlags);
            EXPECT_EQ(At(84), c.fourCC);
            const bool block = IsBlockFormat(pixmap->format);
            EXPECT_EQ(At(8), kRequiredFlags | (block ? kLinearSize : kPitch));
            // For plain formats bytesperblock is the size of one pixel, so a row of this
            // 4-pixel-wide image is four times that. For block formats the field holds the whole
            // level.
            EXPECT_EQ(At(20), block ? uint32_t(pixmap->pixels->GetSize()) : 4u * uint32_t(pixmap->bytesperblock));
            // Without the extension header, offset 128 is already pixel data, so the DXGI format
            // is checked just where one is expected.
            if (c.dxgiFormat)
            {
                EXPECT_EQ(At(128), c.dxgiFormat);
            }
            EXPECT_EQ(file.size(), (c.dxgiFormat ? 148u : 128u) + pixmap->pixels->GetSize());
        }
    }

    TEST_F(DdsWriter, UnlistedFormatsAreRefused)
    {
        for (int format : {30, 132, 134, 138, 38})
        {
            SCOPED_TRACE(format);
            EXPECT_FALSE(Build(TEXTURE_2D, {CreatePixmap(4, 4, TextureFormat(format))}));
            EXPECT_EQ(Printed().back(),
                      "Error: Unsupported pixel format " + std::to_string(format) + " can't be saved to DDS.");
            // No Build in this test succeeds, so `file` must stay empty: a refusal may not leave a
            // half-written header behind.
            EXPECT_TRUE(file.empty());
        }
    }

    TEST_F(DdsWriter, CubeMapFacesFollowEachOther)
    {
        Mipchain faces;
        for (int face = 0; face < 6; ++face)
        {
            faces.push_back(CreatePixmap(64, 64, TEXTURE_BC3));
            // The first byte of each face is marked with its number from 1 to 6, so the loop below
            // can tell both the order of the faces and where each one starts.
            faces.back()->pixels->PokeByte(0, uint8_t(face + 1));
        }
        ASSERT_TRUE(Build(TEXTURE_CUBE, faces, 6));
        EXPECT_EQ(At(24), 6u);
        // The cube map flag 0x200 plus the six face flags 0x400 to 0x8000. A reader takes a
        // missing flag as a missing face.
        EXPECT_EQ(At(112), 0xFE00u);
        EXPECT_EQ(At(84), FourCC("DXT5"));
        // 64 / 4 = 16 blocks per side, at 16 bytes a block.
        const std::size_t faceBytes = 16 * 16 * 16;
        EXPECT_EQ(file.size(), 128 + 6 * faceBytes);
        for (int face = 0; face < 6; ++face)
            EXPECT_EQ(file[128 + std::size_t(face) * faceBytes], face + 1);

        Mipchain bc7(6, CreatePixmap(4, 4, TEXTURE_BC7));
        ASSERT_TRUE(Build(TEXTURE_CUBE, bc7, 6));
        // The misc flag 4 marks a cube map in the extension header. The array size beside it stays
        // 1 because it counts whole cubes, not faces.
        EXPECT_EQ(At(136), 4u);
        EXPECT_EQ(At(140), 1u);

        Mipchain rgba(6, Photo(8, 8));
        ASSERT_TRUE(Build(TEXTURE_CUBE, rgba, 6, SAVE_BUILD_MIPMAPS));
        EXPECT_EQ(At(28), 4u);
        EXPECT_EQ(file.size(), 128u + 6u * 4u * (64 + 16 + 4 + 1));
    }

    TEST_F(DdsWriter, VolumeHeaderNamesItsDepth)
    {
        // For a volume the layer count is the depth: four pointers to the same 16x16 pixmap stand
        // for four slices of 1024 bytes each.
        ASSERT_TRUE(Build(TEXTURE_3D, Mipchain(4, Photo(16, 16)), 4));
        EXPECT_EQ(At(8), kRequiredFlags | kPitch | kDepth);
        // 0x200000 is the volume flag, which goes together with the depth flag checked above.
        EXPECT_EQ(At(112), 0x200000u);
        EXPECT_EQ(At(24), 4u);
        EXPECT_EQ(At(28), 1u);
        EXPECT_EQ(file.size(), 128u + 4u * 1024u);
    }

    TEST_F(DdsWriter, VolumeMipmapsRunUntilEverySideIsOne)
    {
        // Deeper than wide: levels 4x4x16, 2x2x8, 1x1x4, 1x1x2, 1x1x1.
        ASSERT_TRUE(Build(TEXTURE_3D, Mipchain(16, Photo(4, 4)), 16, SAVE_BUILD_MIPMAPS));
        // Width and height reach 1 at the third level, but the depth of 16 needs two more. A 2D
        // strip, in contrast, stops as soon as its short side is 1.
        EXPECT_EQ(At(28), 5u);
        EXPECT_EQ(file.size(), 128u + 4u * (16 * 16 + 4 * 8 + 4 + 2 + 1));

        // Block volumes stop at the last level of whole blocks.
        ASSERT_TRUE(Build(TEXTURE_3D, Mipchain(4, Photo(16, 16)->Convert(TEXTURE_BC3)), 4, SAVE_BUILD_MIPMAPS));
        // The slices have 16, 4 and 1 blocks while the depth goes 4, 2, 1. A further level would
        // be 2x2, smaller than a block.
        EXPECT_EQ(At(28), 3u);
        EXPECT_EQ(file.size(), 128u + 16u * (16 * 4 + 4 * 2 + 1));
    }

    TEST_F(DdsWriter, VolumeSlicesAverageInTheirOwnFormat)
    {
        // Two 1x1 slices in several pixel sizes; the next level holds their mean.
        auto halfSlice = [](float value) {
            // R16 holds half floats, so the value's bits are passed low byte first.
            const uint16_t bits = Imath::half(value).bits();
            return Make(1, 1, TEXTURE_R16, {uint8_t(bits), uint8_t(bits >> 8)});
        };
        ASSERT_TRUE(Build(TEXTURE_3D, {halfSlice(1.0f), halfSlice(3.0f)}, 2, SAVE_BUILD_MIPMAPS));
        EXPECT_EQ(At(28), 2u);
        // The mean of 1.0 and 3.0 is 2.0, which is 0x4000 as a half. Averaging the raw bits 0x3C00
        // and 0x4200 as integers would give 0x3F00 instead.
        EXPECT_EQ(std::vector<uint8_t>(file.end() - 2, file.end()), BytesOfValues<uint16_t>({0x4000}));

        // The two values differ in both bytes on purpose. Their 16-bit mean is 0x0100, while
        // averaging the low and high bytes separately would give 0x0080.
        auto unorm = [](uint16_t value) { return Make(1, 1, TextureFormat(70), BytesOfValues<uint16_t>({value})); };
        ASSERT_TRUE(Build(TEXTURE_3D, {unorm(0x00FF), unorm(0x0101)}, 2, SAVE_BUILD_MIPMAPS));
        EXPECT_EQ(std::vector<uint8_t>(file.end() - 2, file.end()), BytesOfValues<uint16_t>({0x0100}));

        auto rgb = [](uint8_t value) { return Make(1, 1, TEXTURE_RGB, {value, value, value}); };
        ASSERT_TRUE(Build(TEXTURE_3D, {rgb(10), rgb(21)}, 2, SAVE_BUILD_MIPMAPS));
        // 10 and 21 average to 15.5, which is stored as 15: the fraction is dropped.
        EXPECT_EQ(std::vector<uint8_t>(file.end() - 3, file.end()), Bytes({15, 15, 15}));

        auto wide = [](float value) {
            return Make(1, 1, TEXTURE_RGBA16, BytesOfValues<uint16_t>({Imath::half(value).bits(), 0, 0, 0x3C00}));
        };
        ASSERT_TRUE(Build(TEXTURE_3D, {wide(2), wide(4)}, 2, SAVE_BUILD_MIPMAPS));
        // Red averages to 3.0 (0x4200). Alpha is 1.0 (0x3C00) in both slices and must come out
        // unchanged.
        EXPECT_EQ(std::vector<uint8_t>(file.end() - 8, file.end()), BytesOfValues<uint16_t>({0x4200, 0, 0, 0x3C00}));
    }

    TEST_F(DdsWriter, ChainChecksPrintTheirReason)
    {
        struct Case
        {
            TextureType type;
            Mipchain chain;
            int layers;
            int flags;
            std::string message;
        };
        // A pixmap whose pixel buffer has been dropped, for the "virtual pixmap" case.
        auto noPixels = CreatePixmap(4, 4);
        noPixels->pixels.reset();
        // Messages are compared whole, so a change to the writer's wording must be made here too.
        // Each chain should break one rule and pass the checks made before it: three 4x4 slices,
        // for instance, have good sides and fail on the depth of 3, and 100x128 fails because the
        // level after 256x256 must be 128x128.
        const Case cases[] = {
            {TEXTURE_2D, {}, 1, 0, "Error: Mipchain must contain at least one pixmap."},
            {TEXTURE_2D, {noPixels}, 1, 0, "Error: Cannot save virtual pixmap"},
            {TEXTURE_2D, {CreatePixmap(4, 4), CreatePixmap(2, 2, TEXTURE_BGRA)}, 1, 0,
             "Error: All pixmaps in mipchain must use the same pixel format"},
            {TEXTURE_2D, {CreatePixmap(6, 4)}, 1, SAVE_BUILD_MIPMAPS,
             "Error: SAVE_GENMIPMAPS requires power-of-two sized images"},
            {TEXTURE_3D, Mipchain(3, CreatePixmap(4, 4)), 3, SAVE_BUILD_MIPMAPS,
             "Error: SAVE_GENMIPMAPS requires power-of-two sized images"},
            {TEXTURE_2D, {CreatePixmap(4, 4)}, 2, 0, "SaveTexture with type TEXTURE_2D requires layers be set to 1"},
            {TEXTURE_CUBE, {CreatePixmap(4, 4)}, 1, 0, "SaveTexture with type TEXTURE_CUBE requires layers be set to 6"},
            {TEXTURE_CUBE, {CreatePixmap(4, 4)}, 6, SAVE_BUILD_MIPMAPS,
             "Error: SaveTexture with SAVE_GENMIPMAPS expects 6 images in mipchain"},
            {TEXTURE_3D, {CreatePixmap(4, 4)}, 2, SAVE_BUILD_MIPMAPS,
             "Error: SaveTexture with SAVE_GENMIPMAPS expects 2 images in mipchain"},
            {TEXTURE_2D, {CreatePixmap(256, 256), CreatePixmap(100, 128)}, 1, 0,
             "Error: Incorrect mipmap size at layer 0, level 1"},
            {TEXTURE_2D, {CreatePixmap(4, 4, TEXTURE_BC1), CreatePixmap(2, 2, TEXTURE_BC1)}, 1, 0,
             "Error: Mipchain contains mipmaps with dimensoins smaller than the format's block size."},
            {TEXTURE_3D, Mipchain(5, CreatePixmap(4, 4)), 4, 0, "Error: Incorrect numbers of images in mipchain"},
            {TEXTURE_3D, {CreatePixmap(4, 4), CreatePixmap(4, 4), CreatePixmap(4, 4), CreatePixmap(1, 1)}, 2, 0,
             "Error: Incorrect mipmap size at layer 0, level 1"},
            {TEXTURE_3D, {CreatePixmap(4, 4)}, 0, 0, "Error: Incorrect numbers of images in mipchain"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.message);
            // Cleared for each case, so that the size check below proves the refusal printed
            // exactly one line.
            printed->lines.clear();
            EXPECT_FALSE(Build(c.type, c.chain, c.layers, c.flags));
            ASSERT_EQ(Printed().size(), 1u);
            EXPECT_EQ(Printed().front(), c.message);
            EXPECT_TRUE(file.empty());
        }
        // A 2D chain whose length is not a multiple of the layers fails without a message.
        printed->lines.clear();
        // TEXTURE_2D with two layers would already stop at the layers message tested above, so
        // another type value is used to reach the check that three images cannot be shared out
        // between two layers.
        EXPECT_FALSE(Build(TextureType(7), Mipchain(3, CreatePixmap(4, 4)), 2));
        EXPECT_TRUE(Printed().empty());
    }

    TEST_F(DdsWriter, GivenLevelsAreCheckedAndWrittenInOrder)
    {
        // The sides halve and stay at 1 once they get there: 8x4, 4x2, 2x1, 1x1. Given levels may
        // go on to 1x1, although built ones would end at 2x1.
        auto level0 = Counting(8, 4, TEXTURE_RED);
        auto level1 = Counting(4, 2, TEXTURE_RED);
        auto level2 = Counting(2, 1, TEXTURE_RED);
        auto level3 = Counting(1, 1, TEXTURE_RED);
        ASSERT_TRUE(Build(TEXTURE_2D, {level0, level1, level2, level3}));
        EXPECT_EQ(At(28), 4u);
        EXPECT_EQ(file.size(), 128u + 32 + 8 + 2 + 1);
        // Level 0 takes 32 bytes and ends with 31, so a 0 at this place marks the start of level
        // 1, and the 7 below is its last byte.
        EXPECT_EQ(file[128 + 32], 0);
        EXPECT_EQ(file[128 + 32 + 7], 7);
    }
}
