// BC7 decoder: eight modes of one to three subsets with 8-bit RGBA endpoints.
#include "image/BlockBitReader.h"
#include "image/BlockDecoders.h"
#include "image/BlockTiles.h"
#include "image/BptcTables.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>

namespace Vornek
{
    namespace
    {
        // Apart from the subset count, the members are field widths or flags for one mode. They
        // must add up to 128 bits with the mode prefix. Mode 6: 7 prefix bits, 2 * 4 * 7 = 56
        // endpoint bits, 2 P-bits and 16 * 4 - 1 = 63 index bits.
        struct Bc7Mode
        {
            int subsets;
            int partitionBits;
            int rotationBits;
            int selectorBits; // the index-selection bit of mode 4
            int colourBits;
            int alphaBits;
            int endpointPBits; // one P-bit per endpoint
            int sharedPBits;   // one P-bit per subset
            int indexBits;
            int secondIndexBits;
        };

        // Indexed by the mode number, so the order of the rows matters.
        constexpr Bc7Mode kModes[8] = {
            {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
            {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
            {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
        };

        // Widens a field of `bits` bits to 8 by repeating its high bits below it.
        int Widen(int value, int bits)
        {
            // Five bits 21 become 168, and 168 >> 5 = 5 fills the low bits, giving 173; 31 gives
            // exactly 255. One repetition is enough from 4 bits up, and the modes pass at least 5.
            value <<= 8 - bits;
            return value | (value >> bits);
        }

        // Decodes the block after its mode bits; `bits` stands on the first bit after them.
        void DecodeBC7Fields(const Bc7Mode& mode, BlockBitReader& bits, uint8_t* destination, size_t pitch)
        {
            const int partition = int(bits.Read(mode.partitionBits));
            const int rotation = int(bits.Read(mode.rotationBits));
            const int selector = int(bits.Read(mode.selectorBits));
            const int endpointCount = 2 * mode.subsets;

            int endpoints[6][4] = {};
            // The stream holds one channel of all endpoints before the next channel, with alpha
            // last, so the channel loop is the outer one.
            for (int channel = 0; channel < 3; ++channel)
                for (int e = 0; e < endpointCount; ++e)
                    endpoints[e][channel] = int(bits.Read(mode.colourBits));
            if (mode.alphaBits > 0)
                for (int e = 0; e < endpointCount; ++e)
                    endpoints[e][3] = int(bits.Read(mode.alphaBits));

            int colourBits = mode.colourBits;
            int alphaBits = mode.alphaBits;
            if (mode.endpointPBits || mode.sharedPBits)
            {
                int pBits[6];
                if (mode.endpointPBits)
                    for (int e = 0; e < endpointCount; ++e)
                        pBits[e] = int(bits.Read(1));
                else
                    for (int s = 0; s < mode.subsets; ++s)
                        pBits[2 * s] = pBits[2 * s + 1] = int(bits.Read(1));
                // The P-bit becomes the lowest bit of each component: 64 with P-bit 1 gives 129.
                // In modes without alpha this also touches the alpha slot, which is set to 255
                // below.
                for (int e = 0; e < endpointCount; ++e)
                    for (int channel = 0; channel < 4; ++channel)
                        endpoints[e][channel] = (endpoints[e][channel] << 1) | pBits[e];
                // The P-bit widened the components by one bit, and Widen has to know the real
                // width.
                ++colourBits;
                if (alphaBits > 0)
                    ++alphaBits;
            }
            for (int e = 0; e < endpointCount; ++e)
            {
                for (int channel = 0; channel < 3; ++channel)
                    endpoints[e][channel] = Widen(endpoints[e][channel], colourBits);
                endpoints[e][3] = alphaBits > 0 ? Widen(endpoints[e][3], alphaBits) : 255;
            }

            uint8_t indices[16];
            uint8_t secondIndices[16] = {};
            for (int texel = 0; texel < 16; ++texel)
            {
                // Anchor texels are stored one bit short, with the top bit implied to be zero.
                // Reading the full width would shift all later indices.
                const bool anchor = Bptc::IsAnchorTexel(mode.subsets, partition, texel);
                indices[texel] = uint8_t(bits.Read(mode.indexBits - (anchor ? 1 : 0)));
            }
            // The second set starts only after the whole first one. Only modes 4 and 5 have it,
            // both with a single subset, so texel 0 is the sole anchor.
            if (mode.secondIndexBits > 0)
                for (int texel = 0; texel < 16; ++texel)
                    secondIndices[texel] = uint8_t(bits.Read(mode.secondIndexBits - (texel == 0 ? 1 : 0)));

            // Colour and alpha take their weights from the first index set, unless a second set exists: then
            // alpha uses the second, or, with the selection bit set, the two swap roles.
            const uint8_t* colourIndices = indices;
            const uint8_t* alphaIndices = indices;
            int colourIndexBits = mode.indexBits;
            int alphaIndexBits = mode.indexBits;
            if (mode.secondIndexBits > 0)
            {
                alphaIndices = secondIndices;
                alphaIndexBits = mode.secondIndexBits;
                if (selector)
                {
                    // The widths must swap along with the indices, because the weight table
                    // depends on the width. In mode 4 with the bit set, colour uses the 3-bit set
                    // and alpha the 2-bit set.
                    std::swap(colourIndices, alphaIndices);
                    std::swap(colourIndexBits, alphaIndexBits);
                }
            }
            const uint8_t* colourWeights = Bptc::WeightsForBits(colourIndexBits);
            const uint8_t* alphaWeights = Bptc::WeightsForBits(alphaIndexBits);

            for (int texel = 0; texel < 16; ++texel)
            {
                const int subset = Bptc::SubsetOfTexel(mode.subsets, partition, texel);
                const int* e0 = endpoints[2 * subset];
                const int* e1 = endpoints[2 * subset + 1];
                const int colourWeight = colourWeights[colourIndices[texel]];
                const int alphaWeight = alphaWeights[alphaIndices[texel]];
                uint8_t rgba[4];
                for (int channel = 0; channel < 3; ++channel)
                    rgba[channel] = uint8_t(Bptc::Interpolate(e0[channel], e1[channel], colourWeight));
                rgba[3] = uint8_t(Bptc::Interpolate(e0[3], e1[3], alphaWeight));
                // Undone after interpolation, since the endpoints are stored in rotated form.
                // Rotation 2 swaps alpha with the second channel, and 0 leaves the texel alone.
                if (rotation > 0)
                    std::swap(rgba[3], rgba[rotation - 1]);
                std::memcpy(destination + size_t(texel / 4) * pitch + size_t(texel % 4) * 4, rgba, 4);
            }
        }

        // Reads `count` bits (at most 8) at `bitIndex`, least significant first, reporting reads that cannot be
        // served.
        bool bc7_get_bits(const uint8_t* block, unsigned& bitIndex, unsigned count, unsigned& value)
        {
            if (count > 8)
            {
                std::printf("bc7_get_bits: Too many bits requested: '%u', max is 8!\n", count);
                return false;
            }
            if (bitIndex + count > 128)
            {
                std::printf("bc7_get_bits: Requesting too many bits (bit index: %u, num bits: %u), buffer size is "
                            "'%u' bytes!\n",
                            bitIndex, count, 16u);
                return false;
            }
            value = 0;
            // Bit 10 is bit 2 of byte 1.
            for (unsigned i = 0; i < count; ++i, ++bitIndex)
                value |= unsigned((block[bitIndex >> 3] >> (bitIndex & 7)) & 1) << i;
            return true;
        }

        // The mode of a block: the number of zero bits before the first set bit. Reports a reserved mode.
        bool ReadBC7Mode(const uint8_t* block, unsigned& mode)
        {
            unsigned bitIndex = 0;
            unsigned bit = 0;
            mode = 0;
            // The scan may run past the first byte: a first set bit at position 9 gives mode 9,
            // which is refused below. With no set bit in the block, the read at position 128 fails
            // and ends the loop.
            for (;;)
            {
                if (!bc7_get_bits(block, bitIndex, 1, bit))
                    return false;
                if (bit)
                    break;
                ++mode;
            }
            if (mode > 7)
            {
                std::printf("Invalid mode '%u'! Must be 0 - %u.\n", mode, 7u);
                return false;
            }
            return true;
        }

        // The mode must be 0 to 7, as it indexes the table unchecked; both callers ensure this.
        // The prefix is that many zeros and a one, hence mode + 1 bits to skip.
        void DecodeBC7WithMode(const uint8_t* block, unsigned mode, uint8_t* destination, size_t pitch)
        {
            BlockBitReader bits(block);
            bits.Read(int(mode) + 1);
            DecodeBC7Fields(kModes[mode], bits, destination, pitch);
        }
    }

    // Decodes one block to 4 rows of 16 bytes, with the pitch in bytes. Unlike the image path it
    // prints nothing for a reserved mode.
    bool DecodeBC7Block(const uint8_t* block, uint8_t* destination, size_t pitch)
    {
        // A first byte of zero means a reserved mode. The test must come before the zero count
        // below, which would give 8 and point past the mode table. The texels become zero in all
        // channels, alpha included.
        if (block[0] == 0)
        {
            for (int row = 0; row < 4; ++row)
                std::memset(destination + size_t(row) * pitch, 0, 16);
            return false;
        }
        // The number of trailing zeros is the mode: 0x40 gives 6.
        DecodeBC7WithMode(block, unsigned(std::countr_zero(block[0])), destination, pitch);
        return true;
    }

    // Works in blocks of 16 bytes and texels of 4 bytes. A block with a reserved mode is reported
    // by ReadBC7Mode and returned as failed to the tile helper, without its texels being written
    // here.
    bool DecodeBC7Image(uint8_t* texels, const uint8_t* blocks, int width, int height)
    {
        return BlockTiles::DecodeImage(width, height, blocks, 16, texels, 4,
                                       [](const uint8_t* block, uint8_t* destination, size_t pitch)
                                       {
                                           unsigned mode = 0;
                                           if (!ReadBC7Mode(block, mode))
                                               return false;
                                           DecodeBC7WithMode(block, mode, destination, pitch);
                                           return true;
                                       });
    }
}
