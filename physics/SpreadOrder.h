#pragma once

#include <cstddef>
#include <vector>

namespace Vornek::Physics
{
    // Bullet's broadphase tree files each new body under the branch nearest to it: bodies made in a row (a script's
    // grid, a wall of bricks) that enter in that order grow a tree as deep as the row is long, and each entry walks
    // it. Entering in the order of the bit-reversed index (first bodies far apart, then the gaps between them)
    // keeps the tree about as shallow as the log of its size. A few bodies keep their order.
    template <typename Item>
    std::vector<Item> SpreadOrder(std::vector<Item> items)
    {
        constexpr size_t FewItems = 64;
        if (items.size() <= FewItems)
            return items;
        int bits = 0;
        while ((size_t(1) << bits) < items.size())
            ++bits;
        std::vector<Item> spread;
        spread.reserve(items.size());
        for (size_t n = 0; n < (size_t(1) << bits); ++n)
        {
            size_t reversed = 0;
            for (int bit = 0; bit < bits; ++bit)
                reversed |= ((n >> bit) & 1) << (bits - 1 - bit);
            if (reversed < items.size())
                spread.push_back(std::move(items[reversed]));
        }
        return spread;
    }
}
