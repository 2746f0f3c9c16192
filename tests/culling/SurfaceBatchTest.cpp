#include "culling/SurfaceBatch.h"
#include "render/vulkan/RenderPipelineSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Vornek;
using namespace Vornek::Culling;

TEST(SurfaceBatch, SortListsIdsNearestFirstAndEmptiesThePairs)
{
    SurfaceBatch batch;
    batch.AddInstance(10, 5.0f);
    batch.AddInstance(11, 1.0f);
    batch.AddInstance(12, 3.0f);
    EXPECT_EQ(batch.Sort(), 3);
    EXPECT_EQ(batch.ids, (std::vector<uint16_t>{11, 12, 10}));
    EXPECT_EQ(batch.nearest, 1.0f);
    EXPECT_TRUE(batch.instances.empty());
    // Again without new pairs: nothing changes.
    EXPECT_EQ(batch.Sort(), 3);
    EXPECT_EQ(batch.ids, (std::vector<uint16_t>{11, 12, 10}));
}

TEST(SurfaceBatch, IdsKeepTheirLowSixteenBits)
{
    SurfaceBatch batch;
    batch.AddInstance(70000, 1.0f);
    batch.Sort();
    EXPECT_EQ(batch.ids, (std::vector<uint16_t>{4464}));
    EXPECT_EQ(batch.AddValue(70001), 0);
    EXPECT_EQ(batch.values, (std::vector<uint16_t>{4465}));
}

TEST(SurfaceBatch, NotANumberKeysSortLastWithoutBreakingTheOrder)
{
    SurfaceBatch batch;
    const float nan = std::nanf("");
    // Enough pairs that the sort's unguarded insertion paths run.
    for (int id = 0; id < 200; ++id)
        batch.AddInstance(id, id % 3 == 0 ? nan : float(200 - id));
    ASSERT_EQ(batch.Sort(), 200);
    for (size_t n = 0; n + 1 < batch.ids.size(); ++n)
    {
        const bool nannow = batch.ids[n] % 3 == 0, nannext = batch.ids[n + 1] % 3 == 0;
        EXPECT_FALSE(nannow && !nannext) << "a number after a NaN key at " << n;
        if (!nannow && !nannext)
        {
            EXPECT_GT(batch.ids[n], batch.ids[n + 1]);
        }
    }
}

// Equal keys keep the order their instances came in, at every size (a few keys and many), for keys of either sign,
// zeros of both signs, infinities and NaN: the order a stable sort by the plain float order gives.
TEST(SurfaceBatch, SortIsStableOverKeysOfEverySign)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> palette{3.5f, -2.0f, 0.0f, -0.0f, 1e-30f, -1e-30f, inf, -inf, nan, 1024.25f, 7.0f, 3.5f};
    for (const size_t count : {size_t(1), size_t(5), size_t(32), size_t(33), size_t(700), size_t(10000)})
    {
        SCOPED_TRACE(count);
        SurfaceBatch batch;
        std::vector<std::pair<float, int32_t>> expected;
        uint32_t seed = uint32_t(count) * 2654435761u;
        for (size_t n = 0; n < count; ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            // Mostly repeated keys from the palette, some spread over a wide range.
            const float key = (seed >> 28) < 12 ? palette[seed >> 28] : float(int32_t(seed >> 8) % 5000) * 0.37f;
            batch.AddInstance(int32_t(n + 2), key);
            expected.emplace_back(key, int32_t(n + 2));
        }
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            const bool anan = std::isnan(a.first), bnan = std::isnan(b.first);
            return anan || bnan ? !anan && bnan : a.first < b.first;
        });
        ASSERT_EQ(batch.Sort(), int(count));
        std::vector<uint16_t> ids;
        for (const auto& pair : expected)
            ids.push_back(uint16_t(pair.second));
        EXPECT_EQ(batch.ids, ids);
        EXPECT_EQ(std::isnan(batch.nearest), std::isnan(expected.front().first));
        if (!std::isnan(expected.front().first))
        {
            EXPECT_EQ(batch.nearest, expected.front().first);
        }
    }
}

TEST(SurfaceBatch, PairVectorGrowsByThirtyPercentFromFourEntries)
{
    struct Case
    {
        size_t size;
        size_t capacity;
    };
    for (const Case& c : {Case{4, 5}, Case{10, 13}})
    {
        SurfaceBatch batch;
        batch.instances.reserve(c.size);
        for (size_t n = 0; n < c.size; ++n)
            batch.AddInstance(int(n), 1.0f);
        ASSERT_EQ(batch.instances.capacity(), c.size);
        batch.AddInstance(99, 1.0f);
        EXPECT_EQ(batch.instances.capacity(), c.capacity);
    }
}

TEST(SurfaceBatch, AddValuesReturnsTheLastIndexAndClearKeepsThePairs)
{
    SurfaceBatch batch;
    batch.AddValues({1, 2, 3});
    EXPECT_EQ(batch.AddValues({}), 2);
    batch.AddInstance(5, 1.0f);
    batch.Clear();
    EXPECT_EQ(batch.count, 0);
    EXPECT_TRUE(batch.values.empty());
    EXPECT_EQ(batch.instances.size(), 1u);
}

TEST(PipelineKeyOrder, OpaqueBeforeSortedAndSortedFarToNear)
{
    Render::RenderPipelineSettings sky, opaque, nearglass, farglass, last;
    sky.sortorder = -1;
    nearglass.backtofront = farglass.backtofront = true;
    nearglass.sortdistance = 2.0f;
    farglass.sortdistance = 20.0f;
    last.drawlast = true;
    const std::vector<const Render::RenderPipelineSettings*> expected = {&sky, &opaque, &farglass, &nearglass, &last};
    for (size_t a = 0; a < expected.size(); ++a)
        for (size_t b = 0; b < expected.size(); ++b)
            EXPECT_EQ(*expected[a] < *expected[b], a < b) << a << " " << b;
    // Distances ascend for unsorted keys; a NaN distance is after every number either way.
    Render::RenderPipelineSettings one, two, nan;
    one.sortdistance = 1.0f;
    two.sortdistance = 2.0f;
    nan.sortdistance = std::nanf("");
    EXPECT_TRUE(one < two);
    EXPECT_TRUE(two < nan);
    EXPECT_FALSE(nan < one);
    EXPECT_FALSE(nan < nan);
}

// Unoptimised builds call the request functions instead of inlining them.
#if defined(__x86_64__) && defined(__OPTIMIZE__)
namespace
{
    // Asks for all of a batch as the build's loops do, kept apart so that its machine code can be read.
    __attribute__((noinline)) void AskForAllOf(const SurfaceBatch& batch)
    {
        batch.Prefetch(0);
        batch.Prefetch(1);
        batch.Prefetch(2);
    }

    // Emitted right after AskForAllOf: where its code ends.
    __attribute__((noinline)) void AfterAsking()
    {
        asm volatile("");
    }

    // prefetcht0 is 0F 18 with 1 in the register field of the byte that follows.
    size_t CountPrefetches(const unsigned char* code, size_t size)
    {
        size_t found = 0;
        for (size_t n = 0; n + 2 < size; ++n)
            if (code[n] == 0x0F && code[n + 1] == 0x18 && ((code[n + 2] >> 3) & 7) == 1)
                ++found;
        return found;
    }
}

// The requests are hints without a visible effect: an optimiser that takes the function asking for them for one
// without effects drops them where it is inlined, and the build then waits for every batch and surface it reads.
TEST(SurfaceBatch, RequestsForWhatABuildReadsAheadAreKeptInTheCode)
{
    auto surface = std::make_shared<CullingSurface>();
    SurfaceBatch batch;
    batch.surface = surface;
    batch.AddInstance(4, 1.0f);
    batch.Sort();
    AskForAllOf(batch);

    const auto* begin = reinterpret_cast<const unsigned char*>(&AskForAllOf);
    const auto* end = reinterpret_cast<const unsigned char*>(&AfterAsking);
    const size_t size = end > begin && end - begin < 4096 ? size_t(end - begin) : 256;
    EXPECT_GE(CountPrefetches(begin, size), 3u);
}
#endif
