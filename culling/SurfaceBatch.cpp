/*
 * Collects the visible instances of a batch as (key, id) pairs and turns them into a list of
 * 16-bit ids, nearest first. AddInstance appends pairs in any order; Sort maps their float keys to
 * integers, orders those with an insertion sort or a radix sort, writes the ids and empties the
 * pairs. The sort's working arrays belong to the thread, so batches sorted on one thread reuse
 * them.
 */
#include "culling/SurfaceBatch.h"

#include "culling/CullingSurface.h"
#include "render/RenderMesh.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Vornek::Culling
{
    namespace
    {
        // A key whose unsigned order is the order of the floats: NaN after every number, -0 equal to +0.
        uint32_t OrderedKey(float key)
        {
            // Tested first, since a NaN with its sign bit set would otherwise land before the
            // numbers. Even infinity maps to 0xFF800000, below this value.
            if (std::isnan(key))
                return UINT32_MAX;
            uint32_t bits;
            // Adding +0 turns -0 into +0, so both get the same bits.
            const float canonical = key + 0.0f;
            std::memcpy(&bits, &canonical, sizeof bits);
            // Negative floats have larger bits the smaller they are, so they are inverted; the
            // others get the top bit to come after them. For example, -1 becomes 0x407FFFFF and 1
            // becomes 0xBF800000.
            return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
        }

        struct Keyed
        {
            uint32_t key;
            uint32_t place;
        };

        // Stable: equal keys keep the order in which their instances were added. Three passes of 11 bits each
        // (a pass whose digit every key shares is skipped), through scratch arrays kept by the thread.
        void SortByKey(std::vector<Keyed>& items)
        {
            // Three digits of 11 bits span 33 bits, enough for the whole 32-bit key.
            constexpr int Bits = 11;
            constexpr uint32_t Buckets = 1u << Bits;
            thread_local std::vector<Keyed> scratch;
            thread_local std::vector<uint32_t> counts;
            const size_t n = items.size();
            // A few keys: moved into place one by one (also stable).
            if (n <= 32)
            {
                for (size_t k = 1; k < n; ++k)
                {
                    const Keyed item = items[k];
                    size_t at = k;
                    // The strict comparison stops at an equal key, which keeps the sort stable.
                    for (; at > 0 && items[at - 1].key > item.key; --at)
                        items[at] = items[at - 1];
                    items[at] = item;
                }
                return;
            }
            scratch.resize(n);
            counts.assign(Buckets * 3, 0);
            // One read counts the digits of all three passes; reordering the items later does not
            // change these counts.
            for (const Keyed& item : items)
                for (int pass = 0; pass < 3; ++pass)
                    ++counts[size_t(pass) * Buckets + ((item.key >> (pass * Bits)) & (Buckets - 1))];
            for (int pass = 0; pass < 3; ++pass)
            {
                uint32_t* count = counts.data() + size_t(pass) * Buckets;
                // When the first item's bucket holds all n items, the pass would leave the order
                // as it is.
                if (count[(items[0].key >> (pass * Bits)) & (Buckets - 1)] == n)
                    continue;
                uint32_t start = 0;
                for (uint32_t bucket = 0; bucket < Buckets; ++bucket)
                {
                    // Turns counts into the place where each bucket starts: 2, 0, 3 become 0, 2,
                    // 2.
                    const uint32_t here = count[bucket];
                    count[bucket] = start;
                    start += here;
                }
                for (const Keyed& item : items)
                    scratch[count[(item.key >> (pass * Bits)) & (Buckets - 1)]++] = item;
                // The result is back in items after each pass, so it does not matter how many were
                // skipped.
                items.swap(scratch);
            }
        }
    }

    int SurfaceBatch::AddInstance(int id, float key)
    {
        if (instances.size() == instances.capacity())
        {
            // Ten pairs reserve room for 13. Three give 3.9, cut to 3, which is no growth, so the
            // vector then grows by its own rule.
            const auto grown = uint64_t(float(instances.size()) * 1.3f);
            if (grown > instances.capacity())
                instances.reserve(grown);
        }
        instances.emplace_back(key, id);
        return int(instances.size()) - 1;
    }

    int SurfaceBatch::AddValue(int value)
    {
        values.push_back(uint16_t(value));
        return int(values.size()) - 1;
    }

    int SurfaceBatch::AddValues(std::vector<int> added)
    {
        for (int value : added)
            values.push_back(uint16_t(value));
        return int(values.size()) - 1;
    }

    void SurfaceBatch::Clear()
    {
        count = 0;
        ids.clear();
        values.clear();
    }

    int SurfaceBatch::Sort()
    {
        if (!instances.empty())
        {
            thread_local std::vector<Keyed> keyed;
            keyed.resize(instances.size());
            // The place leads back to the pair after sorting, so the pairs themselves are not
            // moved.
            for (size_t n = 0; n < instances.size(); ++n)
                keyed[n] = Keyed{OrderedKey(instances[n].first), uint32_t(n)};
            SortByKey(keyed);
            ids.resize(instances.size());
            for (size_t n = 0; n < keyed.size(); ++n)
                ids[n] = uint16_t(instances[keyed[n].place].second);
            // Read before the pairs are emptied; it is NaN only when every key is.
            nearest = instances[keyed.front().place].first;
            instances.clear();
        }
        // Without new pairs the ids stand, so this gives the same count again.
        count = int32_t(ids.size());
        return count;
    }
}
