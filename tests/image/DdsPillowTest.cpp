// The DDS writer's files read back by Pillow, an independent decoder, and compared with the engine's own decode.
#include "assets/AssetFlags.h"
#include "image/DdsWriter.h"
#include "image/Pixmap.h"
#include "tests/image/PillowReader.h"
#include "tests/image/PixmapTestSupport.h"
#include "tests/image/TestImages.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Vornek;
using namespace Vornek::PixmapTest;

namespace
{
    class DdsPillow : public Fixture
    {
    protected:
        // Writes the texture as a DDS file and reads it back with Pillow.
        PillowReader::Image ReadBack(const Mipchain& chain, int flags = 0)
        {
            std::vector<uint8_t> file;
            EXPECT_TRUE(BuildDdsFile(TEXTURE_2D, chain, 1, flags, file));
            const std::string path = folder.Path("texture.dds");
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                        std::streamsize(file.size()));
            const PillowReader::Result result = PillowReader::Read(path);
            EXPECT_TRUE(result.image.has_value()) << result.error;
            return result.image.value_or(PillowReader::Image{});
        }

        Testing::TempFolder folder;
    };

    std::shared_ptr<Pixmap> Photo(int width, int height)
    {
        return Make(width, height, TEXTURE_RGBA, TestImages::Photographic(width, height, 11).rgba);
    }

    // Random blocks of a format, with the first byte of each 16-byte block chosen by `firstByte`.
    std::shared_ptr<Pixmap> RandomBlocks(int width, int height, TextureFormat format, uint8_t (*firstByte)(uint8_t))
    {
        auto pixmap = CreatePixmap(width, height, format);
        TestImages::Random random{uint64_t(format)};
        for (uint64_t i = 0; i < pixmap->pixels->GetSize(); ++i)
        {
            const auto value = uint8_t(random.Next());
            pixmap->pixels->PokeByte(i, i % 16 == 0 ? firstByte(value) : value);
        }
        return pixmap;
    }

    // Compares the first `channels` channels of Pillow's RGBA with the engine's RGBA decode.
    void ExpectSameImage(const PillowReader::Image& pillow, const Pixmap& engineRgba, int channels, int tolerance)
    {
        ASSERT_EQ(pillow.width, engineRgba.size.x);
        ASSERT_EQ(pillow.height, engineRgba.size.y);
        const Bytes engine = BytesOf(engineRgba);
        ASSERT_EQ(pillow.rgba.size(), engine.size());
        int worst = 0;
        std::size_t worstAt = 0;
        for (std::size_t i = 0; i < engine.size(); ++i)
        {
            if (int(i % 4) >= channels)
                continue;
            const int difference = std::abs(int(pillow.rgba[i]) - int(engine[i]));
            if (difference > worst)
                worst = difference, worstAt = i;
        }
        EXPECT_LE(worst, tolerance) << "at byte " << worstAt << " (pixel " << worstAt / 4 << ")";
    }

    TEST_F(DdsPillow, PlainFormatsReadBackExactly)
    {
        auto photo = Photo(37, 21);
        for (int format : {TEXTURE_RGBA, TEXTURE_BGRA, TEXTURE_RGB})
        {
            SCOPED_TRACE(format);
            auto pixmap = photo->Convert(TextureFormat(format));
            ExpectSameImage(ReadBack({pixmap}), *pixmap->Convert(TEXTURE_RGBA), 4, 0);
        }
        // Luminance comes back as grey.
        auto red = photo->Convert(TEXTURE_RED);
        const PillowReader::Image grey = ReadBack({red});
        ExpectSameImage(grey, *red->Convert(TEXTURE_RGBA), 1, 0);
        EXPECT_EQ(grey.rgba[1], grey.rgba[0]);
    }

    TEST_F(DdsPillow, EncodedBlocksDecodeAlike)
    {
        struct Case
        {
            int format;
            int channels;
        };
        // (Pillow 9.4 maps BC5 SNORM endpoints to bytes by another rule than its own -1 and 1, so 142 is left out.)
        auto photo = Photo(64, 48);
        for (const Case c : {Case{TEXTURE_BC1, 3}, Case{TEXTURE_BC3, 4}, Case{TEXTURE_BC5, 2}})
        {
            SCOPED_TRACE(c.format);
            auto blocks = photo->Convert(TextureFormat(c.format));
            ASSERT_NE(blocks, nullptr);
            ExpectSameImage(ReadBack({blocks}), *blocks->Convert(TEXTURE_RGBA), c.channels, 1);
        }
    }

    TEST_F(DdsPillow, MipmappedFilesKeepLevelZeroFirst)
    {
        auto photo = Photo(64, 64);
        ExpectSameImage(ReadBack({photo}, SAVE_BUILD_MIPMAPS), *photo, 4, 0);
        auto bc3 = photo->Convert(TEXTURE_BC3);
        ExpectSameImage(ReadBack({bc3}, SAVE_BUILD_MIPMAPS), *bc3->Convert(TEXTURE_RGBA), 4, 1);
    }

    TEST_F(DdsPillow, Bc2AndBc7BlocksDecodeAlike)
    {
        // BC2: explicit alpha nibbles, then a four-colour block (colour 0 above colour 1).
        auto bc2 = RandomBlocks(32, 16, TextureFormat(135), [](uint8_t value) { return value; });
        for (uint64_t block = 0; block < bc2->pixels->GetSize(); block += 16)
            if (bc2->pixels->PeekShort(block + 8) <= bc2->pixels->PeekShort(block + 10))
                bc2->pixels->PokeShort(block + 8, uint16_t(bc2->pixels->PeekShort(block + 10) + 1));
        ExpectSameImage(ReadBack({bc2}), *bc2->Convert(TEXTURE_RGBA), 4, 1);

        // BC7: every mode, chosen by the lowest set bit of the first byte.
        auto bc7 = RandomBlocks(32, 32, TEXTURE_BC7, [](uint8_t value) { return uint8_t(1u << (value % 8)); });
        ExpectSameImage(ReadBack({bc7}), *bc7->Convert(TEXTURE_RGBA), 4, 0);
    }

    TEST_F(DdsPillow, Bc6hBlocksDecodeAlike)
    {
        // Every mode that is not reserved. Unsigned only: on the signed format Pillow 9.4 and the engine part in the
        // modes that store deltas, on negative endpoints (the engine's rule is pinned by the BC6H block tests).
        for (int format : {143})
        {
            SCOPED_TRACE(format);
            auto bc6h = RandomBlocks(16, 16, TextureFormat(format), [](uint8_t value) {
                static constexpr uint8_t modes[] = {0x00, 0x01, 0x02, 0x06, 0x0A, 0x0E, 0x12, 0x16,
                                                    0x1A, 0x1E, 0x03, 0x07, 0x0B, 0x0F};
                return uint8_t((value & 0xE0) | modes[value % 14]);
            });
            ExpectSameImage(ReadBack({bc6h}), *bc6h->Convert(TEXTURE_RGBA), 3, 1);
        }
    }
}
