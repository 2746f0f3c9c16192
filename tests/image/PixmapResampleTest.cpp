/*
 * Checks copying, cropping, scaling and mip chain building on pixmaps. Most sources are counting
 * images, whose bytes tell where they came from, so an expected result can be worked out from
 * positions alone. CopyRect and Blit clip a rectangle that sticks out and fail when nothing is
 * left, whereas Extract refuses any rectangle not fully inside. Resize averages when a side halves
 * exactly and otherwise gives the same result as Blit. Block formats can be copied in whole blocks
 * in some cases but are not rescaled.
 */
#include "image/PackedColor.h"
#include "image/TextureMipmaps.h"
#include "image/Pixmap.h"
#include "tests/image/PixmapTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

using namespace Vornek;
using namespace Vornek::PixmapTest;

namespace
{
    class PixmapResample : public Fixture
    {
    };

    // A width x height image of `format` whose every byte is its own index (mod 256).
    std::shared_ptr<Pixmap> Counting(int width, int height, TextureFormat format)
    {
        // This pixmap only tells how many bytes the format needs, which for block formats isn't
        // width * height * pixel size. An 8x8 BC3 image, for instance, has four blocks of 16
        // bytes.
        auto pixmap = CreatePixmap(width, height, format);
        Bytes bytes(pixmap->pixels->GetSize());
        std::iota(bytes.begin(), bytes.end(), uint8_t(0));
        return Make(width, height, format, bytes);
    }

    TEST_F(PixmapResample, CopyRectClipsToTheDestination)
    {
        auto source = Counting(4, 4, TEXTURE_RED);
        auto dst = CreatePixmap(4, 4, TEXTURE_RED);
        EXPECT_TRUE(source->CopyRect(0, 0, 4, 4, dst, 2, 2));
        // Only a 2x2 corner fits from (2, 2) on, so source pixels 0, 1, 4 and 5 land at indices
        // 10, 11, 14 and 15.
        EXPECT_EQ(BytesOf(*dst), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 4, 5}));
    }

    TEST_F(PixmapResample, CopyRectOfTheWholeImageCopiesEverything)
    {
        auto source = Counting(3, 2, TEXTURE_RGB);
        auto dst = CreatePixmap(3, 2, TEXTURE_RGB);
        EXPECT_TRUE(source->CopyRect(0, 0, 3, 2, dst, 0, 0));
        EXPECT_EQ(BytesOf(*dst), BytesOf(*source));
    }

    TEST_F(PixmapResample, CopyRectRefusesWhatItCannotCopy)
    {
        auto rgba = CreatePixmap(4, 4, TEXTURE_RGBA);
        EXPECT_FALSE(rgba->CopyRect(0, 0, 4, 4, CreatePixmap(4, 4, TEXTURE_BGRA), 0, 0));
        EXPECT_FALSE(rgba->CopyRect(0, 0, 4, 4, nullptr, 0, 0));
        EXPECT_FALSE(rgba->CopyRect(4, 0, 4, 4, CreatePixmap(4, 4, TEXTURE_RGBA), 0, 0)); // misses the source
        EXPECT_FALSE(rgba->CopyRect(-4, 0, 4, 4, CreatePixmap(4, 4, TEXTURE_RGBA), 0, 0));
        EXPECT_FALSE(rgba->CopyRect(0, 0, 4, 4, CreatePixmap(4, 4, TEXTURE_RGBA), 0, 4)); // misses the destination
        auto bc7 = CreatePixmap(8, 8, TEXTURE_BC7);
        // BC7 is refused even when the rectangle is aligned to blocks.
        EXPECT_FALSE(bc7->CopyRect(0, 0, 4, 4, CreatePixmap(8, 8, TEXTURE_BC7), 0, 0));
        auto bc3 = CreatePixmap(8, 8, TEXTURE_BC3);
        // BC3 can be copied, but x = 2 would cut through a 4x4 block.
        EXPECT_FALSE(bc3->CopyRect(2, 0, 4, 4, CreatePixmap(8, 8, TEXTURE_BC3), 0, 0));
    }

    TEST_F(PixmapResample, CopyRectMovesWholeBlocks)
    {
        auto source = Counting(8, 8, TEXTURE_BC3); // blocks of 16 bytes: 0..15, 16..31, 32..47, 48..63
        auto dst = CreatePixmap(8, 8, TEXTURE_BC3);
        // Takes the right column of blocks, 1 and 3, into the left column, blocks 0 and 2. Block 2
        // of the destination starts at byte 32 and so receives 48 onward.
        EXPECT_TRUE(source->CopyRect(4, 0, 4, 8, dst, 0, 0));
        const Bytes bytes = BytesOf(*dst);
        EXPECT_EQ(bytes[0], 16);
        EXPECT_EQ(bytes[15], 31);
        EXPECT_EQ(bytes[32], 48);
        EXPECT_EQ(bytes[16], 0); // the right column stays empty

        // A level smaller than one block is still one whole block.
        auto small = Counting(2, 2, TEXTURE_BC1);
        auto smallCopy = CreatePixmap(2, 2, TEXTURE_BC1);
        // The 4x4 rectangle is larger than the 2x2 image but matches its one stored block, so it
        // is accepted.
        EXPECT_TRUE(small->CopyRect(0, 0, 4, 4, smallCopy, 0, 0));
        EXPECT_EQ(BytesOf(*smallCopy), BytesOf(*small));
    }

    TEST_F(PixmapResample, CopyRectWithNegativeOriginsStaysInsideBothImages)
    {
        auto source = Counting(4, 4, TEXTURE_RED);
        auto dst = CreatePixmap(4, 4, TEXTURE_RED);
        EXPECT_TRUE(source->CopyRect(-2, -2, 4, 4, dst, 0, 0));
        // A negative source origin moves the destination along with it: the rectangle's first two
        // rows and columns have no source, so source (0, 0) lands at (2, 2).
        EXPECT_EQ(BytesOf(*dst), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 4, 5}));
        auto other = CreatePixmap(4, 4, TEXTURE_RED);
        EXPECT_TRUE(source->CopyRect(0, 0, 4, 4, other, -3, -3));
        // Shifted by -3 both ways, only source pixel (3, 3), value 15, is still inside.
        EXPECT_EQ(BytesOf(*other), Bytes({15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }

    TEST_F(PixmapResample, CopyRectWithinOneImageMovesRowsIntact)
    {
        auto image = Counting(2, 4, TEXTURE_RED); // rows 0 1 | 2 3 | 4 5 | 6 7
        // Source and destination rows overlap. Copying from the top down would overwrite row 1
        // before it is read and repeat 0 1 in every row.
        EXPECT_TRUE(image->CopyRect(0, 0, 2, 3, image, 0, 1));
        EXPECT_EQ(BytesOf(*image), Bytes({0, 1, 0, 1, 2, 3, 4, 5}));
        // The opposite shift needs the opposite order: from the bottom up, row 2 would be
        // overwritten before it is read. Together the two calls rule out one fixed row order
        // working directly in the image.
        EXPECT_TRUE(image->CopyRect(0, 1, 2, 3, image, 0, 0));
        EXPECT_EQ(BytesOf(*image), Bytes({0, 1, 2, 3, 4, 5, 4, 5}));
    }

    TEST_F(PixmapResample, ExtractNeedsARectangleInsideTheImage)
    {
        auto source = Counting(4, 4, TEXTURE_RED);
        // Columns 2 to 5 run past the width of 4. CopyRect would clip this, but an extract must
        // have exactly the requested size.
        EXPECT_EQ(source->Extract(2, 2, 4, 4), nullptr);
        EXPECT_EQ(source->Extract(0, 0, 0, 4), nullptr);
        EXPECT_EQ(source->Extract(-1, 0, 2, 2), nullptr);
        auto part = source->Extract(1, 2, 2, 2);
        ASSERT_NE(part, nullptr);
        // The first byte is row 2 * 4 + column 1 = 9, and the next row starts 4 later.
        EXPECT_EQ(BytesOf(*part), Bytes({9, 10, 13, 14}));
        // Block formats also need an origin on a block boundary: 2 is refused, 4 is accepted.
        EXPECT_EQ(Counting(8, 8, TEXTURE_BC1)->Extract(2, 0, 4, 4), nullptr);
        EXPECT_NE(Counting(8, 8, TEXTURE_BC1)->Extract(4, 4, 4, 4), nullptr);
    }

    TEST_F(PixmapResample, ExactHalvesUseTheBoxAverage)
    {
        auto source = Counting(256, 256, TEXTURE_RGBA);
        auto half = source->Resize(128, 128);
        ASSERT_NE(half, nullptr);
        for (int x : {0, 77, 127})
            for (int y : {0, 5, 127})
                for (int c = 0; c < 4; ++c)
                {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            sum += (source->ReadPixel(2 * x + dx, 2 * y + dy) >> (8 * c)) & 255;
                    // Adding 2 before dividing rounds halves up. For pixel (0, 0), channel 0, the
                    // four bytes are 0, 4, 0 and 4, giving (8 + 2) / 4 = 2.
                    EXPECT_EQ(int((half->ReadPixel(x, y) >> (8 * c)) & 255), (sum + 2) / 4);
                }

        // A side of 1 stays 1 while the other halves: pairs are averaged, as for a mip level of a strip.
        auto strip = Make(4, 1, TEXTURE_RED, {10, 20, 30, 41});
        // (10 + 20) / 2 = 15, and (30 + 41) / 2 = 35.5 rounds to 36.
        EXPECT_EQ(BytesOf(*strip->Resize(2, 1)), Bytes({15, 36}));
        auto column = Make(1, 2, TEXTURE_RED, {0, 255});
        EXPECT_EQ(BytesOf(*column->Resize(1, 1)), Bytes({128}));
    }

    TEST_F(PixmapResample, OtherSizesGoThroughBlit)
    {
        auto source = Counting(256, 256, TEXTURE_RGBA);
        auto resized = source->Resize(100, 100, 0);
        auto blitted = CreatePixmap(100, 100, TEXTURE_RGBA);
        // The final 0 must match the one given to Resize, since the filter affects the bytes
        // compared below.
        ASSERT_TRUE(source->Blit(0, 0, 256, 256, blitted, 0, 0, 100, 100, 0));
        ASSERT_NE(resized, nullptr);
        EXPECT_EQ(BytesOf(*resized), BytesOf(*blitted));
        // An unchanged size gives the same content.
        EXPECT_EQ(BytesOf(*source->Resize(256, 256)), BytesOf(*source));
    }

    TEST_F(PixmapResample, BlockPixmapsAreNeverResampled)
    {
        auto bc1 = Counting(8, 8, TEXTURE_BC1);
        EXPECT_EQ(bc1->Resize(12, 12), nullptr); // no zeroed image reported as a result
        EXPECT_EQ(bc1->Resize(4, 4), nullptr);
        // Keeping the size needs no resampling, so this works even for blocks.
        EXPECT_EQ(BytesOf(*bc1->Resize(8, 8)), BytesOf(*bc1));
        EXPECT_FALSE(bc1->Blit(0, 0, 8, 8, CreatePixmap(8, 8, TEXTURE_RGBA), 0, 0, 8, 8, 1));
        // The chain is empty, without even the source level, so callers can't count on a first
        // element.
        EXPECT_TRUE(bc1->BuildMipchain().empty());
    }

    TEST_F(PixmapResample, DownsampleAveragesSignedFormatsAsSigned)
    {
        for (int format : {38, 42})
        {
            SCOPED_TRACE(format);
            // Per byte: -1, -1, -2, -3 averages to -1.75 -> -2; 127, 127, -128, -128 to -0.5 -> -1.
            auto source = Make(2, 2, TextureFormat(format),
                               {0xFF, 127, 0, 5, 0xFF, 127, 0, 5, 0xFE, 0x80, 0, 6, 0xFD, 0x80, 0, 6});
            auto half = CreatePixmap(1, 1, TextureFormat(format));
            ASSERT_TRUE(source->Downsample(half));
            // The last channel averages 5.5 and gives 6, while -0.5 gives -1: halves round away
            // from zero on both sides. Adding 2 and dividing by 4 would turn -0.5 into 0.
            EXPECT_EQ(BytesOf(*half), Bytes({0xFE, 0xFF, 0, 6}));
        }
    }

    TEST_F(PixmapResample, DownsampleOfWideFormatsAveragesValues)
    {
        auto unorm16 = Make(2, 2, TextureFormat(70), BytesOfValues<uint16_t>({0x00FF, 0x0101, 0x0000, 0x0000}));
        auto half = unorm16->Resize(1, 1);
        ASSERT_NE(half, nullptr);
        // 255 + 257 + 0 + 0 = 512, and a quarter of that is 128. Averaging the low and high bytes
        // separately would give 0x0040 instead.
        EXPECT_EQ(BytesOf(*half), BytesOfValues<uint16_t>({0x0080}));

        auto halves = Make(2, 2, TEXTURE_RGBA16,
                           BytesOfValues<uint16_t>({0x3C00, 0, 0, 0x3C00, 0x4000, 0, 0, 0x3C00, 0, 0, 0, 0x3C00, 0,
                                                    0, 0x4400, 0x3C00}));
        // Red averages 1, 2, 0 and 0 to 0.75, which is 0x3A00; blue averages 0, 0, 0 and 4 to 1,
        // which is 0x3C00.
        EXPECT_EQ(BytesOf(*halves->Resize(1, 1)), BytesOfValues<uint16_t>({0x3A00, 0, 0x3C00, 0x3C00}));
    }

    TEST_F(PixmapResample, DownsampleRefusesOddSidesAndSinglePixels)
    {
        auto dst = CreatePixmap(4, 4, TEXTURE_RGBA);
        // The destination has the wrong size for this source too, yet the call returns false and
        // doesn't throw: an unsuitable source is turned down first.
        EXPECT_FALSE(CreatePixmap(3, 2, TEXTURE_RGBA)->Downsample(dst));
        EXPECT_FALSE(CreatePixmap(1, 1, TEXTURE_RGBA)->Downsample(dst));
        EXPECT_FALSE(CreatePixmap(4, 4, TEXTURE_BC1)->Downsample(dst));
        // The source can be halved here, so a destination that isn't 4x4 is an error.
        EXPECT_THROW(CreatePixmap(8, 8, TEXTURE_RGBA)->Downsample(CreatePixmap(2, 2, TEXTURE_RGBA)),
                     std::runtime_error);
    }

    TEST_F(PixmapResample, MipchainHalvesRoundingDown)
    {
        auto source = Counting(5, 3, TEXTURE_RGBA);
        const auto chain = source->BuildMipchain();
        ASSERT_EQ(chain.size(), 3u);
        // Level 0 is the source object itself, not a copy, so changing one changes the other.
        EXPECT_EQ(chain[0], source);
        EXPECT_EQ(chain[1]->size, iVec2(2, 1));
        EXPECT_EQ(chain[2]->size, iVec2(1, 1));

        auto single = CreatePixmap(1, 1, TEXTURE_RGBA);
        EXPECT_EQ(single->BuildMipchain(), std::vector<std::shared_ptr<Pixmap>>{single});
        // The longer side sets the count: 64, 32, 16, 8, 4, 2, 1. The shorter side reaches 1 at
        // level 4 and stays there.
        EXPECT_EQ(Counting(64, 16, TEXTURE_RGBA)->BuildMipchain().size(), 7u);
    }

    TEST_F(PixmapResample, LevelSizesRoundDownEverywhere)
    {
        // The pixmap chain, the texture's level sizes and the DDS writer's checks agree with Vulkan: 5 halves to 2.
        const auto chain = Counting(5, 7, TEXTURE_RGBA)->BuildMipchain();
        for (int level = 0; level < int(chain.size()); ++level)
        {
            EXPECT_EQ(chain[std::size_t(level)]->size.x, MipmapExtent(5, level));
            EXPECT_EQ(chain[std::size_t(level)]->size.y, MipmapExtent(7, level));
        }
        EXPECT_EQ(MipmapExtent(5, 1), 2);
        EXPECT_EQ(MipmapExtent(5, 2), 1);
        // Levels past the end of the chain stay at 1 and don't fall to 0.
        EXPECT_EQ(MipmapExtent(5, 9), 1);
        EXPECT_EQ(MipmapExtent(4096, 12), 1);
        EXPECT_EQ(MipmapExtent(3, 0), 3);
        EXPECT_EQ(CountFullMipchain(5, 3, 1), 3);
    }

    TEST_F(PixmapResample, BlitScalesAndStaysInsideTheDestination)
    {
        auto source = Make(2, 1, TEXTURE_RED, {10, 200});
        auto wide = CreatePixmap(4, 1, TEXTURE_RED);
        EXPECT_TRUE(source->Blit(0, 0, 2, 1, wide, 0, 0, 4, 1, 0));
        // Only the first column shows the left pixel. Cutting the position x * 2 / 4 down to a
        // whole number would give 10, 10, 200, 200 instead.
        EXPECT_EQ(BytesOf(*wide), Bytes({10, 200, 200, 200}));

        auto clipped = CreatePixmap(4, 1, TEXTURE_RED);
        // Destination columns -2 to 1 overlap the image in 0 and 1, and the next call still has
        // column 3. Starting at 4 leaves nothing, so that one fails.
        EXPECT_TRUE(source->Blit(0, 0, 2, 1, clipped, -2, 0, 4, 1, 0));
        EXPECT_TRUE(source->Blit(0, 0, 2, 1, clipped, 3, 0, 4, 1, 0));
        EXPECT_FALSE(source->Blit(0, 0, 2, 1, clipped, 4, 0, 4, 1, 0));
    }
}
