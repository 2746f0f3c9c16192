#pragma once

#include <cstdint>

// Tables shared by the BC6H and BC7 decoders: partition shapes, anchor texels and interpolation weights.
namespace Vornek::Bptc
{
    // Subset of each texel for the 64 two-subset shapes: bit i is the subset (0 or 1) of texel i.
    extern const uint16_t kTwoSubsetPartitions[64];
    // Subset of each texel for the 64 three-subset shapes: bits 2i and 2i+1 are the subset (0 to 2) of texel i.
    extern const uint32_t kThreeSubsetPartitions[64];

    // Anchor texel of subset 1 of the two-subset shapes (subset 0 always anchors at texel 0).
    extern const uint8_t kTwoSubsetAnchors[64];
    // Anchor texels of subsets 1 and 2 of the three-subset shapes.
    extern const uint8_t kThreeSubsetAnchors1[64];
    extern const uint8_t kThreeSubsetAnchors2[64];

    // Interpolation weights out of 64 for 2-, 3- and 4-bit indices.
    extern const uint8_t kWeights2[4];
    extern const uint8_t kWeights3[8];
    extern const uint8_t kWeights4[16];

    // The weight table for an index of the given width (2, 3 or 4 bits).
    const uint8_t* WeightsForBits(int bits);

    inline int Interpolate(int e0, int e1, int weight)
    {
        return ((64 - weight) * e0 + weight * e1 + 32) >> 6;
    }

    inline int SubsetOfTexel(int subsets, int partition, int texel)
    {
        if (subsets == 2)
            return (kTwoSubsetPartitions[partition] >> texel) & 1;
        if (subsets == 3)
            return (kThreeSubsetPartitions[partition] >> (2 * texel)) & 3;
        return 0;
    }

    // True when the texel carries one index bit less: texel 0 and the anchor of every further subset.
    inline bool IsAnchorTexel(int subsets, int partition, int texel)
    {
        if (texel == 0)
            return true;
        if (subsets == 2)
            return texel == kTwoSubsetAnchors[partition];
        if (subsets == 3)
            return texel == kThreeSubsetAnchors1[partition] || texel == kThreeSubsetAnchors2[partition];
        return false;
    }
}
