#pragma once

#include <cstddef>
#include <vector>

namespace Vornek::Physics
{
    // Bullet's broadphase tree files each new body under the branch nearest to it: bodies made in a row (a script's
    // grid, a wall of bricks) that enter in that order grow a tree as deep as the row is long, and each entry walks
    // it. Entering in the order of the bit-reversed index (first bodies far apart, then the gaps between them)
    // keeps the tree about as shallow as the log of its size. The indices 0 to count - 1 in that order; a few keep
    // their own order.
    inline std::vector<size_t> SpreadOrder(size_t count)
    {
        constexpr size_t FewItems = 64;
        std::vector<size_t> spread;
        spread.reserve(count);
        if (count <= FewItems)
        {
            for (size_t n = 0; n < count; ++n)
                spread.push_back(n);
            return spread;
        }
        int bits = 0;
        while ((size_t(1) << bits) < count)
            ++bits;
        for (size_t n = 0; n < (size_t(1) << bits); ++n)
        {
            size_t reversed = 0;
            for (int bit = 0; bit < bits; ++bit)
                reversed |= ((n >> bit) & 1) << (bits - 1 - bit);
            if (reversed < count)
                spread.push_back(reversed);
        }
        return spread;
    }
}
