/*
 * Checks the BC1 to BC7 decoders with small blocks whose texels can be worked out by hand, and
 * with random blocks where two ways of decoding must agree. The builders pack endpoints and
 * indices into a block, a decoder writes it to a plain buffer, and single texels are compared.
 * Whole-image decoders and per-block decoders are tested apart because they round differently and
 * report bad blocks differently. The BC2 image decoder has process-wide state, its output order
 * and its tables, so tests that change the order set it back to 0.
 */
#include "image/BlockDecoders.h"
#include "tests/image/BlockBuilders.h"
#include "tests/image/TestImages.h"

#include <gtest/gtest.h>

#include <Imath/half.h>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace Vornek;
using namespace Vornek::BlockBuilders;

namespace
{
    using Texel = std::array<uint8_t, 4>;

    // Reads one RGBA texel from a tightly packed image whose width is counted in texels, not
    // bytes. In an image 4 wide, texel (2, 1) starts at byte (1 * 4 + 2) * 4 = 24. The caller must
    // keep x and y within the image.
    Texel TexelAt(const std::vector<uint8_t>& texels, int width, int x, int y)
    {
        const uint8_t* t = &texels[(size_t(y) * width + x) * 4];
        return {t[0], t[1], t[2], t[3]};
    }

    // Decodes a single 4x4 BC1 block through the image decoder; 16 texels of four bytes make the
    // 64-byte buffer. The flag decides whether index 3 of a three-colour block is transparent or
    // opaque black.
    template <size_t N>
    std::vector<uint8_t> DecodeOneDXT1(const std::array<uint8_t, N>& block, bool punchThrough = false)
    {
        std::vector<uint8_t> texels(64);
        DecodeDXT1Image(4, 4, block.data(), texels.data(), punchThrough);
        return texels;
    }

    // Does the same for BC3, whose 16-byte block is an alpha half followed by a colour half, the
    // order in which Join is given them.
    template <size_t N>
    std::vector<uint8_t> DecodeOneDXT5(const std::array<uint8_t, N>& block)
    {
        std::vector<uint8_t> texels(64);
        DecodeDXT5Image(4, 4, block.data(), texels.data());
        return texels;
    }

    // Each row holds indices 0 to 3, so the texel in column x shows palette entry x whatever the
    // row.
    const std::array<int, 16> kRamp2 = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    // The eight codes fill two rows and then repeat, so code k is found at column k % 4 and row k
    // / 4. Code 6, for instance, is at (2, 1).
    const std::array<int, 16> kRamp3 = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
}

// --- BC1 ---

TEST(BlockCompressionDecoder, BC1EqualColoursDecodeInThreeColourModeWithOpaqueBlack)
{
    // BC1 has four colours only when colour 0 is greater than colour 1 as a 16-bit number. Equal
    // colours therefore fall into the three-colour mode, where index 3 is black.
    const uint16_t colour = Rgb565(31, 0, 0);
    const auto texels = DecodeOneDXT1(ColourBlock(colour, colour, kRamp2));
    EXPECT_EQ(TexelAt(texels, 4, 0, 0), (Texel{255, 0, 0, 255}));
    EXPECT_EQ(TexelAt(texels, 4, 2, 0), (Texel{255, 0, 0, 255})) << "index 2 is the mean of equal colours";
    EXPECT_EQ(TexelAt(texels, 4, 3, 0), (Texel{0, 0, 0, 255})) << "index 3 is opaque black for the RGB formats";
}

TEST(BlockCompressionDecoder, BC1PunchThroughAlphaMakesIndexThreeTransparentBlack)
{
    // The comparison is between the packed 16-bit values, in which red holds the top bits: red 4
    // against red 20 settles it, and the block has three colours.
    const auto block = ColourBlock(Rgb565(4, 10, 20), Rgb565(20, 40, 8), kRamp2); // colour 0 < colour 1
    const auto opaque = DecodeOneDXT1(block, false);
    const auto punched = DecodeOneDXT1(block, true);
    EXPECT_EQ(TexelAt(punched, 4, 3, 1), (Texel{0, 0, 0, 0}));
    EXPECT_EQ(TexelAt(opaque, 4, 3, 1), (Texel{0, 0, 0, 255}));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(TexelAt(punched, 4, x, 1), TexelAt(opaque, 4, x, 1)) << "only index 3 changes, x " << x;

    // A four-colour block keeps its index 3 colour and full alpha either way.
    const auto fourColour = DecodeOneDXT1(ColourBlock(Rgb565(20, 40, 8), Rgb565(4, 10, 20), kRamp2), true);
    // Swapping the two colours makes the first one greater, so index 3 becomes a mix of both and
    // the flag has nothing to make transparent.
    EXPECT_EQ(TexelAt(fourColour, 4, 3, 0)[3], 255);
    EXPECT_NE(TexelAt(fourColour, 4, 3, 0), (Texel{0, 0, 0, 255}));
}

TEST(BlockCompressionDecoder, BC1FourColourMixesTruncate)
{
    // Red 31 -> 255 and 0 -> 0: thirds are 170 and 85 (truncated from 170.0 and 85.0); green 63/0 the same.
    const auto texels = DecodeOneDXT1(ColourBlock(Rgb565(31, 63, 0), Rgb565(0, 0, 31), kRamp2));
    EXPECT_EQ(TexelAt(texels, 4, 0, 0), (Texel{255, 255, 0, 255}));
    EXPECT_EQ(TexelAt(texels, 4, 1, 0), (Texel{0, 0, 255, 255}));
    // Index 2 takes two parts of colour 0 and one of colour 1, so its blue is (2 * 0 + 255) / 3 =
    // 85. Index 3 reverses the weights and gets 170.
    EXPECT_EQ(TexelAt(texels, 4, 2, 0), (Texel{170, 170, 85, 255}));
    EXPECT_EQ(TexelAt(texels, 4, 3, 0), (Texel{85, 85, 170, 255}));
}

TEST(BlockCompressionDecoder, ImageDecodersExpandFiveAndSixBitFieldsByTheirFormula)
{
    struct Case
    {
        int r5, g6, b5;
        Texel expected;
    };
    // Exact scaling gives 20 * 255 / 31 = 164.5 and 53 * 255 / 63 = 214.5, which would round to
    // 165 and 215. The image decoders give 164 and 214 at such points, so the expected values must
    // not be replaced by rounded ones.
    const Case cases[] = {
        {20, 53, 20, {164, 214, 164, 255}}, // the formula's low points
        {25, 0, 29, {205, 0, 238, 255}},
        {21, 52, 19, {173, 210, 156, 255}}, // ordinary points round to nearest
        {31, 63, 31, {255, 255, 255, 255}},
    };
    for (const Case& c : cases)
    {
        const uint16_t colour = Rgb565(c.r5, c.g6, c.b5);
        // With index 0 everywhere the texel is colour 0 alone, so only the widening of its fields
        // is measured and no mixing.
        const auto block = ColourBlock(colour, 0, Uniform(0));
        EXPECT_EQ(TexelAt(DecodeOneDXT1(block), 4, 0, 0), c.expected) << c.r5 << "," << c.g6 << "," << c.b5;
    }
}

// --- BC3 ---

TEST(BlockCompressionDecoder, BC3ColourIsFourColourWhateverTheOrderOfItsColours)
{
    // In BC1 this order would select three colours, with a midpoint at index 2 and black at index
    // 3. BC3 ignores the order, so the two entries are the thirds 85 and 170.
    const auto colour = ColourBlock(Rgb565(0, 0, 0), Rgb565(31, 63, 31), kRamp2); // colour 0 < colour 1
    const auto texels = DecodeOneDXT5(Join(ChannelBlock(255, 255, Uniform(0)), colour));
    EXPECT_EQ(TexelAt(texels, 4, 2, 0), (Texel{85, 85, 85, 255}));
    EXPECT_EQ(TexelAt(texels, 4, 3, 0), (Texel{170, 170, 170, 255}));
}

TEST(BlockCompressionDecoder, BC3AlphaSixValueModeHasZeroAndFullAndEightValueModeTruncates)
{
    // The colour half is plain white, as only the alpha byte of each texel is compared.
    const auto colour = ColourBlock(0xFFFF, 0, Uniform(0));
    const auto six = DecodeOneDXT5(Join(ChannelBlock(10, 80, kRamp3), colour));
    // A first endpoint not greater than the second selects six values, and codes 6 and 7 become 0
    // and 255. Code 2 is (4 * 10 + 1 * 80) / 5 = 24.
    const int expectedSix[8] = {10, 80, 24, 38, 52, 66, 0, 255}; // ((6-k)*10 + (k-1)*80)/5
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(TexelAt(six, 4, k % 4, k / 4)[3], expectedSix[k]) << "code " << k;

    const auto eight = DecodeOneDXT5(Join(ChannelBlock(80, 10, kRamp3), colour));
    // A greater first endpoint selects eight values. The endpoints are 70 apart, so the seven
    // steps are 10 each: code 2 is (6 * 80 + 10) / 7 = 70.
    const int expectedEight[8] = {80, 10, 70, 60, 50, 40, 30, 20};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(TexelAt(eight, 4, k % 4, k / 4)[3], expectedEight[k]) << "code " << k;
}

// --- BC2 ---

TEST(BlockCompressionDecoder, BC2OutputOrderPlacesTheChannels)
{
    // Alpha nibble 5 (85) everywhere; colour 0 is pure red (31, 0, 0) -> 255, 0, 0.
    std::array<uint8_t, 16> block{};
    // The first eight bytes of a BC2 block hold a 4-bit alpha for each texel. A nibble n widens to
    // n * 17, so 5 becomes 85.
    for (int i = 0; i < 8; ++i)
        block[i] = 0x55;
    const auto colour = ColourBlock(Rgb565(31, 0, 0), Rgb565(0, 0, 31), Uniform(0));
    std::copy(colour.begin(), colour.end(), block.begin() + 8);

    // Red 255 and alpha 85 show where those two channels land; green and blue are both 0. Order 7
    // is expected to give the same result as order 0.
    const std::pair<int, Texel> orders[] = {
        {0, {0, 0, 255, 85}}, {1, {255, 0, 0, 85}}, {2, {85, 255, 0, 0}}, {3, {85, 0, 0, 255}}, {7, {0, 0, 255, 85}}};
    for (const auto& [order, expected] : orders)
    {
        SetDXT3OutputOrder(order);
        std::vector<uint8_t> texels(64);
        DecodeDXT3Image(4, 4, block.data(), texels.data());
        EXPECT_EQ(TexelAt(texels, 4, 1, 2), expected) << "order " << order;
    }
    // The order outlives the test, and other tests here decode BC2 with order 0. The checks above
    // do not stop the test when they fail, so this line is still reached.
    SetDXT3OutputOrder(0);
}

TEST(BlockCompressionDecoder, BC2TablesAreRebuiltAfterBeingFreed)
{
    std::array<uint8_t, 16> block{};
    // The low nibble belongs to the first texel, so 0x0F gives it 15 * 17 = 255 and its right
    // neighbour 0.
    block[0] = 0x0F; // texel 0 alpha 255, texel 1 alpha 0
    const auto colour = ColourBlock(Rgb565(0, 63, 0), 0, Uniform(0));
    std::copy(colour.begin(), colour.end(), block.begin() + 8);
    SetDXT3OutputOrder(1);
    // The decode below has to build the tables again by itself, as nothing is called in between to
    // prepare them.
    FreeDXT3Tables();
    std::vector<uint8_t> texels(64);
    DecodeDXT3Image(4, 4, block.data(), texels.data());
    EXPECT_EQ(TexelAt(texels, 4, 0, 0), (Texel{0, 255, 0, 255}));
    EXPECT_EQ(TexelAt(texels, 4, 1, 0), (Texel{0, 255, 0, 0}));
    SetDXT3OutputOrder(0);
}

TEST(BlockCompressionDecoder, BC2TablesSurviveUseFromSeveralThreads)
{
    // The tables are process-wide; decoding on several threads while another frees them must stay correct.
    const auto blocks = [] {
        // A 16x16 image has 16 blocks of 16 bytes. The fixed seed makes the same blocks on each
        // run.
        std::vector<uint8_t> b(16 * 16);
        TestImages::Random random(17);
        for (uint8_t& byte : b)
            byte = uint8_t(random.Next());
        return b;
    }();
    SetDXT3OutputOrder(0);
    std::vector<uint8_t> expected(16 * 16 * 4);
    // The reference is decoded before a second thread exists, so it cannot be touched by the race
    // under test.
    DecodeDXT3Image(16, 16, blocks.data(), expected.data());

    std::atomic<bool> stop = false;
    std::thread freer([&] {
        while (!stop)
            FreeDXT3Tables();
    });
    std::vector<std::thread> decoders;
    std::atomic<int> mismatches = 0;
    for (int t = 0; t < 4; ++t)
    {
        decoders.emplace_back([&] {
            // Each thread decodes into a buffer of its own, which leaves the decoder's tables as
            // the state the threads share.
            std::vector<uint8_t> texels(expected.size());
            for (int round = 0; round < 200; ++round)
            {
                DecodeDXT3Image(16, 16, blocks.data(), texels.data());
                // Differences are counted in an atomic and checked once after the threads have
                // joined, instead of asserting inside them.
                if (texels != expected)
                    ++mismatches;
            }
        });
    }
    for (auto& thread : decoders)
        thread.join();
    // The flag is raised only after the decoders have finished, so tables keep being freed for as
    // long as anyone decodes. The freeing thread would not end without it, and its join would
    // block.
    stop = true;
    freer.join();
    EXPECT_EQ(mismatches, 0);
}

// --- BC4 and BC5 ---

TEST(BlockCompressionDecoder, BC4EndpointsDecodeToTheirGreyValues)
{
    struct Case
    {
        // The endpoint is given as its raw byte. Read as signed, 0x7F is 127, 0x81 is -127, and
        // 0x80 is -128, which counts as -127 and so also decodes to 0. Signed 0 lies halfway, and
        // 127.5 is cut to 127.
        uint8_t e0;
        bool isSigned;
        uint8_t expected;
    };
    const Case cases[] = {
        {255, false, 255}, {0, false, 0}, {0x7F, true, 255}, {0x81, true, 0}, {0x80, true, 0}, {0, true, 127},
    };
    for (const Case& c : cases)
    {
        // Code 0 picks the first endpoint unmixed, so the second one has no influence on the
        // result.
        const auto block = ChannelBlock(c.e0, 0, Uniform(0));
        std::vector<uint8_t> texels(64);
        if (c.isSigned)
            DecodeBC4SignedImage(block.data(), texels.data(), 4, 4, 1);
        else
            DecodeBC4Image(block.data(), texels.data(), 4, 4, 1);
        // The single channel is repeated in red, green and blue, with alpha full.
        EXPECT_EQ(TexelAt(texels, 4, 3, 3), (Texel{c.expected, c.expected, c.expected, 255}))
            << "e0 " << int(c.e0) << (c.isSigned ? " signed" : "");
    }
}

TEST(BlockCompressionDecoder, BC4PaletteValuesAreExactFloors)
{
    // Every endpoint pair and code: unsigned gives floor(true value x 255), signed floor((value + 1) x 127.5).
    for (int e0 = 0; e0 < 256; ++e0)
    {
        for (int e1 = 0; e1 < 256; ++e1)
        {
            for (int isSigned = 0; isSigned < 2; ++isSigned)
            {
                const auto block = ChannelBlock(uint8_t(e0), uint8_t(e1), kRamp3);
                std::vector<uint8_t> texels(64);
                if (isSigned)
                    DecodeBC4SignedImage(block.data(), texels.data(), 4, 4, 1);
                else
                    DecodeBC4Image(block.data(), texels.data(), 4, 4, 1);

                // The clamp comes before the comparison of a and b, so -128 and -127 count as
                // equal endpoints and select the six-value palette.
                const int a = isSigned ? std::max(int(int8_t(e0)), -127) : e0;
                const int b = isSigned ? std::max(int(int8_t(e1)), -127) : e1;
                for (int k = 0; k < 8; ++k)
                {
                    // value = numerator / denominator / scale, all integers.
                    long numerator = 0, denominator = 1;
                    // Codes 0 and 1 are the endpoints themselves. The others are kept as a
                    // fraction over 7 or 5, so the expected value is computed without any
                    // floating-point rounding.
                    if (k < 2)
                        numerator = k == 0 ? a : b;
                    else if (a > b)
                        numerator = (8 - k) * a + (k - 1) * b, denominator = 7;
                    else if (k < 6)
                        numerator = (6 - k) * a + (k - 1) * b, denominator = 5;
                    else
                        numerator = k == 6 ? (isSigned ? -127 : 0) : (isSigned ? 127 : 255);
                    // Plain integer division acts as a floor here because the numerators cannot be
                    // negative: n is at least -127 * d, which makes n + 127 * d zero or more. A
                    // signed value of 0 gives 127 * 255 / 254 = 127.
                    long expected = 0;
                    if (isSigned) // floor((n / (d * 127) + 1) * 255 / 2)
                        expected = ((numerator + 127 * denominator) * 255) / (254 * denominator);
                    else
                        expected = numerator / denominator;
                    // Byte 4 * k is the red channel of texel k, and the ramp gives texel k code k.
                    // The assert ends the test at the first mismatch, which keeps a broken decoder
                    // from reporting up to a million failures.
                    ASSERT_EQ(texels[size_t(4 * k)], expected)
                        << "e0 " << e0 << " e1 " << e1 << " code " << k << (isSigned ? " signed" : "");
                }
            }
        }
    }
}

TEST(BlockCompressionDecoder, BC5TexelsHaveZeroBlueAndFullAlpha)
{
    const auto block = Join(ChannelBlock(200, 100, kRamp3), ChannelBlock(20, 90, kRamp3));
    for (bool isSigned : {false, true})
    {
        // The buffer starts at 0x55, so blue 0 and alpha 255 can only come from the decoder
        // writing them.
        std::vector<uint8_t> texels(64, 0x55);
        if (isSigned)
            DecodeBC5SignedImage(block.data(), texels.data(), 4, 4, 1);
        else
            DecodeBC5Image(block.data(), texels.data(), 4, 4, 1);
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ(texels[4 * i + 2], 0);
            EXPECT_EQ(texels[4 * i + 3], 255);
        }
        if (!isSigned)
        {
            // The first channel block goes to red and the second to green. The exact values are
            // checked for the unsigned format only, as a signed read would take the byte 200 as
            // -56.
            EXPECT_EQ(TexelAt(texels, 4, 0, 0), (Texel{200, 20, 0, 255}));
        }
    }
}

TEST(BlockCompressionDecoder, BC4AndBC5SlicesFollowEachOther)
{
    // Two 4x8 slices of two blocks each.
    std::vector<uint8_t> bc4;
    // In storage order 10 and 20 are the upper and lower block of the first slice, and 30 and 40
    // those of the second.
    for (uint8_t value : {10, 20, 30, 40})
    {
        const auto b = ChannelBlock(value, value, Uniform(0));
        bc4.insert(bc4.end(), b.begin(), b.end());
    }
    std::vector<uint8_t> texels(2 * 4 * 8 * 4);
    EXPECT_TRUE(DecodeBC4Image(bc4.data(), texels.data(), 4, 8, 2));
    EXPECT_EQ(texels[0], 10);
    // The lower block starts at row 4, which is texel 16. The second slice starts after 4 * 8 = 32
    // texels, and its lower block at texel 48.
    EXPECT_EQ(texels[4 * (4 * 4)], 20);
    EXPECT_EQ(texels[4 * (4 * 8)], 30);
    EXPECT_EQ(texels[4 * (4 * 12)], 40);
}

// --- Images of any size ---

namespace
{
    // Gives the image decoders one common call so that a single test can run them all. The
    // callback takes width, height, source and destination, and returns whether decoding
    // succeeded.
    struct ImageDecoder
    {
        const char* name;
        size_t blockBytes;
        std::function<bool(int, int, const uint8_t*, uint8_t*)> decode;
        // Four bytes fit the RGBA outputs. BC6H overrides this with 6, for three 16-bit halves per
        // texel.
        size_t texelBytes = 4;
    };

    std::vector<ImageDecoder> AllImageDecoders()
    {
        // The wrappers even out differences in argument order, and those around decoders without a
        // result return true. BC6H casts its destination to 16-bit values, so callers must pass a
        // buffer aligned for them.
        return {
            {"BC1", 8, [](int w, int h, const uint8_t* s, uint8_t* d) { DecodeDXT1Image(w, h, s, d, true); return true; }},
            {"BC2", 16, [](int w, int h, const uint8_t* s, uint8_t* d) { DecodeDXT3Image(w, h, s, d); return true; }},
            {"BC3", 16, [](int w, int h, const uint8_t* s, uint8_t* d) { DecodeDXT5Image(w, h, s, d); return true; }},
            {"BC4", 8, [](int w, int h, const uint8_t* s, uint8_t* d) { return DecodeBC4Image(s, d, w, h, 1); }},
            {"BC4S", 8, [](int w, int h, const uint8_t* s, uint8_t* d) { return DecodeBC4SignedImage(s, d, w, h, 1); }},
            {"BC5", 16, [](int w, int h, const uint8_t* s, uint8_t* d) { return DecodeBC5Image(s, d, w, h, 1); }},
            {"BC5S", 16, [](int w, int h, const uint8_t* s, uint8_t* d) { return DecodeBC5SignedImage(s, d, w, h, 1); }},
            {"BC7", 16, [](int w, int h, const uint8_t* s, uint8_t* d) { return DecodeBC7Image(d, s, w, h); }},
            {"BC6H", 16,
             [](int w, int h, const uint8_t* s, uint8_t* d)
             {
                 DecodeBC6HImage(w, h, s, reinterpret_cast<uint16_t*>(d), 1);
                 return true;
             },
             6},
        };
    }

    // Makes the same pseudo-random blocks for the same seed, so a failure can be repeated.
    std::vector<uint8_t> RandomBlocks(size_t count, size_t blockBytes, uint64_t seed)
    {
        TestImages::Random random(seed);
        std::vector<uint8_t> blocks(count * blockBytes);
        for (uint8_t& b : blocks)
            b = uint8_t(random.Next());
        // The mode of a BC7 block is the position of its lowest set bit. Setting bit 7 of the
        // first byte guarantees a mode from 0 to 7, whatever the other bits are. The other 16-byte
        // formats receive the same change as ordinary data.
        if (blockBytes == 16)
            for (size_t i = 0; i < count; ++i)
                blocks[i * 16] |= 0x80; // keep BC7 blocks out of the reserved mode
        return blocks;
    }
}

TEST(BlockCompressionDecoder, ImagesOfAnySizeGetExactlyTheirOwnTexelsAtTheirOwnPitch)
{
    // Mip levels of 1x1 and 2x2 and sides that are not multiples of 4: each texel must equal the texel at the same
    // place of the padded image, and nothing may be written past width x height texels.
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 2}, {1, 2}, {3, 1}, {6, 6}, {5, 9}, {10, 3}};
    for (const ImageDecoder& decoder : AllImageDecoders())
    {
        for (const auto& [width, height] : sizes)
        {
            // Partly filled blocks count as whole ones: a 5x9 image needs 2 across and 3 down, and
            // its padded form is 8x12.
            const int across = (width + 3) / 4, down = (height + 3) / 4;
            const auto blocks = RandomBlocks(size_t(across * down), decoder.blockBytes, uint64_t(width * 31 + height));
            const size_t texelBytes = decoder.texelBytes;
            // Stored as 16-bit values so that the BC6H output is aligned, then viewed as bytes for
            // the comparison; hence the division by 2.
            std::vector<uint16_t> paddedStore(size_t(across * 4) * size_t(down * 4) * texelBytes / 2);
            auto* padded = reinterpret_cast<uint8_t*>(paddedStore.data());
            ASSERT_TRUE(decoder.decode(across * 4, down * 4, blocks.data(), padded)) << decoder.name;

            const size_t guard = 64;
            // The buffer has room for exactly the image plus 64 guard bytes, prefilled with a
            // pattern that is looked for again afterwards.
            std::vector<uint16_t> store((size_t(width) * size_t(height) * texelBytes + guard) / 2, 0xA5A5);
            auto* texels = reinterpret_cast<uint8_t*>(store.data());
            ASSERT_TRUE(decoder.decode(width, height, blocks.data(), texels)) << decoder.name;
            // The two images have different row lengths. For 5x9, texel (4, 1) is number 1 * 5 + 4
            // = 9 in the image itself but 1 * 8 + 4 = 12 in the padded one, so a decoder that uses
            // the padded pitch for both fails here.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(0, std::memcmp(texels + (size_t(y) * width + x) * texelBytes,
                                             padded + (size_t(y) * across * 4 + x) * texelBytes, texelBytes))
                        << decoder.name << " " << width << "x" << height << " texel " << x << "," << y;
            const size_t bytes = store.size() * 2;
            // The first byte after the last texel starts the guard, and a changed byte there means
            // a partial block was written in full.
            for (size_t i = size_t(width) * size_t(height) * texelBytes; i < bytes; ++i)
                ASSERT_EQ(texels[i], 0xA5) << decoder.name << " wrote past the image " << width << "x" << height;
        }
    }
}

TEST(BlockCompressionDecoder, SingleBlockDecodersWriteTheirBlockAtItsPlace)
{
    const auto bc1 = ColourBlock(Rgb565(31, 0, 0), Rgb565(0, 0, 31), Uniform(1));
    const auto bc3 = Join(ChannelBlock(77, 77, Uniform(0)), ColourBlock(Rgb565(0, 63, 0), 0, Uniform(0)));
    std::vector<uint8_t> texels(6 * 6 * 4, 0);
    // The block starts at column 4 of an image 6 wide, so only its first two columns fit. The next
    // one starts at row 4 and has only its first two rows inside.
    DecodeDXT1Block(4, 0, 6, 6, bc1.data(), texels.data());
    DecodeDXT5Block(0, 4, 6, 6, bc3.data(), texels.data());
    EXPECT_EQ(TexelAt(texels, 6, 5, 3), (Texel{0, 0, 255, 255}));
    // Texels (3, 3) and (4, 4) lie just outside both blocks and must keep the initial zero.
    EXPECT_EQ(TexelAt(texels, 6, 3, 3), (Texel{0, 0, 0, 0}));
    EXPECT_EQ(TexelAt(texels, 6, 3, 5), (Texel{0, 255, 0, 77}));
    EXPECT_EQ(TexelAt(texels, 6, 4, 4), (Texel{0, 0, 0, 0}));
}

// --- BC7 failures ---

TEST(BlockCompressionDecoder, BC7ImageWithWidthNotMultipleOfFourDecodes)
{
    // Six texels need two blocks in each direction, which makes four.
    const auto blocks = RandomBlocks(4, 16, 7);
    std::vector<uint8_t> texels(6 * 6 * 4);
    // Decoding errors are printed to standard output, so an empty capture shows that no block was
    // reported as invalid.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(DecodeBC7Image(texels.data(), blocks.data(), 6, 6));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(BlockCompressionDecoder, BC7ReservedBlockStopsTheDecodeAndKeepsEarlierBlocks)
{
    auto blocks = RandomBlocks(3, 16, 9);
    // The middle of the three blocks is cleared and given one bit in its second byte. Bit 1 of
    // byte 1 is bit 9 of the block, beyond the modes 0 to 7.
    std::fill(blocks.begin() + 16, blocks.begin() + 32, 0);
    blocks[17] = 0x02; // first set bit is bit 9
    std::vector<uint8_t> texels(12 * 4 * 4, 0xEE);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(DecodeBC7Image(texels.data(), blocks.data(), 12, 4));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid mode '9'! Must be 0 - 7.\n");

    // The valid first block is decoded on its own to give a reference for the part of the image
    // that must survive the failure.
    std::vector<uint8_t> first(16 * 4);
    ASSERT_TRUE(DecodeBC7Block(blocks.data(), first.data(), 16));
    for (int y = 0; y < 4; ++y)
    {
        // Columns 2, 5 and 9 fall into the first, second and third block of the row.
        EXPECT_EQ(TexelAt(texels, 12, 2, y), TexelAt(first, 4, 2, y)) << "the first block stays";
        EXPECT_EQ(TexelAt(texels, 12, 5, y), (Texel{0xEE, 0xEE, 0xEE, 0xEE})) << "the reserved block writes nothing";
        EXPECT_EQ(TexelAt(texels, 12, 9, y), (Texel{0xEE, 0xEE, 0xEE, 0xEE})) << "blocks after it are not decoded";
    }
}

TEST(BlockCompressionDecoder, BC7BlockWithoutAnySetBitReportsTheBitReader)
{
    // Without a set bit the search for the mode runs through all 128 bits and then asks for one
    // more. The message therefore comes from the bit reader and not from the check for a reserved
    // mode.
    const std::array<uint8_t, 16> zero{};
    std::vector<uint8_t> texels(64);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(DecodeBC7Image(texels.data(), zero.data(), 4, 4));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "bc7_get_bits: Requesting too many bits (bit index: 128, num bits: 1), buffer size is '16' bytes!\n");
}

// --- Per-block decoders ---

TEST(BlockCompressionDecoder, PerBlockBC1RoundsExactlyAndMakesIndexThreeTransparent)
{
    uint8_t texels[4 * 16];
    // The fields 20 and 53 give 165 and 215 here, rounded to nearest, while the image decoders
    // give 164 and 214. Equal colours select three-colour mode, and index 3, at bytes 12 to 15, is
    // transparent without any flag.
    DecodeBC1Block(ColourBlock(Rgb565(20, 53, 0), Rgb565(20, 53, 0), kRamp2).data(), texels, 16);
    EXPECT_EQ((Texel{texels[0], texels[1], texels[2], texels[3]}), (Texel{165, 215, 0, 255}));
    EXPECT_EQ((Texel{texels[12], texels[13], texels[14], texels[15]}), (Texel{0, 0, 0, 0}));

    // Here colour 0 is greater, so indices 2 and 3 are thirds. The added 1 before dividing by 3
    // rounds to nearest.
    DecodeBC1Block(ColourBlock(Rgb565(31, 0, 0), Rgb565(0, 0, 0), kRamp2).data(), texels, 16);
    EXPECT_EQ(texels[8], 170); // (2 * 255 + 0 + 1) / 3
    EXPECT_EQ(texels[12], 85); // (255 + 0 + 1) / 3
    DecodeBC1Block(ColourBlock(Rgb565(0, 0, 0), Rgb565(1, 0, 0), kRamp2).data(), texels, 16);
    EXPECT_EQ(texels[8], 4); // (0 + 8 + 1) >> 1 in three-colour mode
}

TEST(BlockCompressionDecoder, PerBlockDecodersHonourTheirPitchAndLayout)
{
    const auto bc3 = Join(ChannelBlock(80, 10, kRamp3), ColourBlock(0, Rgb565(31, 63, 31), kRamp2));
    // Each row uses 16 of its 40 bytes. The fill value shows whether the 24 bytes in between are
    // left alone.
    std::vector<uint8_t> rgba(4 * 40, 0xCC);
    DecodeBC3Block(bc3.data(), rgba.data(), 40);
    EXPECT_EQ(rgba[8], 85) << "colour 2 of a four-colour BC3 block";
    EXPECT_EQ(rgba[4 * 2 + 3], 70) << "code 2: (6*80 + 10 + 1) / 7";
    EXPECT_EQ(rgba[16], 0xCC) << "nothing between rows";
    EXPECT_EQ(rgba[40 + 3], 50) << "row 1 starts with code 4: (4*80 + 3*10 + 1) / 7";

    std::array<uint8_t, 16> bc2{};
    bc2[0] = 0x3F; // texel 0 nibble 15, texel 1 nibble 3
    std::vector<uint8_t> two(64);
    DecodeBC2Block(bc2.data(), two.data(), 16);
    EXPECT_EQ(two[3], 255);
    EXPECT_EQ(two[7], 51);

    // BC4 writes one byte per texel, with no grey copies and no alpha, so a row is 4 bytes and
    // byte 2 is the texel with code 2.
    uint8_t single[4 * 4];
    DecodeBC4Block(ChannelBlock(80, 10, kRamp3).data(), single, 4);
    EXPECT_EQ(single[2], 70);
    uint8_t pairs[4 * 8];
    DecodeBC5Block(Join(ChannelBlock(1, 2, Uniform(0)), ChannelBlock(3, 4, Uniform(1))).data(), pairs, 8);
    // BC5 writes two bytes per texel, so bytes 30 and 31 are the last one: red from code 0 of the
    // first half and green from code 1 of the second.
    EXPECT_EQ(pairs[30], 1);
    EXPECT_EQ(pairs[31], 4);
}

TEST(BlockCompressionDecoder, PerBlockBC7ReservedBlockIsTransparentBlack)
{
    const std::array<uint8_t, 16> reserved{0, 0xFF, 0xFF, 0xFF};
    // The block decoder clears its output when it fails, whereas the image decoder leaves the
    // texels of a reserved block as they were. The fill value makes the clearing visible.
    std::vector<uint8_t> texels(64, 0x77);
    EXPECT_FALSE(DecodeBC7Block(reserved.data(), texels.data(), 16));
    EXPECT_EQ(texels, std::vector<uint8_t>(64, 0));
}

TEST(BlockCompressionDecoder, BC6HReservedModesDecodeToZero)
{
    for (uint8_t mode : {0x13, 0x17, 0x1B, 0x1F})
    {
        std::array<uint8_t, 16> block;
        block.fill(0xFF);
        // The mode is in the low five bits of the first byte. The upper three and the remaining
        // bytes are set to ones, so a decoder that went on to read endpoints would not produce
        // zeros.
        block[0] = uint8_t(0xE0 | mode);
        std::vector<uint16_t> halves(4 * 12, 0x1234);
        DecodeBC6HBlockHalf(block.data(), halves.data(), 12, 0);
        EXPECT_EQ(halves, std::vector<uint16_t>(48, 0)) << "mode " << int(mode);
    }
}

TEST(BlockCompressionDecoder, BC6HFloatOutputIsTheHalfOutputWidened)
{
    const auto blocks = RandomBlocks(1, 16, 11);
    for (int isSigned : {0, 1})
    {
        std::vector<uint16_t> halves(4 * 12);
        // The float rows are 20 values apart and the half rows 12, so a decoder mixing up the two
        // pitches is noticed from the second row on.
        std::vector<float> floats(4 * 20);
        DecodeBC6HBlockHalf(blocks.data(), halves.data(), 12, isSigned);
        DecodeBC6HBlockFloat(blocks.data(), floats.data(), 20, isSigned);
        for (int row = 0; row < 4; ++row)
        {
            for (int i = 0; i < 12; ++i)
            {
                Imath::half h;
                h.setBits(halves[size_t(row * 12 + i)]);
                // Any finite half has an exact float equal, so the comparison needs no tolerance.
                EXPECT_EQ(floats[size_t(row * 20 + i)], float(h));
            }
        }
    }
}
