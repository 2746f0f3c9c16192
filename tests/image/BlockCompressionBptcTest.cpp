// BC6H and BC7 decoding of hand-built blocks of the standard's modes, with the expected texels worked out by hand.
#include "image/BlockDecoders.h"
#include "tests/image/BlockBuilders.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace Vornek;
using namespace Vornek::BlockBuilders;

namespace
{
    using Texel = std::array<uint8_t, 4>;
    using HalfTexel = std::array<uint16_t, 3>;

    std::array<Texel, 16> DecodeBC7(const BitWriter& writer)
    {
        EXPECT_EQ(writer.Position(), 128) << "the hand-built block must fill 128 bits";
        std::array<uint8_t, 64> out{};
        EXPECT_TRUE(DecodeBC7Block(writer.Block().data(), out.data(), 16));
        std::array<uint8_t, 64> image{};
        EXPECT_TRUE(DecodeBC7Image(image.data(), writer.Block().data(), 4, 4));
        EXPECT_EQ(out, image) << "the block and image decoders agree";
        std::array<Texel, 16> texels;
        for (int i = 0; i < 16; ++i)
            texels[i] = {out[4 * i], out[4 * i + 1], out[4 * i + 2], out[4 * i + 3]};
        return texels;
    }

    std::array<HalfTexel, 16> DecodeBC6H(const BitWriter& writer, int isSigned)
    {
        EXPECT_EQ(writer.Position(), 128) << "the hand-built block must fill 128 bits";
        std::array<uint16_t, 48> out{};
        DecodeBC6HBlockHalf(writer.Block().data(), out.data(), 12, isSigned);
        std::array<HalfTexel, 16> texels;
        for (int i = 0; i < 16; ++i)
            texels[i] = {out[3 * i], out[3 * i + 1], out[3 * i + 2]};
        return texels;
    }

    // Writes sixteen indices, the anchor texels with one bit less.
    void PutIndices(BitWriter& writer, const std::array<int, 16>& indices, int bits, std::initializer_list<int> anchors)
    {
        for (int i = 0; i < 16; ++i)
        {
            bool anchor = false;
            for (int a : anchors)
                anchor = anchor || a == i;
            writer.Put(uint32_t(indices[i]), bits - (anchor ? 1 : 0));
        }
    }

    // Subsets of the texels in shape 0 of the three-subset shapes.
    const int kThreeSubsetShape0[16] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2};

    void ExpectSubsetColours(const std::array<Texel, 16>& texels, const int subsets[16], const Texel colours[3])
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(texels[i], colours[subsets[i]]) << "texel " << i;
    }

    std::array<int, 16> Ramp()
    {
        std::array<int, 16> indices;
        for (int i = 0; i < 16; ++i)
            indices[i] = i;
        return indices;
    }
}

// --- BC7 ---

TEST(BlockCompressionBptc, BC7Mode6InterpolatesWithTheFourBitWeights)
{
    BitWriter w;
    w.Put(1 << 6, 7);
    for (int channel = 0; channel < 4; ++channel)
        w.PutEach({0, 127}, 7);
    w.PutEach({0, 1}, 1); // P-bits: endpoint 0 is 0, endpoint 1 is 255
    PutIndices(w, Ramp(), 4, {0});
    const auto texels = DecodeBC7(w);
    const int expected[16] = {0, 16, 36, 52, 68, 84, 104, 120, 135, 151, 171, 187, 203, 219, 239, 255};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(texels[i], (Texel{uint8_t(expected[i]), uint8_t(expected[i]), uint8_t(expected[i]),
                                    uint8_t(expected[i])}))
            << "texel " << i;
}

TEST(BlockCompressionBptc, BC7Mode6PBitIsTheLowestBitOfEveryChannel)
{
    BitWriter w;
    w.Put(1 << 6, 7);
    w.PutEach({64, 3}, 7).PutEach({1, 3}, 7).PutEach({100, 3}, 7).PutEach({127, 3}, 7);
    w.PutEach({1, 0}, 1);
    PutIndices(w, Uniform(0), 4, {0});
    EXPECT_EQ(DecodeBC7(w)[9], (Texel{129, 3, 201, 255}));
}

TEST(BlockCompressionBptc, BC7Mode5RotationSwapsAlphaWithAColourChannel)
{
    // Endpoint 0: colour (127, 0, 64) widened from 7 bits to (255, 0, 129); alpha 10.
    const Texel expected[4] = {{255, 0, 129, 10}, {10, 0, 129, 255}, {255, 10, 129, 0}, {255, 0, 10, 129}};
    for (int rotation = 0; rotation < 4; ++rotation)
    {
        BitWriter w;
        w.Put(1 << 5, 6).Put(uint32_t(rotation), 2);
        w.PutEach({127, 0}, 7).PutEach({0, 0}, 7).PutEach({64, 0}, 7).PutEach({10, 0}, 8);
        PutIndices(w, Uniform(0), 2, {0});
        PutIndices(w, Uniform(0), 2, {0});
        EXPECT_EQ(DecodeBC7(w)[5], expected[rotation]) << "rotation " << rotation;
    }
}

TEST(BlockCompressionBptc, BC7Mode4IndexSelectionSwapsColourAndAlphaIndices)
{
    // Endpoints 0 and 255; first index set all 1 (2 bits, weight 21 -> 84), second all 2 (3 bits, weight 18 -> 72).
    const Texel expected[2] = {{84, 84, 84, 72}, {72, 72, 72, 84}};
    for (int selection = 0; selection < 2; ++selection)
    {
        BitWriter w;
        w.Put(1 << 4, 5).Put(0, 2).Put(uint32_t(selection), 1);
        w.PutEach({0, 31}, 5).PutEach({0, 31}, 5).PutEach({0, 31}, 5).PutEach({0, 63}, 6);
        PutIndices(w, Uniform(1), 2, {0});
        PutIndices(w, Uniform(2), 3, {0});
        const auto texels = DecodeBC7(w);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(texels[i], expected[selection]) << "selection " << selection << " texel " << i;
    }
}

TEST(BlockCompressionBptc, BC7Mode1TwoSubsetsShareOnePBitEach)
{
    // Partition 13: the lower two rows form subset 1. Subset 0 has P-bit 1, subset 1 P-bit 0.
    BitWriter w;
    w.Put(1 << 1, 2).Put(13, 6);
    w.PutEach({10, 63, 40, 63}, 6).PutEach({20, 63, 50, 63}, 6).PutEach({30, 63, 60, 63}, 6);
    w.PutEach({1, 0}, 1);
    PutIndices(w, Uniform(0), 3, {0, 15});
    const auto texels = DecodeBC7(w);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(texels[i], i < 8 ? (Texel{42, 82, 122, 255}) : (Texel{161, 201, 241, 255})) << "texel " << i;
}

TEST(BlockCompressionBptc, BC7Mode0ThreeSubsetsFollowTheirPartition)
{
    // Partition 0 of the three-subset shapes; anchors at texels 0, 3 and 15.
    BitWriter w;
    w.Put(1, 1).Put(0, 4);
    w.PutEach({1, 0, 4, 0, 7, 0}, 4).PutEach({2, 0, 5, 0, 8, 0}, 4).PutEach({3, 0, 6, 0, 9, 0}, 4);
    w.PutEach({1, 0, 0, 0, 1, 0}, 1);
    PutIndices(w, Uniform(0), 3, {0, 3, 15});
    const Texel colours[3] = {{24, 41, 57, 255}, {66, 82, 99, 255}, {123, 140, 156, 255}};
    ExpectSubsetColours(DecodeBC7(w), kThreeSubsetShape0, colours);
}

TEST(BlockCompressionBptc, BC7Mode2ThreeSubsetsWithoutPBits)
{
    BitWriter w;
    w.Put(1 << 2, 3).Put(0, 6);
    w.PutEach({31, 0, 0, 0, 0, 0}, 5).PutEach({0, 0, 31, 0, 0, 0}, 5).PutEach({0, 0, 0, 0, 31, 0}, 5);
    PutIndices(w, Uniform(0), 2, {0, 3, 15});
    const Texel colours[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    ExpectSubsetColours(DecodeBC7(w), kThreeSubsetShape0, colours);
}

TEST(BlockCompressionBptc, BC7Mode3AnchorTexelsCarryOneBitLess)
{
    // Partition 13, anchors 0 and 15. Subset 0 runs from 0 to 255, subset 1 from 255 to 0.
    BitWriter w;
    w.Put(1 << 3, 4).Put(13, 6);
    for (int channel = 0; channel < 3; ++channel)
        w.PutEach({0, 127, 127, 0}, 7);
    w.PutEach({0, 1, 1, 0}, 1);
    std::array<int, 16> indices = Uniform(3);
    indices[0] = 1;
    indices[15] = 1;
    PutIndices(w, indices, 2, {0, 15});
    const auto texels = DecodeBC7(w);
    EXPECT_EQ(texels[0], (Texel{84, 84, 84, 255}));
    EXPECT_EQ(texels[7], (Texel{255, 255, 255, 255}));
    EXPECT_EQ(texels[8], (Texel{0, 0, 0, 255}));
    EXPECT_EQ(texels[15], (Texel{171, 171, 171, 255}));
}

TEST(BlockCompressionBptc, BC7Mode7CarriesAlphaPerSubset)
{
    // Partition 0: columns 2 and 3 form subset 1.
    BitWriter w;
    w.Put(1 << 7, 8).Put(0, 6);
    w.PutEach({31, 0, 0, 0}, 5).PutEach({0, 0, 0, 0}, 5).PutEach({0, 0, 0, 0}, 5).PutEach({31, 0, 0, 0}, 5);
    w.PutEach({1, 0, 0, 0}, 1);
    PutIndices(w, Uniform(0), 2, {0, 15});
    const auto texels = DecodeBC7(w);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(texels[i], (i % 4) < 2 ? (Texel{255, 4, 4, 255}) : (Texel{0, 0, 0, 0})) << "texel " << i;
}

// --- BC6H ---

TEST(BlockCompressionBptc, BC6HOneRegionUnsignedUnquantizesAndScales)
{
    // Mode 0x03: ten-bit endpoints, not transformed. Channel values 0, 512 and 1023.
    BitWriter w;
    w.Put(0x03, 5).PutEach({0, 512, 1023}, 10).PutEach({1023, 512, 0}, 10);
    PutIndices(w, Ramp(), 4, {0});
    const auto texels = DecodeBC6H(w, 0);
    EXPECT_EQ(texels[0], (HalfTexel{0x0000, 0x3E0F, 0x7BFF}));
    EXPECT_EQ(texels[8], (HalfTexel{0x41DF, 0x3E0F, 0x3A20}));
    EXPECT_EQ(texels[15], (HalfTexel{0x7BFF, 0x3E0F, 0x0000}));
}

TEST(BlockCompressionBptc, BC6HSignedKeepsTheSignInBitFifteen)
{
    // Mode 0x03 signed: -512 and 511 are the extremes of ten bits; 1 is the smallest magnitude.
    BitWriter w;
    w.Put(0x03, 5).PutEach({0x200, 1, 511}, 10).PutEach({0, 0, 0}, 10);
    PutIndices(w, Uniform(0), 4, {0});
    EXPECT_EQ(DecodeBC6H(w, 1)[6], (HalfTexel{0xFBFF, 0x005D, 0x7BFF}));
}

TEST(BlockCompressionBptc, BC6HSignedDeltasStaySignedAfterTheTransform)
{
    // Mode 0x07: eleven-bit base, nine-bit deltas. Red -5 + 1 = -4, green 0 - 1 = -1, blue 1023 + 0.
    BitWriter w;
    w.Put(0x07, 5);
    w.Put(0x3FB, 10).Put(0, 10).Put(1023, 10); // low ten bits of the bases
    w.Put(1, 9).Put(1, 1);                      // red delta, red base bit 10
    w.Put(0x1FF, 9).Put(0, 1);                  // green delta, green base bit 10
    w.Put(0, 9).Put(0, 1);                      // blue delta, blue base bit 10
    PutIndices(w, Ramp(), 4, {0});
    const auto texels = DecodeBC6H(w, 1);
    EXPECT_EQ(texels[0], (HalfTexel{0x80AA, 0x0000, 0x7BFF}));
    EXPECT_EQ(texels[15], (HalfTexel{0x808B, 0x802E, 0x7BFF}));
}

TEST(BlockCompressionBptc, BC6HTwoRegionsFollowThePartition)
{
    // Mode 0x00 with partition 13: rows 2 and 3 are region 1, whose first endpoint is the base plus (-16, 15, 5).
    BitWriter w;
    w.Put(0x00, 2);
    w.Put(0, 1).Put(0, 1).Put(0, 1);            // gy[4], by[4], bz[4]
    w.Put(100, 10).Put(200, 10).Put(300, 10);   // rw, gw, bw
    w.Put(1, 5).Put(0, 1).Put(15, 4).Put(0x1F, 5); // rx, gz[4], gy[3:0], gx
    w.Put(0, 1).Put(0, 4).Put(0, 5).Put(0, 1);  // bz[0], gz[3:0], bx, bz[1]
    w.Put(5, 4).Put(0x10, 5).Put(0, 1).Put(0, 5).Put(0, 1); // by[3:0], ry, bz[2], rz, bz[3]
    w.Put(13, 5);
    PutIndices(w, Uniform(0), 3, {0, 15});
    const auto texels = DecodeBC6H(w, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(texels[i], i < 8 ? (HalfTexel{0x0C2B, 0x1847, 0x2463}) : (HalfTexel{0x0A3B, 0x1A18, 0x24FE}))
            << "texel " << i;
}

TEST(BlockCompressionBptc, BC6HSixteenBitModeStoresHighBitsReversed)
{
    // Mode 0x0F: the six high bits of each base follow its delta with bit 15 first.
    BitWriter w;
    w.Put(0x0F, 5);
    w.Put(0x8000 & 0x3FF, 10).Put(0xABCD & 0x3FF, 10).Put(0x0400 & 0x3FF, 10);
    w.Put(1, 4).PutReversed(0x8000, 15, 10);
    w.Put(0, 4).PutReversed(0xABCD, 15, 10);
    w.Put(0, 4).PutReversed(0x0400, 15, 10);
    PutIndices(w, Uniform(0), 4, {0});
    EXPECT_EQ(DecodeBC6H(w, 0)[3], (HalfTexel{0x3E00, 0x5337, 0x01F0}));
}
