/*
 * Checks how a pixmap's format fixes its block layout and byte count. The tests build pixmaps with
 * CreatePixmap or call the size functions directly, then compare the results with numbers worked
 * out by hand. They keep two kinds of refusal apart: unusable sides or an overflowing size give a
 * null pixmap, while an unknown format or a buffer of the wrong length raises. The last tests
 * cover the coarser GetBytesPerBlock table and the ownership of copied bytes.
 */
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "tests/image/PixmapTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Vornek;
using namespace Vornek::PixmapTest;

namespace
{
    class PixmapFormat : public Fixture
    {
    };

    // One row of expectations. The block counts are the sides divided by blocksize, rounded up,
    // and bytes is blocksAcross * blocksDown * bytesperblock: 8 x 8 BC3 gives 2 * 2 * 16 = 64.
    struct CreateCase
    {
        int width, height;
        int format;
        int blocksAcross, blocksDown, blocksize, bytesperblock;
        uint64_t bytes;
    };

    TEST_F(PixmapFormat, CreatePixmapSetsBlocksAndSizesByFormat)
    {
        const CreateCase cases[] = {
            {1, 1, TEXTURE_BC1, 1, 1, 4, 8, 8},       // one block for a side below 4
            {8, 8, TEXTURE_BC3, 2, 2, 4, 16, 64},
            {3, 5, TEXTURE_RGB, 3, 5, 1, 3, 45},
            {2, 2, 100, 2, 2, 1, 4, 16},
            {4, 4, 146, 1, 1, 4, 16, 16},             // BC7 sRGB
            {4, 4, 135, 1, 1, 4, 16, 16},             // BC2
            {2, 3, 70, 2, 3, 1, 2, 12},               // exact size, not the coarse one
            {2, 1, 84, 2, 1, 1, 6, 12},
            {1, 1, 130, 1, 1, 1, 5, 5},
            {1, 1, -1002, 1, 1, 1, 4, 4},
        };
        for (const CreateCase& c : cases)
        {
            SCOPED_TRACE(c.format);
            auto pixmap = CreatePixmap(c.width, c.height, TextureFormat(c.format));
            ASSERT_NE(pixmap, nullptr);
            EXPECT_EQ(pixmap->format, c.format);
            EXPECT_EQ(pixmap->size, iVec2(c.width, c.height));
            EXPECT_EQ(pixmap->blocks, iVec2(c.blocksAcross, c.blocksDown));
            EXPECT_EQ(pixmap->blocksize, c.blocksize);
            EXPECT_EQ(pixmap->bytesperblock, c.bytesperblock);
            ASSERT_NE(pixmap->pixels, nullptr);
            EXPECT_EQ(pixmap->pixels->GetSize(), c.bytes);
            // A new pixmap must start with its bytes all zero, not just with the right length.
            EXPECT_EQ(BytesOf(*pixmap), Bytes(c.bytes, 0));
        }
    }

    TEST_F(PixmapFormat, CreatePixmapRefusesBadSidesWithoutRaising)
    {
        EXPECT_EQ(CreatePixmap(6, 8, TEXTURE_BC3), nullptr); // 6 is neither below 4 nor a multiple of 4
        EXPECT_EQ(CreatePixmap(4, 5, TEXTURE_BC1), nullptr);
        EXPECT_EQ(CreatePixmap(0, 4), nullptr);
        EXPECT_EQ(CreatePixmap(4, -1), nullptr);
        EXPECT_NE(CreatePixmap(3, 12, TEXTURE_BC1), nullptr);
    }

    TEST_F(PixmapFormat, SizesBeyondSixtyFourBitsAreNeverAllocated)
    {
        // Format 121 takes 32 bytes a texel, so this would need 2^93 * 32 = 2^98 bytes. UINT64_MAX
        // reports a size that does not fit.
        EXPECT_EQ(GetTextureDataSize(1u << 31, 1u << 31, 1u << 31, TextureFormat(121)), UINT64_MAX);
        // Nearly 2^62 texels of 32 bytes come to about 2^67 bytes; a product that wrapped could
        // look small enough to allocate.
        EXPECT_EQ(CreatePixmap(2147483647, 2147483647, TextureFormat(121)), nullptr);
    }

    TEST_F(PixmapFormat, UnknownFormatRaises)
    {
        EXPECT_THROW(CreatePixmap(4, 4, TextureFormat(3)), std::runtime_error);
        EXPECT_THROW(GetTextureDataSize(4, 4, 1, TextureFormat(0)), std::runtime_error);
        EXPECT_THROW(GetTextureDataSize(4, 4, 1, TextureFormat(147)), std::runtime_error);
    }

    TEST_F(PixmapFormat, SuppliedBufferIsSharedAndMustFitExactly)
    {
        auto buffer = CreateBuffer(16);
        auto pixmap = CreatePixmap(2, 2, TEXTURE_RGBA, buffer);
        ASSERT_NE(pixmap, nullptr);
        EXPECT_EQ(pixmap->pixels, buffer);

        // One byte short of the 16 needed. Size and marker byte are read again after the throw,
        // because a refused buffer must be neither resized nor cleared.
        auto wrong = CreateBuffer(15);
        wrong->PokeByte(0, 42);
        EXPECT_THROW(CreatePixmap(2, 2, TEXTURE_RGBA, wrong), std::runtime_error);
        EXPECT_EQ(wrong->GetSize(), 15u);
        EXPECT_EQ(wrong->PeekByte(0), 42);
    }

    TEST_F(PixmapFormat, DataSizeCountsPartialBlocksWhole)
    {
        // Five texels need two blocks each way, so 2 * 2 * 8 = 32. CreatePixmap would refuse these
        // sides, but the size function accepts them.
        EXPECT_EQ(GetTextureDataSize(5, 5, 1, TEXTURE_BC1), 32u);
        EXPECT_EQ(GetTextureDataSize(2, 2, 6, TEXTURE_RGBA), 96u);
        EXPECT_EQ(GetTextureDataSize(1, 1, 1, TEXTURE_BC7), 16u);
        EXPECT_EQ(GetTextureDataSize(4, 4, 2, TextureFormat(121)), 1024u);
    }

    TEST_F(PixmapFormat, CoarseBytesPerBlockKeepsItsOwnTable)
    {
        EXPECT_EQ(GetBytesPerBlock(TEXTURE_RED), 1);
        EXPECT_EQ(GetBytesPerBlock(TextureFormat(16)), 2);
        EXPECT_EQ(GetBytesPerBlock(TEXTURE_BGR), 3);
        EXPECT_EQ(GetBytesPerBlock(TEXTURE_RGBA16), 8);
        EXPECT_EQ(GetBytesPerBlock(TextureFormat(140)), 8);
        EXPECT_EQ(GetBytesPerBlock(TEXTURE_BC7), 16);
        // Formats 70 and 84 give 4 here, although pixmaps of those formats hold 2 and 6 bytes per
        // block.
        EXPECT_EQ(GetBytesPerBlock(TextureFormat(70)), 4);
        EXPECT_EQ(GetBytesPerBlock(TextureFormat(84)), 4);
        EXPECT_EQ(GetBlockSize(TextureFormat(131)), 4);
        EXPECT_EQ(GetBlockSize(TextureFormat(147)), 1);
    }

    TEST_F(PixmapFormat, CopyOwnsItsBytesAndNeedsPixels)
    {
        auto pixmap = Make(2, 1, TEXTURE_RGBA, {1, 2, 3, 4, 5, 6, 7, 8});
        auto copy = std::dynamic_pointer_cast<Pixmap>(pixmap->Copy());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy->pixels, pixmap->pixels);
        EXPECT_EQ(BytesOf(*copy), BytesOf(*pixmap));
        // If the copy shared the buffer, this write would turn the original's first byte from 1 to
        // 0.
        copy->WritePixel(0, 0, 0u);
        EXPECT_EQ(BytesOf(*pixmap)[0], 1);

        pixmap->pixels.reset();
        EXPECT_EQ(pixmap->Copy(), nullptr);
    }
}
