/*
 * Mip level arithmetic on plain extents, without any texture state.
 */
#include "image/TextureMipmaps.h"

#include "math/ScalarMath.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    int MipmapExtent(int extent, int level)
    {
        if (level <= 0)
            return extent;
        // An int has 31 value bits, so no extent survives this many halvings, and shifting by 32
        // or more would be undefined.
        if (level >= 31)
            return 1;
        return std::max(1, extent >> level);
    }

    int CountFullMipchain(int width, int height, int blocksize)
    {
        const int across = width / std::max(blocksize, 1);
        const int down = height / std::max(blocksize, 1);
        if (across < 1 && down < 1)
            return 1;
        // A side of zero blocks is left out because log2(0) is minus infinity. 1024 x 256 with
        // blocksize 4 gives 256 x 64 blocks, so max(9, 7) = 9 levels.
        const float levels = std::max(across > 0 ? std::log2(float(across)) + 1.0f : 0.0f,
                                      down > 0 ? std::log2(float(down)) + 1.0f : 0.0f);
        return std::max(1, int(levels));
    }

    bool IsPowerOfTwo(int extent)
    {
        return extent == Pow2(extent);
    }
}
