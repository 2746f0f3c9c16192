/*
 * Checks Pixmap::Convert over pairs of formats: plain bytes, 16-bit and float channels, and
 * compressed blocks in both directions. Small images are built from literal bytes and the result
 * is compared byte by byte; lossy encoders are held to a minimum signal-to-noise ratio or a small
 * tolerance instead. Convert reports a pair it does not support with null, while a destination of
 * the wrong size or format raises. Formats without a named constant here appear as plain numbers.
 */
#include "image/BlockEncoders.h"
#include "image/Pixmap.h"
#include "tests/image/BlockBuilders.h"
#include "tests/image/PixmapTestSupport.h"
#include "tests/image/TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace Vornek;
using namespace Vornek::PixmapTest;

namespace
{
    class PixmapConvert : public Fixture
    {
    };

    std::shared_ptr<Pixmap> Photo(int width, int height, uint64_t seed = 3)
    {
        return Make(width, height, TEXTURE_RGBA, TestImages::Photographic(width, height, seed).rgba);
    }

    // The largest difference of any byte, for images of equal size.
    int MaxDifference(const Bytes& a, const Bytes& b)
    {
        EXPECT_EQ(a.size(), b.size());
        int worst = 0;
        // Stops at the shorter length, so images of unequal size, already reported above, are not
        // read past their end.
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        return worst;
    }

    // Peak signal-to-noise ratio in decibels, taken over the first channels of each stride, so
    // RGBA images can be compared without the channels a format drops. A mean squared error of 65
    // gives about 30 dB, and one of 10.3 about 38 dB. It needs at least one pixel, and b has to be
    // as long as a.
    double Psnr(const Bytes& a, const Bytes& b, int stride, int channels)
    {
        double sum = 0;
        std::size_t count = 0;
        for (std::size_t i = 0; i + stride <= a.size(); i += std::size_t(stride))
            for (int c = 0; c < channels; ++c, ++count)
                sum += std::pow(double(a[i + std::size_t(c)]) - double(b[i + std::size_t(c)]), 2);
        const double mse = sum / double(count);
        // Equal images have no error to divide by, so they get a value above the minimums used
        // here.
        return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    }

    // For a plain format a block is one pixel; for a compressed one this would return a whole 4 x
    // 4 block.
    Bytes FirstPixel(const Pixmap& pixmap)
    {
        const Bytes bytes = BytesOf(pixmap);
        return Bytes(bytes.begin(), bytes.begin() + pixmap.bytesperblock);
    }

    TEST_F(PixmapConvert, SameFormatGivesACopyWithItsOwnBuffer)
    {
        auto rgba = Make(1, 1, TEXTURE_RGBA, {1, 2, 3, 4});
        auto dst = CreatePixmap(1, 1, TEXTURE_RGBA);
        auto copy = rgba->Convert(TEXTURE_RGBA, dst);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy->pixels, rgba->pixels);
        EXPECT_EQ(BytesOf(*copy), Bytes({1, 2, 3, 4}));
        EXPECT_EQ(BytesOf(*dst), Bytes(4, 0)); // a given destination is left alone for a plain copy
    }

    struct ByteCase
    {
        // Formats are held as int so that named constants and bare numbers fit in one table.
        int from;
        Bytes source;
        int to;
        Bytes expected;
    };

    TEST_F(PixmapConvert, ByteFormatsConvertChannelByChannel)
    {
        // Colours follow their meaning, not their byte position: red 200 lands in byte 2 of BGRA.
        // Colours the source lacks become 0 and a missing alpha becomes 255. Format 16 holds red
        // and green.
        const ByteCase cases[] = {
            {TEXTURE_RGBA, {10, 20, 30, 40}, TEXTURE_RED, {10}},
            {TEXTURE_BGRA, {10, 20, 30, 40}, TEXTURE_RED, {30}},
            {TEXTURE_RGB, {1, 2, 3}, 16, {1, 2}},
            {16, {5, 6}, TEXTURE_RGB, {5, 6, 0}},
            {TEXTURE_RED, {200}, TEXTURE_BGRA, {0, 0, 200, 255}},
            {TEXTURE_RGB, {1, 2, 3}, TEXTURE_BGRA, {3, 2, 1, 255}},
            {TEXTURE_BGR, {1, 2, 3}, TEXTURE_RGBA, {3, 2, 1, 255}},
            {TEXTURE_BGRA, {1, 2, 3, 4}, TEXTURE_RGBA, {3, 2, 1, 4}},
            {TEXTURE_BGRA, {1, 2, 3, 4}, TEXTURE_BGR, {1, 2, 3}},
            {TEXTURE_BGR, {1, 2, 3}, TEXTURE_BGRA, {1, 2, 3, 255}},
            {16, {7, 8}, TEXTURE_RGBA, {7, 8, 0, 255}},
            {TEXTURE_RGB, {1, 2, 3}, 38, {1, 2, 3, 255}},
            // Channels keep their meaning in every pair, also where only a per-pixel copy used to run.
            {TEXTURE_BGR, {1, 2, 3}, TEXTURE_RED, {3}},
            {TEXTURE_BGRA, {1, 2, 3, 4}, TEXTURE_RGB, {3, 2, 1}},
            {TEXTURE_RGBA, {1, 2, 3, 4}, 38, {1, 2, 3, 4}},
        };
        for (const ByteCase& c : cases)
        {
            // The cases share the same lines, so the trace is what names the failing pair.
            SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
            auto source = Make(1, 1, TextureFormat(c.from), c.source);
            auto result = source->Convert(TextureFormat(c.to));
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->format, c.to);
            EXPECT_EQ(BytesOf(*result), c.expected);
            EXPECT_EQ(BytesOf(*source), c.source); // the source never changes
        }
    }

    TEST_F(PixmapConvert, WideFormatsBecomeBytes)
    {
        // A 16-bit value is divided by 257 and rounded: 32768 gives 127.502 and so 128, while
        // 32767 gives 127.498 and so 127. Floats are first limited to 0 to 1, then scaled by 255,
        // so 0.5 becomes 128. The wide one-channel formats spread their value over red, green and
        // blue, unlike TEXTURE_RED. In the other direction a byte is multiplied by 257, so 2
        // becomes 514.
        const ByteCase cases[] = {
            {70, BytesOfValues<uint16_t>({65535}), TEXTURE_RGBA, {255, 255, 255, 255}},
            {70, BytesOfValues<uint16_t>({257}), TEXTURE_RGBA, {1, 1, 1, 255}},
            {74, BytesOfValues<uint16_t>({514}), TEXTURE_RGBA, {2, 2, 2, 255}},
            {84, BytesOfValues<uint16_t>({0, 32768, 65535}), TEXTURE_RGBA, {0, 128, 255, 255}},
            {91, BytesOfValues<uint16_t>({257, 0, 65535, 32767}), TEXTURE_RGBA, {1, 0, 255, 127}},
            {100, BytesOfValues<float>({1.5f}), TEXTURE_RGBA, {255, 255, 255, 255}},
            {100, BytesOfValues<float>({-1}), TEXTURE_RGBA, {0, 0, 0, 255}},
            {100, BytesOfValues<float>({0.5f}), TEXTURE_RGBA, {128, 128, 128, 255}},
            {103, BytesOfValues<float>({1, 0.5f}), TEXTURE_RGBA, {255, 128, 0, 255}},
            {109, BytesOfValues<float>({0, 0.2f, 2, 0.6f}), TEXTURE_RGBA, {0, 51, 255, 153}},
            {100, BytesOfValues<float>({0.5f}), 38, {128, 128, 128, 255}}, // in format 38, as asked
            {TEXTURE_RED, {2}, 70, BytesOfValues<uint16_t>({514})},
            {TEXTURE_RGBA, {255, 1, 1, 1}, 70, BytesOfValues<uint16_t>({65535})},
        };
        for (const ByteCase& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
            auto result = Make(1, 1, TextureFormat(c.from), c.source)->Convert(TextureFormat(c.to));
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->format, c.to);
            EXPECT_EQ(BytesOf(*result), c.expected);
        }
    }

    TEST_F(PixmapConvert, FloatFormatsRepackWithOpaqueAlpha)
    {
        auto rg = Make(1, 1, TextureFormat(103), BytesOfValues<float>({0.25f, -3}));
        // Between float formats the values are not limited to 0 to 1: -3 survives. Missing blue
        // becomes 0 and missing alpha 1.
        EXPECT_EQ(BytesOf(*rg->Convert(TextureFormat(109))), BytesOfValues<float>({0.25f, -3, 0, 1}));
        EXPECT_EQ(BytesOf(*rg->Convert(TextureFormat(100))), BytesOfValues<float>({0.25f}));
        // As half floats, 0.25 is 0x3400, -3 is 0xC200 and 1 is 0x3C00. Format 90 below holds
        // three halves and has no place for alpha.
        EXPECT_EQ(BytesOf(*rg->Convert(TEXTURE_RGBA16)), BytesOfValues<uint16_t>({0x3400, 0xC200, 0, 0x3C00}));
        EXPECT_EQ(BytesOf(*rg->Convert(TextureFormat(90))), BytesOfValues<uint16_t>({0x3400, 0xC200, 0}));
    }

    TEST_F(PixmapConvert, DestinationReceivesTheResult)
    {
        auto source = Make(2, 1, TextureFormat(100), BytesOfValues<float>({0, 1}));
        auto dst = CreatePixmap(2, 1, TEXTURE_RGBA);
        // When a conversion takes place, the given destination is filled and returned itself,
        // unlike the plain copy between equal formats.
        EXPECT_EQ(source->Convert(TEXTURE_RGBA, dst), dst);
        EXPECT_EQ(BytesOf(*dst), Bytes({0, 0, 0, 255, 255, 255, 255, 255}));

        auto rgb = CreatePixmap(2, 1, TEXTURE_RGB);
        EXPECT_EQ(dst->Convert(TEXTURE_RGB, rgb), rgb);
        EXPECT_EQ(BytesOf(*rgb), Bytes({0, 0, 0, 255, 255, 255}));
    }

    TEST_F(PixmapConvert, MismatchedDestinationRaises)
    {
        auto source = CreatePixmap(2, 2, TEXTURE_RGBA);
        // The size is checked even for equal formats, where the destination would not be written.
        EXPECT_THROW(source->Convert(TEXTURE_RGBA, CreatePixmap(4, 2, TEXTURE_RGBA)), std::runtime_error);
        EXPECT_THROW(source->Convert(TEXTURE_BGRA, CreatePixmap(2, 2, TEXTURE_RGBA)), std::runtime_error);
        // This target format raises even without a destination, whereas the refused pairs in the
        // next test return null.
        EXPECT_THROW(source->Convert(TextureFormat(3)), std::runtime_error);
    }

    TEST_F(PixmapConvert, PairsWithoutAMeaningfulConversionFail)
    {
        struct Pair
        {
            int from, to;
        };
        // Block formats with no conversion of their own, and formats without a channel encoding: these once gave
        // an all-zero image reported as success.
        const Pair refused[] = {
            {TEXTURE_BGRA, TEXTURE_BC1}, {TEXTURE_RGB, TEXTURE_BC3}, {TEXTURE_RGBA, 135}, {TEXTURE_RGBA, 143},
            {TEXTURE_RGBA, TEXTURE_BC7}, {TEXTURE_BC1, TEXTURE_RED}, {TEXTURE_BC3, 100}, {135, TEXTURE_RGB},
            {143, 100}, {TEXTURE_BC1, TEXTURE_BC3}, {132, TEXTURE_BGRA}, {38, 70}, {TEXTURE_RGBA, 64},
            {64, TEXTURE_RGBA},
        };
        for (const Pair& pair : refused)
        {
            SCOPED_TRACE(std::to_string(pair.from) + " to " + std::to_string(pair.to));
            auto source = CreatePixmap(4, 4, TextureFormat(pair.from));
            // Gives the source a byte other than zero, so the refusal does not depend on blank
            // pixels.
            source->pixels->PokeByte(0, 0x55);
            EXPECT_EQ(source->Convert(TextureFormat(pair.to)), nullptr);
        }
    }

    TEST_F(PixmapConvert, NoPixelsNoResult)
    {
        auto source = CreatePixmap(2, 2, TEXTURE_RGBA);
        source->pixels.reset();
        EXPECT_EQ(source->Convert(TEXTURE_BGRA), nullptr);
    }

    TEST_F(PixmapConvert, EncodersNeedRgbaAndAFittingSize)
    {
        auto bc1 = CreatePixmap(4, 4, TEXTURE_RGBA)->Convert(TEXTURE_BC1);
        ASSERT_NE(bc1, nullptr);
        // One 4 x 4 block of BC1 takes 8 bytes.
        EXPECT_EQ(bc1->pixels->GetSize(), 8u);
        // 6 is not a multiple of the block size 4. Sides below 4 do encode, as the small mip
        // levels further down show.
        EXPECT_EQ(CreatePixmap(6, 6, TEXTURE_RGBA)->Convert(TEXTURE_BC3), nullptr);
    }

    TEST_F(PixmapConvert, BlockRoundTripsKeepTheImage)
    {
        struct Case
        {
            int format;
            int channels; // compared channels of the decoded RGBA
            double minimumPsnr;
        };
        // The channel count limits the comparison to what a format stores: formats 139 and 140
        // keep red alone, 141 and 142 red and green, and BC1 is compared without alpha.
        const Case cases[] = {{TEXTURE_BC1, 3, 30}, {133, 3, 30}, {TEXTURE_BC3, 4, 30}, {139, 1, 38},
                              {140, 1, 38},         {141, 2, 36}, {142, 2, 36}};
        auto photo = Photo(64, 64);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.format);
            auto encoded = photo->Convert(TextureFormat(c.format));
            ASSERT_NE(encoded, nullptr);
            // 64 texels at 4 per block make 16 blocks each way.
            EXPECT_EQ(encoded->blocks, iVec2(16, 16));
            auto decoded = encoded->Convert(TEXTURE_RGBA);
            ASSERT_NE(decoded, nullptr);
            EXPECT_EQ(decoded->size, iVec2(64, 64));
            EXPECT_GT(Psnr(BytesOf(*decoded), BytesOf(*photo), 4, c.channels), c.minimumPsnr);
        }
    }

    TEST_F(PixmapConvert, SmallMipLevelsDecodeTheirOwnTexels)
    {
        // A 2 x 2 level holds one block; its four texels come back in place, without a resampled crop.
        auto level = Make(2, 2, TEXTURE_RGBA, {10, 10, 10, 255, 90, 90, 90, 255, 170, 170, 170, 255, 250, 250, 250, 255});
        for (int format : {TEXTURE_BC1, TEXTURE_BC3})
        {
            SCOPED_TRACE(format);
            auto decoded = level->Convert(TextureFormat(format))->Convert(TEXTURE_RGBA);
            ASSERT_NE(decoded, nullptr);
            EXPECT_EQ(decoded->size, iVec2(2, 2));
            EXPECT_LE(MaxDifference(BytesOf(*decoded), BytesOf(*level)), 8);
        }
        auto decoded = Make(1, 3, TEXTURE_RGBA, {9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 255})
                           ->Convert(TEXTURE_BC1)
                           ->Convert(TEXTURE_BGR);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->size, iVec2(1, 3));
        // Three texels of three bytes make nine bytes, each with the value 9. In 5 or 6 bits a 9
        // is stored as a step that reads back as 8, so a small tolerance is needed.
        EXPECT_LE(MaxDifference(BytesOf(*decoded), Bytes(9, 9)), 2);
    }

    TEST_F(PixmapConvert, PunchThroughAlphaSurvivesTheRgbaBc1Formats)
    {
        // Three-colour block (colour 0 <= colour 1) whose texels all use index 3.
        const auto block = BlockBuilders::ColourBlock(0x0000, 0xFFFF, BlockBuilders::Uniform(3));
        // In format 133 index 3 means transparent black, so the 16 texels give 64 zero bytes.
        // TEXTURE_BC1 reads the same block as opaque.
        auto rgba = Make(4, 4, TextureFormat(133), Bytes(block.begin(), block.end()))->Convert(TEXTURE_RGBA);
        EXPECT_EQ(BytesOf(*rgba), Bytes(64, 0));
        auto opaque = Make(4, 4, TEXTURE_BC1, Bytes(block.begin(), block.end()))->Convert(TEXTURE_RGBA);
        EXPECT_EQ(BytesOf(*opaque).at(3), 255);
    }

    TEST_F(PixmapConvert, SignedChannelBlocksStoreSignedValues)
    {
        // A flat R8 SNORM image of -0.5 encodes to BC4 SNORM endpoints near -64, not near 192.
        auto snorm = Make(4, 4, TextureFormat(10), Bytes(16, uint8_t(int8_t(-64))));
        auto bc4 = snorm->Convert(TextureFormat(140));
        ASSERT_NE(bc4, nullptr);
        // The first byte of a BC4 block is its first endpoint, read here as a signed value.
        EXPECT_NEAR(int(int8_t(BytesOf(*bc4)[0])), -64, 1);
        // A signed source is refused by the unsigned block format rather than reinterpreted.
        EXPECT_EQ(snorm->Convert(TextureFormat(139)), nullptr);

        // An unsigned source is mapped so that decoding gives its bytes back.
        auto grey = Make(4, 4, TEXTURE_RED, Bytes(16, 200));
        auto decoded = grey->Convert(TextureFormat(140))->Convert(TEXTURE_RGBA);
        EXPECT_NEAR(BytesOf(*decoded)[0], 200, 1);
        auto rg = Make(4, 4, TEXTURE_RGBA, Bytes(64, 30));
        auto bc5 = rg->Convert(TextureFormat(142))->Convert(TEXTURE_RGBA);
        EXPECT_NEAR(BytesOf(*bc5)[1], 30, 1);
    }

    TEST_F(PixmapConvert, Bc2DecodesInEitherByteOrder)
    {
        // Alpha nibbles 0xF, colour block of pure red (5:6:5 0xF800) with index 0 everywhere.
        Bytes block(16, 0xFF);
        const auto colour = BlockBuilders::ColourBlock(0xF800, 0x0000, BlockBuilders::Uniform(0));
        // A BC2 block holds eight bytes of alpha followed by eight bytes of colour, so the colour
        // part starts at byte 8.
        std::copy(colour.begin(), colour.end(), block.begin() + 8);
        auto bc2 = Make(4, 4, TextureFormat(135), block);
        EXPECT_EQ(FirstPixel(*bc2->Convert(TEXTURE_BGRA)), Bytes({0, 0, 255, 255}));
        EXPECT_EQ(FirstPixel(*bc2->Convert(TEXTURE_RGBA)), Bytes({255, 0, 0, 255}));
        // The same decoding into a three-byte destination supplied by the caller; red is the third
        // byte of BGR.
        auto bgr = bc2->Convert(TEXTURE_BGR, CreatePixmap(4, 4, TEXTURE_BGR));
        EXPECT_EQ(BytesOf(*bgr).at(2), 255);
    }

    TEST_F(PixmapConvert, Bc6hDecodesToHalvesAndBytes)
    {
        // Mode 0x03 with every index 0: each texel is the first endpoint (0, 512, 1023 in ten bits).
        BlockBuilders::BitWriter writer;
        // Five mode bits come first, then the red, green and blue of the first endpoint, then
        // those of the second. The index bits stay 0.
        writer.Put(0x03, 5).PutEach({0, 512, 1023}, 10).PutEach({1023, 512, 0}, 10);
        const auto& block = writer.Block();
        auto bc6h = Make(4, 4, TextureFormat(143), Bytes(block.begin(), block.end()));
        // Ten bits are widened to 16 and then scaled by 31/64: 512 becomes 32800 and then 15887,
        // which is 0x3E0F, and 1023 becomes 0x7BFF, the largest finite half. As bytes both are
        // above 1 and so end at 255.
        EXPECT_EQ(FirstPixel(*bc6h->Convert(TEXTURE_RGBA16)), BytesOfValues<uint16_t>({0x0000, 0x3E0F, 0x7BFF, 0x3C00}));
        EXPECT_EQ(FirstPixel(*bc6h->Convert(TEXTURE_BGRA)), Bytes({255, 255, 0, 255}));
        EXPECT_EQ(FirstPixel(*bc6h->Convert(TEXTURE_RGBA)), Bytes({0, 255, 255, 255}));
    }

    TEST_F(PixmapConvert, RejectedBc7BlockFailsTheConversion)
    {
        // Byte 0 without a set bit is a reserved mode.
        EXPECT_EQ(CreatePixmap(4, 4, TEXTURE_BC7)->Convert(TEXTURE_RGBA), nullptr);
        BlockBuilders::BitWriter mode6;
        // The position of the lowest set bit selects the mode. With bit 6 set and the rest 0 this
        // is a valid mode 6 block, so the refusal above is due to the mode and not to the format.
        mode6.Put(1 << 6, 7);
        auto bc7 = Make(4, 4, TEXTURE_BC7, Bytes(mode6.Block().begin(), mode6.Block().end()));
        EXPECT_NE(bc7->Convert(TEXTURE_RGBA), nullptr);
        EXPECT_NE(bc7->Convert(TEXTURE_BGRA), nullptr);
    }

    // Every plain format the engine converts into and back out of keeps what it can hold.
    TEST_F(PixmapConvert, PlainFormatsRoundTripThroughRgba)
    {
        struct Case
        {
            int format;
            Bytes expected; // the RGBA pixel after the round trip of (10, 20, 30, 40)
        };
        // Formats 70 and 100 come back grey because they hold a single wide channel, while
        // TEXTURE_RED keeps its value in red. A half float is still fine enough to return the same
        // byte for these values.
        const Case cases[] = {
            {TEXTURE_RED, {10, 0, 0, 255}},    {16, {10, 20, 0, 255}},           {TEXTURE_RGB, {10, 20, 30, 255}},
            {TEXTURE_BGR, {10, 20, 30, 255}},  {TEXTURE_BGRA, {10, 20, 30, 40}}, {38, {10, 20, 30, 40}},
            {TEXTURE_RGBA16, {10, 20, 30, 40}}, {109, {10, 20, 30, 40}},         {100, {10, 10, 10, 255}},
            {91, {10, 20, 30, 40}},            {84, {10, 20, 30, 255}},          {70, {10, 10, 10, 255}},
            {83, {10, 20, 0, 255}},
        };
        // Four different values make a swapped or repeated channel visible.
        auto rgba = Make(1, 1, TEXTURE_RGBA, {10, 20, 30, 40});
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.format);
            auto there = rgba->Convert(TextureFormat(c.format));
            ASSERT_NE(there, nullptr);
            auto back = there->Convert(TEXTURE_RGBA);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(BytesOf(*back), c.expected);
        }
    }
}
