#include "platform/HeapPolicy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <vector>

using namespace Vornek;

// A frame's lists of a megabyte each, freed at the frame's end, stay in the heap for the next frame: they neither
// get mappings of their own (unmapped when freed) nor go back when the heap's free end grows past a few megabytes.
// The heap's own sizes are compared, not its free bytes: blocks freed by earlier tests may be taken again.
TEST(HeapPolicyTest, MemoryAFrameFreesIsKeptForTheNext)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's heap takes no policy";
#endif
    if (std::getenv("GLIBC_TUNABLES"))
        GTEST_SKIP() << "the environment tunes the heap";
    ASSERT_TRUE(Platform::KeepFreedHeapMemory());

    constexpr size_t BlockBytes = size_t(1) << 20, Blocks = 80;
    const size_t mappedbefore = mallinfo2().hblkhd;
    std::vector<void*> blocks;
    for (size_t n = 0; n < Blocks; ++n)
    {
        blocks.push_back(std::malloc(BlockBytes));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), int(n), BlockBytes);
    }
    const struct mallinfo2 full = mallinfo2();
    EXPECT_LT(full.hblkhd, mappedbefore + BlockBytes) << "the blocks come from the heap, not mappings of their own";
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
        std::free(*block);
    EXPECT_GE(mallinfo2().arena + BlockBytes, full.arena) << "the freed blocks stay in the heap";
    malloc_trim(0);
}
