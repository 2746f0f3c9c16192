// BC1 to BC5 decoding compared with an independent decoder (libsquish) on the same blocks.
//
// libsquish widens 5- and 6-bit colour fields by bit replication, which differs by one from the engine's widening at
// a few field values. A colour channel may therefore differ by one, and only in a block whose endpoint fields for
// that channel include such a value; everything else, the mixes of both modes included, must be identical.
#include "image/BlockDecoders.h"
#include "tests/image/BlockBuilders.h"
#include "tests/image/TestImages.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Vornek;
using namespace Vornek::BlockBuilders;

namespace
{
    constexpr int kRandomBlocks = 20000;

    // Edge-case colour halves: equal colours, both orders, extremes, the expansion's low points, every index.
    std::vector<std::array<uint8_t, 8>> EdgeColourBlocks()
    {
        const uint16_t colours[] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, Rgb565(20, 53, 20), Rgb565(25, 53, 29),
                                    Rgb565(29, 0, 25), Rgb565(1, 1, 1), Rgb565(30, 62, 30)};
        const std::array<int, 16> ramp = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1, 2, 2, 3, 3};
        std::vector<std::array<uint8_t, 8>> blocks;
        for (uint16_t c0 : colours)
            for (uint16_t c1 : colours)
                blocks.push_back(ColourBlock(c0, c1, ramp));
        return blocks;
    }

    // Edge-case channel halves: equal endpoints, both orders, 0 and 255, every code.
    std::vector<std::array<uint8_t, 8>> EdgeChannelBlocks()
    {
        const uint8_t values[] = {0, 1, 7, 128, 254, 255};
        const std::array<int, 16> codes = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
        std::vector<std::array<uint8_t, 8>> blocks;
        for (uint8_t a : values)
            for (uint8_t b : values)
                blocks.push_back(ChannelBlock(a, b, codes));
        return blocks;
    }

    std::array<uint8_t, 8> RandomHalf(TestImages::Random& random)
    {
        std::array<uint8_t, 8> half;
        for (uint8_t& b : half)
            b = uint8_t(random.Next());
        return half;
    }

    // The edge cases followed by random halves.
    std::vector<std::array<uint8_t, 8>> WithRandomHalves(std::vector<std::array<uint8_t, 8>> halves, uint64_t seed)
    {
        TestImages::Random random(seed);
        for (int i = 0; i < kRandomBlocks; ++i)
            halves.push_back(RandomHalf(random));
        return halves;
    }

    std::vector<std::array<uint8_t, 8>> ColourHalves() { return WithRandomHalves(EdgeColourBlocks(), 101); }
    std::vector<std::array<uint8_t, 8>> ChannelHalves() { return WithRandomHalves(EdgeChannelBlocks(), 202); }

    using ColourDecoder = void (*)(const uint8_t* block, uint8_t* texels);

    void ImageDecoder(const uint8_t* block, uint8_t* texels) { DecodeDXT1Image(4, 4, block, texels, true); }
    void BlockDecoder(const uint8_t* block, uint8_t* texels) { DecodeBC1Block(block, texels, 16); }

    // Field values (per channel) whose widening differs between one of our decoders and libsquish, found by
    // decoding a block of that endpoint with both.
    struct DifferingFields
    {
        std::array<std::array<bool, 64>, 3> differs{};

        explicit DifferingFields(ColourDecoder decode)
        {
            for (int channel = 0; channel < 3; ++channel)
            {
                const int count = channel == 1 ? 64 : 32;
                const int shift = channel == 0 ? 11 : channel == 1 ? 5 : 0;
                for (int field = 0; field < count; ++field)
                {
                    const auto block = ColourBlock(uint16_t(field << shift), 0, Uniform(0));
                    std::array<uint8_t, 64> ours{}, reference{};
                    decode(block.data(), ours.data());
                    squish::Decompress(reference.data(), block.data(), squish::kDxt1);
                    differs[size_t(channel)][size_t(field)] = ours[size_t(channel)] != reference[size_t(channel)];
                }
            }
        }

        // Whether the endpoint fields of a colour half give channel c a value where the two widenings differ.
        bool In(const uint8_t* colourHalf, int channel) const
        {
            for (int e = 0; e < 2; ++e)
            {
                const int word = colourHalf[2 * e] | (colourHalf[2 * e + 1] << 8);
                const int field = channel == 0 ? word >> 11 : channel == 1 ? (word >> 5) & 63 : word & 31;
                if (differs[size_t(channel)][size_t(field)])
                    return true;
            }
            return false;
        }
    };

    // Compares 16 decoded texels with libsquish's. A channel may differ by `mixTolerance` (the rounding of the
    // mixes), a colour channel by one more where the block's fields widen differently.
    void ExpectMatchesReference(const uint8_t* ours, const uint8_t* reference, const uint8_t* colourHalf,
                                const DifferingFields& fields, int mixTolerance, const char* what, size_t blockIndex)
    {
        for (int i = 0; i < 16; ++i)
        {
            for (int c = 0; c < 4; ++c)
            {
                const int difference = std::abs(int(ours[4 * i + c]) - int(reference[4 * i + c]));
                const int allowed = mixTolerance + (c < 3 && fields.In(colourHalf, c) ? 1 : 0);
                ASSERT_LE(difference, allowed) << what << " block " << blockIndex << " texel " << i << " channel " << c;
            }
        }
    }

    std::array<uint8_t, 64> SquishDecode(const uint8_t* block, int flags)
    {
        std::array<uint8_t, 64> texels{};
        squish::Decompress(texels.data(), block, flags);
        return texels;
    }

    // libsquish has no BC4 decoder of its own that works here; its BC3 alpha half is the same channel block.
    std::array<uint8_t, 16> SquishDecodeChannel(const std::array<uint8_t, 8>& half)
    {
        std::array<uint8_t, 16> bc3{};
        std::copy(half.begin(), half.end(), bc3.begin());
        const auto texels = SquishDecode(bc3.data(), squish::kDxt5);
        std::array<uint8_t, 16> values;
        for (int i = 0; i < 16; ++i)
            values[i] = texels[4 * i + 3];
        return values;
    }
}

namespace
{
    using BlockDecode = void (*)(const uint8_t* block, uint8_t* texels);

    // Decodes every colour half (preceded by the given alpha halves for BC2 and BC3) with our image and block
    // decoders and with libsquish, and compares them.
    void ExpectColourFormatMatches(int squishFlags, BlockDecode imageDecode, BlockDecode blockDecode,
                                   const std::vector<std::array<uint8_t, 8>>& alphaHalves)
    {
        const DifferingFields imageFields(ImageDecoder), blockFields(BlockDecoder);
        const auto colours = ColourHalves();
        for (size_t n = 0; n < colours.size(); ++n)
        {
            std::vector<uint8_t> block(colours[n].begin(), colours[n].end());
            if (!alphaHalves.empty())
            {
                const auto& alpha = alphaHalves[n % alphaHalves.size()];
                block.insert(block.begin(), alpha.begin(), alpha.end());
            }
            const auto reference = SquishDecode(block.data(), squishFlags);
            std::array<uint8_t, 64> ours{};
            imageDecode(block.data(), ours.data());
            ExpectMatchesReference(ours.data(), reference.data(), colours[n].data(), imageFields, 0, "image decoder",
                                   n);
            blockDecode(block.data(), ours.data());
            ExpectMatchesReference(ours.data(), reference.data(), colours[n].data(), blockFields, 1, "block decoder",
                                   n);
        }
    }
}

TEST(BlockCompressionOracle, BC1MatchesLibsquish)
{
    ExpectColourFormatMatches(squish::kDxt1, ImageDecoder, BlockDecoder, {});
}

TEST(BlockCompressionOracle, BC2MatchesLibsquish)
{
    SetDXT3OutputOrder(1);
    ExpectColourFormatMatches(
        squish::kDxt3, [](const uint8_t* block, uint8_t* texels) { DecodeDXT3Image(4, 4, block, texels); },
        [](const uint8_t* block, uint8_t* texels) { DecodeBC2Block(block, texels, 16); },
        WithRandomHalves({}, 303));
    SetDXT3OutputOrder(0);
}

TEST(BlockCompressionOracle, BC3MatchesLibsquish)
{
    ExpectColourFormatMatches(
        squish::kDxt5, [](const uint8_t* block, uint8_t* texels) { DecodeDXT5Image(4, 4, block, texels); },
        [](const uint8_t* block, uint8_t* texels) { DecodeBC3Block(block, texels, 16); }, ChannelHalves());
}

TEST(BlockCompressionOracle, BC4MatchesLibsquish)
{
    const auto halves = ChannelHalves();
    for (size_t n = 0; n < halves.size(); ++n)
    {
        const auto reference = SquishDecodeChannel(halves[n]);
        std::array<uint8_t, 64> ours{};
        DecodeBC4Image(halves[n].data(), ours.data(), 4, 4, 1);
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(ours[4 * i], reference[i]) << "block " << n << " texel " << i;

        uint8_t single[16];
        DecodeBC4Block(halves[n].data(), single, 4);
        for (int i = 0; i < 16; ++i)
            ASSERT_LE(std::abs(single[i] - reference[i]), 1) << "block decoder, block " << n << " texel " << i;
    }
}

TEST(BlockCompressionOracle, BC5MatchesLibsquish)
{
    const auto halves = ChannelHalves();
    for (size_t n = 0; n + 1 < halves.size(); n += 2)
    {
        const auto block = Join(halves[n], halves[n + 1]);
        const auto red = SquishDecodeChannel(halves[n]);
        const auto green = SquishDecodeChannel(halves[n + 1]);
        std::array<uint8_t, 64> ours{};
        DecodeBC5Image(block.data(), ours.data(), 4, 4, 1);
        for (int i = 0; i < 16; ++i)
        {
            ASSERT_EQ(ours[4 * i], red[i]) << "block " << n << " texel " << i;
            ASSERT_EQ(ours[4 * i + 1], green[i]) << "block " << n << " texel " << i;
        }
    }
}

TEST(BlockCompressionOracle, WholeImagesMatchLibsquish)
{
    // A random 20x12 BC1 image through both decoders at once, to check block order and row pitch. Its colour
    // fields (red 2, green 0, 8, 16 or 24, blue 16 to 19) widen alike in both.
    const int width = 20, height = 12;
    TestImages::Random random(404);
    std::vector<uint8_t> blocks(size_t(width / 4) * size_t(height / 4) * 8);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = (i % 8) < 4 ? uint8_t(0x10 + random.Below(4)) : uint8_t(random.Next());
    std::vector<uint8_t> reference(size_t(width) * height * 4), ours(reference.size());
    squish::DecompressImage(reference.data(), width, height, blocks.data(), squish::kDxt1);
    DecodeDXT1Image(width, height, blocks.data(), ours.data(), true);
    EXPECT_EQ(ours, reference);
}
