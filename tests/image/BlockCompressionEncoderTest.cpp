/*
 * Checks the BC1, BC3, BC4 and BC5 encoders with GoogleTest, from single 4x4 blocks up to whole
 * images. Texels are built in memory, encoded, and judged either by reading endpoints and indices
 * straight from the block bytes or by decoding the block and bounding its error against the input.
 * Decoding goes through the project's own decoders, except where libsquish measures the error of a
 * block; libsquish also supplies the rival encoding in the quality comparison. The tests share no
 * mutable state, and the randomised ones use constant seeds, so a block number in a failure
 * message points to the same input on the next run.
 */
#include "image/BlockDecoders.h"
#include "image/BlockEncoders.h"
#include "tests/image/BlockBuilders.h"
#include "tests/image/TestImages.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <tuple>
#include <vector>

using namespace Vornek;

namespace
{
    // The colour half of a BC1 or BC3 block, unpacked. Both endpoints are RGB 5:6:5, and texel i,
    // counted row by row, has its palette index in bits 2i and 2i+1 of the index word, so
    // 0xAAAAAAAA means index 2 throughout the block.
    struct ColourBlockFields
    {
        uint16_t colour0, colour1;
        uint32_t indices;
    };

    // Assembles the fields byte by byte as little-endian, so neither host byte order nor alignment
    // matters: bytes C7 CB give 0xCBC7. It reads exactly eight bytes; for BC3 the caller has to
    // pass the address of the second half. The casts to 32 bits keep the shift by 24 out of signed
    // arithmetic.
    ColourBlockFields ReadColourBlock(const uint8_t* block)
    {
        return {uint16_t(block[0] | block[1] << 8), uint16_t(block[2] | block[3] << 8),
                uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24};
    }

    std::array<uint8_t, 64> UniformBlock(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        std::array<uint8_t, 64> block;
        for (int i = 0; i < 16; ++i)
        {
            block[4 * i] = r;
            block[4 * i + 1] = g;
            block[4 * i + 2] = b;
            block[4 * i + 3] = a;
        }
        return block;
    }

    // Calls the colour encoder directly rather than through EncodeBC1OrBC3Block, so alpha in the
    // texels reaches it unfiltered.
    ColourBlockFields EncodeColour(const std::array<uint8_t, 64>& texels, int mode = ENCODE_DEFAULT_MODE)
    {
        uint8_t block[8];
        EncodeColorBlock(block, texels.data(), mode);
        return ReadColourBlock(block);
    }

    // No length is passed to the decoder, so the vector must hold at least BlockCount(width,
    // height) * 8 bytes. The result is four bytes per texel without row padding, also for sizes
    // that are not multiples of four.
    std::vector<uint8_t> DecodeBC1(const std::vector<uint8_t>& blocks, int width, int height)
    {
        std::vector<uint8_t> texels(size_t(width) * height * 4);
        DecodeDXT1Image(width, height, blocks.data(), texels.data());
        return texels;
    }

    // Each side is rounded up on its own because a partly covered block is stored whole: 3x5
    // texels need 1 * 2 = 2 blocks. Callers multiply by 8 bytes for BC1 and BC4 and by 16 for BC3
    // and BC5.
    size_t BlockCount(int width, int height) { return size_t((width + 3) / 4) * size_t((height + 3) / 4); }
}

// --- Colour blocks ---

TEST(BlockCompressionEncoder, SingleColourBlocksUseTheBestMixOfTwoEndpoints)
{
    // Neither endpoint is orange itself. Widened to eight bits they are (206, 121, 57) and (189,
    // 60, 33), and index 2 takes two parts of the first and one of the second: red (2 * 206 + 189)
    // / 3 = 200, green 302 / 3 = 100, blue 147 / 3 = 49.
    const auto orange = EncodeColour(UniformBlock(200, 100, 50, 255));
    EXPECT_EQ(orange.colour0, 0xCBC7);
    EXPECT_EQ(orange.colour1, 0xB9E4);
    EXPECT_EQ(orange.indices, 0xAAAAAAAAu);

    // The endpoints widen to (140, 109, 140) and (123, 138, 123). Index 3 weighs the second one
    // double, giving (140 + 2 * 123) / 3 = 128 and (109 + 2 * 138) / 3 = 128. Swapping a pair
    // exchanges indices 2 and 3, so the order of the endpoints and the index word must change
    // together.
    const auto grey = EncodeColour(UniformBlock(128, 128, 128, 255));
    EXPECT_EQ(grey.colour0, 0x8B71) << "the pair is written swapped so that colour 0 is the larger";
    EXPECT_EQ(grey.colour1, 0x7C4F);
    EXPECT_EQ(grey.indices, 0xFFFFFFFFu);
}

TEST(BlockCompressionEncoder, BlockOfBlackAndWhiteUsesTheExtremes)
{
    std::array<uint8_t, 64> texels{};
    for (int i = 0; i < 16; ++i)
    {
        // The product is divisible by 3 just when i is, so texels 0, 3, 6, 9, 12 and 15 are white
        // and the rest black.
        const uint8_t v = (i * 7) % 3 == 0 ? 255 : 0;
        texels[4 * i] = texels[4 * i + 1] = texels[4 * i + 2] = v;
        texels[4 * i + 3] = 255;
    }
    const auto fields = EncodeColour(texels);
    // Black and white are both exact in 5:6:5, so this block can be stored without loss. With the
    // larger endpoint first, white has to be index 0 and black index 1.
    EXPECT_EQ(fields.colour0, 0xFFFF);
    EXPECT_EQ(fields.colour1, 0x0000);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((fields.indices >> (2 * i)) & 3, texels[4 * i] == 255 ? 0u : 1u) << "texel " << i;
}

TEST(BlockCompressionEncoder, ColourIsEncodedIndependentlyOfAlpha)
{
    auto texels = UniformBlock(200, 100, 50, 255);
    // Alpha runs from 0 to 240 while the colour stays constant, so the texels differ as 32-bit
    // values but not as colours.
    for (int i = 0; i < 16; ++i)
        texels[4 * i + 3] = uint8_t(16 * i);

    // Not a single-colour block for the colour encoder itself: the principal axis falls back to luma, and the
    // fit still lands on the colour.
    std::vector<uint8_t> block(8);
    EncodeColorBlock(block.data(), texels.data(), ENCODE_DEFAULT_MODE);
    const auto decoded = DecodeBC1(block, 4, 4);
    for (int i = 0; i < 16; ++i)
    {
        // A general fit need not find the exact pair that a single-colour block gets, hence a
        // tolerance of 2 per channel instead of fixed endpoints.
        EXPECT_LE(std::abs(decoded[4 * i] - 200), 2);
        EXPECT_LE(std::abs(decoded[4 * i + 1] - 100), 2);
        EXPECT_LE(std::abs(decoded[4 * i + 2] - 50), 2);
    }

    // BC3 encodes the colour half of the opaque block.
    uint8_t bc3[16];
    // The alpha half fills the first eight bytes and the colour half the last eight. The expected
    // fields are those of the opaque orange block, so varying alpha must not keep this entry point
    // from treating the colour as uniform.
    EncodeBC1OrBC3Block(bc3, texels.data(), true, ENCODE_DEFAULT_MODE);
    const auto colourHalf = ReadColourBlock(bc3 + 8);
    EXPECT_EQ(colourHalf.colour0, 0xCBC7);
    EXPECT_EQ(colourHalf.colour1, 0xB9E4);
    EXPECT_EQ(colourHalf.indices, 0xAAAAAAAAu);
}

// The order of the endpoints selects the palette in BC1: colour 0 above colour 1 gives four
// colours, otherwise three colours plus black. A swapped pair would therefore decode to wrong
// colours, which is why the order is checked over many blocks and several modes.
TEST(BlockCompressionEncoder, ColourZeroIsNeverBelowColourOne)
{
    TestImages::Random random(5);
    for (int n = 0; n < 20000; ++n)
    {
        std::array<uint8_t, 64> texels;
        // A spread of 1 adds no variation and yields a block of one colour, while large spreads
        // yield nearly pure noise. The mix is meant to reach both distinct and equal endpoints.
        const int spread = 1 + random.Below(256);
        const int base[3] = {random.Below(256), random.Below(256), random.Below(256)};
        // The index i % 4 % 3 maps the colour bytes to their own base and the alpha byte to the
        // base of red, so alpha varies as well.
        for (int i = 0; i < 64; ++i)
            texels[size_t(i)] = uint8_t(std::clamp(base[i % 4 % 3] + random.Below(spread) - spread / 2, 0, 255));
        for (int mode : {ENCODE_DEFAULT_MODE, 0, ENCODE_DITHER, ENCODE_DITHER | ENCODE_REFINE_TWICE})
        {
            const auto fields = EncodeColour(texels, mode);
            ASSERT_GE(fields.colour0, fields.colour1) << "block " << n << " mode " << mode;
            // Distinct endpoints in the right order allow all four indices. With equal endpoints
            // indices 0, 1 and 2 give the same colour, and only index 3 would be visible as an
            // error.
            if (fields.colour0 != fields.colour1)
                continue;
            for (int i = 0; i < 16; ++i)
                ASSERT_NE((fields.indices >> (2 * i)) & 3, 3u) << "index 3 is black in a three-colour block";
        }
    }
}

TEST(BlockCompressionEncoder, DitheringStillFitsTheBlock)
{
    std::array<uint8_t, 64> texels;
    for (int i = 0; i < 16; ++i)
    {
        // Red climbs by 45 over the block, green by 15 and blue by 6 within each row, a soft
        // gradient that does not lie exactly on one line in colour space.
        texels[4 * i] = uint8_t(100 + 3 * i);
        texels[4 * i + 1] = uint8_t(60 + i);
        texels[4 * i + 2] = uint8_t(30 + 2 * (i % 4));
        texels[4 * i + 3] = 255;
    }
    std::vector<uint8_t> block(8);
    EncodeColorBlock(block.data(), texels.data(), ENCODE_DITHER | ENCODE_REFINE_TWICE);
    const auto decoded = DecodeBC1(block, 4, 4);
    // Only the three colour channels of the 16 texels count. With a peak of 255, 35 dB corresponds
    // to a mean squared error of about 20.6, or roughly 4.5 levels per channel, which leaves room
    // for the dither pattern.
    EXPECT_GT(TestImages::Psnr(decoded.data(), texels.data(), 16, 3), 35.0);
}

namespace
{
    // Squared RGB error of a BC1 block as libsquish decodes it: it widens the colour fields by bit replication and
    // truncates the mixes, exactly the palette the encoder measures its choices by.
    int SquaredErrorThroughLibsquish(const uint8_t block[8], const std::array<uint8_t, 64>& texels)
    {
        uint8_t decoded[64];
        squish::Decompress(decoded, block, squish::kDxt1);
        int error = 0;
        for (int i = 0; i < 16; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                // Both operands are promoted to int, so the difference can be negative. The sum is
                // at most 48 * 255 * 255 = 3121200 and cannot overflow; alpha is left out.
                const int d = decoded[4 * i + c] - texels[size_t(4 * i + c)];
                error += d * d;
            }
        }
        return error;
    }
}

TEST(BlockCompressionEncoder, PolishNeverRaisesTheErrorOfTheFit)
{
    // Noisy blocks around a random colour, and blocks along a colour ramp with noise, as in photographs.
    TestImages::Random random(17);
    int lowered = 0;
    const int blocks = 4000;
    for (int n = 0; n < blocks; ++n)
    {
        std::array<uint8_t, 64> texels;
        const int spread = 4 + random.Below(60);
        const int base[3] = {random.Below(256), random.Below(256), random.Below(256)};
        const int ramp[3] = {random.Below(9) - 4, random.Below(9) - 4, random.Below(9) - 4};
        for (int i = 0; i < 16; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                // Each block follows the ramp, which moves a channel by up to 4 per texel, or 60
                // across the block. Noise is added for odd n only, so even blocks are bare ramps
                // apart from clamping.
                const int value = base[c] + ramp[c] * i + (n % 2 ? random.Below(spread) - spread / 2 : 0);
                texels[size_t(4 * i + c)] = uint8_t(std::clamp(value, 0, 255));
            }
            texels[size_t(4 * i + 3)] = 255;
        }
        uint8_t fitted[8], polished[8];
        // The same texels are encoded twice, once with refinement alone and once with the polish
        // requested, so the errors can be compared block by block.
        EncodeColorBlock(fitted, texels.data(), ENCODE_REFINE_TWICE);
        EncodeColorBlock(polished, texels.data(), ENCODE_DEFAULT_MODE | ENCODE_POLISH);
        const int fittedError = SquaredErrorThroughLibsquish(fitted, texels);
        const int polishedError = SquaredErrorThroughLibsquish(polished, texels);
        // Checked per block and not on the average, since a polish that sometimes made a block
        // worse could hide behind its gains elsewhere. Equal error is allowed.
        ASSERT_LE(polishedError, fittedError) << "block " << n;
        lowered += polishedError < fittedError;
    }
    // Without this bound a polish that did nothing would pass the check above. More than 1333 of
    // the 4000 blocks must come out strictly better.
    EXPECT_GT(lowered, blocks / 3) << "the polish should find lower error on a good share of such blocks";
}

// With dithering on, the polish flag must have no effect: both calls have to produce the same
// eight bytes. Comparing bytes is stricter than comparing errors, as different blocks can have
// equal error.
TEST(BlockCompressionEncoder, PolishIsNotAppliedWithDithering)
{
    TestImages::Random random(23);
    for (int n = 0; n < 500; ++n)
    {
        std::array<uint8_t, 64> texels;
        for (uint8_t& value : texels)
            value = uint8_t(random.Below(256));
        uint8_t plain[8], withPolishBit[8];
        EncodeColorBlock(plain, texels.data(), ENCODE_DITHER | ENCODE_REFINE_TWICE);
        EncodeColorBlock(withPolishBit, texels.data(), ENCODE_DITHER | ENCODE_DEFAULT_MODE | ENCODE_POLISH);
        ASSERT_EQ(0, std::memcmp(plain, withPolishBit, 8)) << "block " << n;
    }
}

// --- Channel blocks ---

TEST(BlockCompressionEncoder, ChannelBlockOfTwoExtremesUsesIndicesZeroAndOne)
{
    // Stride 1 here means tightly packed single-channel values. The larger value is stored first,
    // which selects the eight-value palette, where indices 0 and 1 are the endpoints themselves
    // and 2 to 7 lie between them.
    std::array<uint8_t, 16> values;
    for (int i = 0; i < 16; ++i)
        values[size_t(i)] = i % 3 ? 0 : 255;
    uint8_t block[8];
    EncodeAlphaBlock(block, values.data(), 1);
    EXPECT_EQ(block[0], 255);
    EXPECT_EQ(block[1], 0);
    uint8_t indices[16];
    BC4Indices(block, indices);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(indices[i], values[size_t(i)] == 255 ? 0 : 1) << "texel " << i;
}

// Equal endpoints select the six-value palette, in which indices 6 and 7 stand for the fixed
// values 0 and 255. Index 1 refers to the second endpoint and so gives back the value exactly.
TEST(BlockCompressionEncoder, ChannelBlockOfOneValueUsesIndexOne)
{
    for (uint8_t v : {0, 77, 255})
    {
        std::array<uint8_t, 64> rgba{};
        // Only green is filled and the other channels stay 0. Reading with the wrong offset or
        // stride would bring zeros into the block and fail for 77 and 255.
        for (int i = 0; i < 16; ++i)
            rgba[size_t(4 * i + 1)] = v;
        uint8_t block[8];
        EncodeAlphaBlock(block, rgba.data() + 1, 4);
        EXPECT_EQ(block[0], v);
        EXPECT_EQ(block[1], v);
        uint8_t indices[16];
        BC4Indices(block, indices);
        for (uint8_t index : indices)
            EXPECT_EQ(index, 1);
    }
}

TEST(BlockCompressionEncoder, ChannelBlocksRoundToTheNearestStep)
{
    // In eight-value mode the steps are (max - min) / 7 apart; no value may be decoded further than half a step
    // plus the decoder's truncation.
    TestImages::Random random(9);
    for (int n = 0; n < 5000; ++n)
    {
        std::array<uint8_t, 16> values;
        // The upper limit is drawn from low upwards, so the ranges vary from a single value to the
        // full 0 to 255.
        const int low = random.Below(256), high = low + random.Below(256 - low);
        for (uint8_t& v : values)
            v = uint8_t(low + random.Below(high - low + 1));
        uint8_t block[8];
        EncodeBC4Block(block, values.data());
        std::array<uint8_t, 64> decoded;
        DecodeBC4Image(block, decoded.data(), 4, 4, 1);
        // The span is taken from the values actually drawn, because they need not reach low or
        // high and the encoder's steps depend on the real extremes.
        const int distance = *std::max_element(values.begin(), values.end()) -
                             *std::min_element(values.begin(), values.end());
        // The bound is error <= distance / 14 + 1, multiplied by 14 to stay in integers. For a
        // span of 70 the steps are 10 apart, half a step is 5, and an error of 6 just passes: 6 *
        // 14 = 84 = 70 + 14.
        for (int i = 0; i < 16; ++i)
            ASSERT_LE(std::abs(decoded[size_t(4 * i)] - values[size_t(i)]) * 14, distance + 14)
                << "block " << n << " texel " << i;
    }
}

// --- Signed channels ---

TEST(BlockCompressionEncoder, SignedBC4IsEncodedFromSignedValues)
{
    // A ramp over the whole signed range, negative and positive values in one block.
    std::array<int8_t, 16> values;
    // Integer division makes the steps 16 or 17, while the ends land exactly on -127 and 127. If
    // the bytes were compared as unsigned, the negative values would rank above the positive ones
    // and the endpoints would be wrong.
    for (int i = 0; i < 16; ++i)
        values[size_t(i)] = int8_t(-127 + i * 254 / 15);
    uint8_t block[8];
    EncodeBC4SignedImage(block, values.data(), 4, 4);
    EXPECT_EQ(int8_t(block[0]), 127) << "the largest value, as a signed endpoint";
    EXPECT_EQ(int8_t(block[1]), -127);

    std::array<uint8_t, 64> decoded;
    DecodeBC4SignedImage(block, decoded.data(), 4, 4, 1);
    for (int i = 0; i < 16; ++i)
    {
        // The signed decoder's output is compared on an unsigned scale: -127 maps to 0, 0 to 127.5
        // and 127 to 255. Over the full range half a step is 255 / 14, about 18.2, and 1 more is
        // allowed for rounding.
        const double expected = (values[size_t(i)] / 127.0 + 1.0) * 127.5;
        EXPECT_LE(std::abs(decoded[size_t(4 * i)] - expected), 255.0 / 14 + 1) << "texel " << i;
    }
}

TEST(BlockCompressionEncoder, SignedBC5RoundTripsNormalMapChannels)
{
    // A tangent-space normal map's X and Y in R8G8B8A8 SNORM, from the unsigned bytes the decoder gives back.
    const int width = 8, height = 8;
    std::vector<int8_t> signedTexels(size_t(width) * height * 4);
    std::vector<uint8_t> unsignedTexels(signedTexels.size());
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const size_t i = (size_t(y) * width + x) * 4;
            // X rises from 0 to 252 along a row and Y falls from 255 to 3 down the columns, so
            // swapped channels or a lost sign would show up as large errors.
            unsignedTexels[i] = uint8_t(x * 36);
            unsignedTexels[i + 1] = uint8_t(255 - y * 36);
            signedTexels[i] = SnormFromUnorm8(unsignedTexels[i]);
            signedTexels[i + 1] = SnormFromUnorm8(unsignedTexels[i + 1]);
        }
    }
    // The ends must map to the ends, and -128 is not produced. 128 lies just above the middle, at
    // about 0.498 on the signed scale, and has to round to 0.
    EXPECT_EQ(SnormFromUnorm8(0), -127);
    EXPECT_EQ(SnormFromUnorm8(255), 127);
    EXPECT_EQ(SnormFromUnorm8(128), 0);

    std::vector<uint8_t> blocks(BlockCount(width, height) * 16);
    EncodeBC5SignedImage(blocks.data(), signedTexels.data(), width, height);
    std::vector<uint8_t> decoded(size_t(width) * height * 4);
    DecodeBC5SignedImage(blocks.data(), decoded.data(), width, height, 1);
    for (size_t i = 0; i < decoded.size(); i += 4)
    {
        // Four values 36 apart in a block: half a step of (108 / 7) plus rounding.
        EXPECT_LE(std::abs(decoded[i] - unsignedTexels[i]), 10) << "texel " << i / 4;
        EXPECT_LE(std::abs(decoded[i + 1] - unsignedTexels[i + 1]), 10) << "texel " << i / 4;
    }
}

// In SNORM both -128 and -127 stand for -1.0, so the encoder must store the smaller endpoint as
// -127. The single 0 makes the endpoints differ, which puts the minimum in the second byte.
TEST(BlockCompressionEncoder, SignedMinus128CountsAsMinus127)
{
    std::array<int8_t, 16> values;
    values.fill(-128);
    values[3] = 0;
    uint8_t block[8];
    EncodeBC4SignedImage(block, values.data(), 4, 4);
    EXPECT_EQ(int8_t(block[1]), -127);
}

// --- Images ---

TEST(BlockCompressionEncoder, ImagesOfAnySizeReadOnlyTheirOwnTexels)
{
    // Each image is held in a buffer of exactly its size (the address sanitizer build catches any read past it);
    // a small image must encode like the 4x4 image that repeats its last column and row.
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 2}, {3, 5}, {6, 6}, {1, 7}};
    // The sizes cover images smaller than a block, one that needs several blocks with partial
    // edges on both sides, and a single column spanning two blocks.
    for (const auto& [width, height] : sizes)
    {
        const auto image = TestImages::Photographic(width, height, 3);
        // Rounds up to whole blocks, so the padded copy has no partial block: 3x5 becomes 4x8.
        // Both versions then have the same block count and can be compared byte for byte.
        const int paddedWidth = (width + 3) / 4 * 4, paddedHeight = (height + 3) / 4 * 4;
        std::vector<uint8_t> padded(size_t(paddedWidth) * paddedHeight * 4);
        for (int y = 0; y < paddedHeight; ++y)
            for (int x = 0; x < paddedWidth; ++x)
                std::memcpy(&padded[(size_t(y) * paddedWidth + x) * 4],
                            &image.rgba[(size_t(std::min(y, height - 1)) * width + std::min(x, width - 1)) * 4], 4);
        std::vector<uint8_t> grey(size_t(width) * height), paddedGrey(size_t(paddedWidth) * paddedHeight);
        for (size_t i = 0; i < grey.size(); ++i)
            grey[i] = image.rgba[4 * i + 1];
        for (size_t i = 0; i < paddedGrey.size(); ++i)
            paddedGrey[i] = padded[4 * i + 1];

        const size_t count = BlockCount(width, height);
        using Encoder = void (*)(uint8_t*, const uint8_t*, int, int);
        // The last two fields are the bytes per block and whether the input has one byte per texel
        // instead of four. BC1 and BC3 also accept a mode argument, so captureless lambdas adapt
        // them to the common function pointer type.
        const std::tuple<const char*, Encoder, size_t, bool> encoders[] = {
            {"BC1", [](uint8_t* b, const uint8_t* t, int w, int h) { EncodeBC1Image(b, t, w, h); }, 8, false},
            {"BC3", [](uint8_t* b, const uint8_t* t, int w, int h) { EncodeBC3Image(b, t, w, h); }, 16, false},
            {"BC4", EncodeBC4Image, 8, true},  {"BC5", EncodeBC5Image, 16, false}};
        for (const auto& [name, encode, blockBytes, oneChannel] : encoders)
        {
            std::vector<uint8_t> blocks(count * blockBytes), expected(count * blockBytes);
            encode(blocks.data(), oneChannel ? grey.data() : image.rgba.data(), width, height);
            encode(expected.data(), oneChannel ? paddedGrey.data() : padded.data(), paddedWidth, paddedHeight);
            EXPECT_EQ(blocks, expected) << name << " " << width << "x" << height;
        }
    }
}

// The one texel must fill the whole block on encoding, and only its four bytes have room in the
// output on decoding.
TEST(BlockCompressionEncoder, OnePixelImageKeepsItsColour)
{
    const std::vector<uint8_t> texel = {200, 100, 50, 255};
    std::vector<uint8_t> blocks(8);
    EncodeBC1Image(blocks.data(), texel.data(), 1, 1);
    const auto decoded = DecodeBC1(blocks, 1, 1);
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(std::abs(decoded[size_t(c)] - texel[size_t(c)]), 2) << "channel " << c;
}

// The image entries are called without a mode, so this also pins their default to
// ENCODE_DEFAULT_MODE. BC1 fills only the first 8 of the 16 bytes, hence the shorter comparison.
TEST(BlockCompressionEncoder, ImageEncodersMatchTheSingleBlockEntries)
{
    const auto image = TestImages::Photographic(4, 4, 4);
    uint8_t fromImage[16], fromBlock[16];
    EncodeBC1Image(fromImage, image.rgba.data(), 4, 4);
    EncodeBC1OrBC3Block(fromBlock, image.rgba.data(), false, ENCODE_DEFAULT_MODE);
    EXPECT_EQ(0, std::memcmp(fromImage, fromBlock, 8));
    EncodeBC3Image(fromImage, image.rgba.data(), 4, 4);
    EncodeBC1OrBC3Block(fromBlock, image.rgba.data(), true, ENCODE_DEFAULT_MODE);
    EXPECT_EQ(0, std::memcmp(fromImage, fromBlock, 16));
    EncodeBC5Image(fromImage, image.rgba.data(), 4, 4);
    EncodeBC5Block(fromBlock, image.rgba.data());
    EXPECT_EQ(0, std::memcmp(fromImage, fromBlock, 16));
}

namespace
{
    // Both values are in decibels, higher being better, and only their difference is tested.
    struct RoundTrip
    {
        double ours;
        double reference;
    };

    // PSNR of the image through our encoder and through libsquish's default (cluster fit), both decoded by us.
    RoundTrip ColourRoundTrip(const TestImages::Image& image, bool bc3, int channels)
    {
        const size_t texels = size_t(image.width) * image.height;
        const size_t blockBytes = bc3 ? 16 : 8;
        std::vector<uint8_t> ours(BlockCount(image.width, image.height) * blockBytes), reference(ours.size());
        if (bc3)
            EncodeBC3Image(ours.data(), image.rgba.data(), image.width, image.height, ENCODE_DEFAULT_MODE | ENCODE_POLISH);
        else
            EncodeBC1Image(ours.data(), image.rgba.data(), image.width, image.height, ENCODE_DEFAULT_MODE | ENCODE_POLISH);
        squish::CompressImage(image.rgba.data(), image.width, image.height, reference.data(),
                              bc3 ? squish::kDxt5 : squish::kDxt1);
        std::vector<uint8_t> decodedOurs(texels * 4), decodedReference(texels * 4);
        auto decode = [&](const std::vector<uint8_t>& blocks, std::vector<uint8_t>& out)
        {
            if (bc3)
                DecodeDXT5Image(image.width, image.height, blocks.data(), out.data());
            else
                DecodeDXT1Image(image.width, image.height, blocks.data(), out.data());
        };
        decode(ours, decodedOurs);
        decode(reference, decodedReference);
        return {TestImages::Psnr(decodedOurs.data(), image.rgba.data(), texels, channels),
                TestImages::Psnr(decodedReference.data(), image.rgba.data(), texels, channels)};
    }
}

TEST(BlockCompressionEncoder, BC1RoundTripStaysCloseToLibsquishQuality)
{
    // libsquish turns texels with low alpha into transparent ones in BC1; an RGB texture is opaque. The goal is at
    // most 0.5 dB below libsquish; with the polish the encoder stays within half of that.
    for (const auto& image : {TestImages::Photographic(128, 128), TestImages::Synthetic(128, 128)})
    {
        const RoundTrip psnr = ColourRoundTrip(TestImages::Opaque(image), false, 3);
        // A gap of 0.25 dB corresponds to about 6 percent more mean squared error. Being relative
        // to libsquish, the limit adapts to how hard each image is to compress.
        EXPECT_GT(psnr.ours, psnr.reference - 0.25) << "ours " << psnr.ours << " dB, libsquish " << psnr.reference;
    }
}

TEST(BlockCompressionEncoder, BC3RoundTripKeepsColourAndAlpha)
{
    for (const auto& image : {TestImages::Photographic(128, 128), TestImages::Synthetic(128, 128)})
    {
        const RoundTrip colour = ColourRoundTrip(image, true, 3);
        EXPECT_GT(colour.ours, colour.reference - 0.5) << "ours " << colour.ours << ", libsquish " << colour.reference;

        std::vector<uint8_t> blocks(BlockCount(image.width, image.height) * 16);
        // Encodes again with the default mode, since the helper returns only colour figures. Alpha
        // is held to an absolute limit: 40 dB is a mean squared error of about 6.5.
        EncodeBC3Image(blocks.data(), image.rgba.data(), image.width, image.height);
        std::vector<uint8_t> decoded(image.rgba.size());
        DecodeDXT5Image(image.width, image.height, blocks.data(), decoded.data());
        EXPECT_GT(TestImages::ChannelPsnr(decoded.data(), image.rgba.data(), decoded.size() / 4, 3), 40.0);
    }
}

TEST(BlockCompressionEncoder, BC4AndBC5RoundTrip)
{
    const auto image = TestImages::Photographic(64, 64, 8);
    const size_t texels = size_t(image.width) * image.height;
    std::vector<uint8_t> red(texels);
    for (size_t i = 0; i < texels; ++i)
        red[i] = image.rgba[4 * i];

    std::vector<uint8_t> bc4(BlockCount(image.width, image.height) * 8), decoded(texels * 4);
    EncodeBC4Image(bc4.data(), red.data(), image.width, image.height);
    // The decoder writes four bytes per texel even for one channel, with the value in the first,
    // so it can be compared with channel 0 of the source image. 38 dB allows a mean squared error
    // of about 10.3.
    DecodeBC4Image(bc4.data(), decoded.data(), image.width, image.height, 1);
    EXPECT_GT(TestImages::ChannelPsnr(decoded.data(), image.rgba.data(), texels, 0), 38.0);

    std::vector<uint8_t> bc5(BlockCount(image.width, image.height) * 16);
    EncodeBC5Image(bc5.data(), image.rgba.data(), image.width, image.height);
    // Reuses the buffer of the BC4 check, which is already evaluated at this point. The two blocks
    // of BC5 are independent, so each channel gets its own limit.
    DecodeBC5Image(bc5.data(), decoded.data(), image.width, image.height, 1);
    EXPECT_GT(TestImages::ChannelPsnr(decoded.data(), image.rgba.data(), texels, 0), 38.0);
    EXPECT_GT(TestImages::ChannelPsnr(decoded.data(), image.rgba.data(), texels, 1), 38.0);
}

TEST(BlockCompressionEncoder, FirstUseFromSeveralThreadsGivesIdenticalResults)
{
    const auto image = TestImages::Photographic(64, 64, 12);
    // All result buffers exist before the first thread starts. Growing the outer vector later
    // would invalidate the references the threads hold.
    std::vector<std::vector<uint8_t>> results(4, std::vector<uint8_t>(BlockCount(64, 64) * 16));
    std::vector<std::thread> threads;
    // Each thread writes only its own buffer and reads the common image, so the encoder is the
    // only place where the threads could affect each other.
    for (auto& result : results)
        threads.emplace_back([&image, &result] { EncodeBC3Image(result.data(), image.rgba.data(), 64, 64); });
    // Every thread has to be joined before the results are read, and before the vector of threads
    // is destroyed, as destroying a joinable thread ends the program.
    for (auto& thread : threads)
        thread.join();
    for (size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[i], results[0]);
}
