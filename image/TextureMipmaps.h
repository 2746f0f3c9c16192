#pragma once

namespace Vornek
{
    // The extent (width, height or depth) of a mip level: the level-0 extent halved `level` times, rounding down,
    // and at least 1 (5 gives 2 at level 1), as Vulkan images and DDS files size their levels.
    int MipmapExtent(int extent, int level);
    // Levels of a full chain: the integer part of max(log2(width / blocksize) + 1, log2(height / blocksize) + 1),
    // with integer division; at least 1.
    int CountFullMipchain(int width, int height, int blocksize);
    // Whether the extent equals its nearest power of two (1 included).
    bool IsPowerOfTwo(int extent);
}
