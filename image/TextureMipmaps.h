#pragma once

namespace Vornek
{
    // The extent (width, height or depth) of a mip level: the level-0 extent for level 0, otherwise
    // extent x 2^-level rounded half away from zero and at least 1 (5 gives 3 at level 1).
    int MipmapExtent(int extent, int level);
    // Levels of a full chain: the integer part of max(log2(width / blocksize) + 1, log2(height / blocksize) + 1),
    // with integer division; at least 1.
    int CountFullMipchain(int width, int height, int blocksize);
}
