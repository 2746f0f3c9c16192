/*
 * Exercises a pool that hands out buffers of a requested size and keeps released ones as spares
 * for later requests. The tests release buffers of chosen sizes, then acquire and compare raw
 * pointers to see whether a spare or a new buffer came back, with CountSpares showing what the
 * pool still holds.
 */
#include "io/BufferPool.h"

#include "core/CoreState.h"
#include "io/Buffer.h"

#include <gtest/gtest.h>

using namespace Vornek;

TEST(BufferPool, EmptyPoolMakesBuffersOfTheAskedSize)
{
    auto pool = Core::CreateBufferPool();
    EXPECT_EQ(pool->Acquire(100)->GetSize(), 100u);
}

TEST(BufferPool, MinimumSizeRaisesSmallRequests)
{
    auto pool = Core::CreateBufferPool(64);
    EXPECT_EQ(pool->Acquire(10)->GetSize(), 64u);
    EXPECT_EQ(pool->Acquire(100)->GetSize(), 100u);
}

TEST(BufferPool, ReleasedBuffersAreReusedWhenTheyFitWellEnough)
{
    auto pool = Core::CreateBufferPool();
    auto spare = CreateBuffer(300);
    Buffer* kept = spare.get();
    pool->Release(spare);
    spare.reset();
    EXPECT_EQ(pool->CountSpares(), 1u);

    auto fresh = pool->Acquire(100);
    EXPECT_NE(fresh.get(), kept) << "300 is more than 2.5 times 100";
    EXPECT_EQ(pool->CountSpares(), 1u);

    // 2.5 times 120 is exactly 300, so a spare right at the limit is still taken, and it comes
    // back with the size asked for.
    auto reused = pool->Acquire(120);
    EXPECT_EQ(reused.get(), kept);
    EXPECT_EQ(reused->GetSize(), 120u);
    EXPECT_EQ(pool->CountSpares(), 0u);
}

TEST(BufferPool, TheSmallestFittingSpareIsTaken)
{
    auto pool = Core::CreateBufferPool();
    auto small = CreateBuffer(50);
    auto middle = CreateBuffer(150);
    auto large = CreateBuffer(200);
    Buffer* wanted = middle.get();
    pool->Release(large);
    pool->Release(small);
    pool->Release(middle);
    // The 50 byte spare is too small. Both 150 and 200 lie within 100 to 250, and the smaller
    // wins.
    EXPECT_EQ(pool->Acquire(100).get(), wanted);
}

TEST(BufferPool, StaticBanksAreNotKeptAndSparesAreBounded)
{
    auto pool = Core::CreateBufferPool();
    char memory[16];
    pool->Release(CreateStaticBuffer(memory, 16));
    pool->Release(nullptr);
    EXPECT_EQ(pool->CountSpares(), 0u);

    for (std::size_t i = 0; i < Core::BufferPool::maxSpares + 5; ++i)
        pool->Release(CreateBuffer(1000 + i));
    EXPECT_EQ(pool->CountSpares(), Core::BufferPool::maxSpares);
    EXPECT_EQ(pool->Acquire(1000)->GetSize(), 1000u);
}
