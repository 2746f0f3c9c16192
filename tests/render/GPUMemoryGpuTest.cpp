// The sub-allocator and GPU buffers on the software driver: alignment, block reuse, dedicated blocks, mapping,
// dirty-range uploads read back through the GPU, growth, staging reuse.

#include "GpuFixture.h"

#include "io/Buffer.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUCommandPool.h"
#include "render/vulkan/GPUMemoryAllocator.h"
#include "render/vulkan/VulkanResult.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <numeric>

using namespace Vornek;
using Render::GPUAllocation;
using Render::GPUBuffer;
using Testing::GpuFixture;

namespace
{
    // Adds the steps the tests share: sending a buffer's dirty ranges to the GPU, and fetching the
    // GPU's contents and the mirror as plain vectors that can be compared.
    class MemoryGpu : public GpuFixture
    {
    protected:
        std::shared_ptr<GPUBuffer> HostBuffer(uint64_t bytes)
        {
            // The false asks for a buffer without a mirror: it is read through its mapped memory
            // instead.
            auto buffer = std::make_shared<GPUBuffer>(device, false);
            EXPECT_TRUE(buffer->Allocate(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                         Render::GPU_MEMORY_GPU_TO_CPU));
            return buffer;
        }

        // The GPU buffer's contents, copied on the GPU into a host buffer.
        std::vector<uint8_t> ReadBack(const std::shared_ptr<GPUBuffer>& buffer)
        {
            // Covers the allocated size, which is what the Vulkan buffer really holds; after a
            // Reserve the size asked for may be larger.
            auto host = HostBuffer(buffer->GetAllocatedSize());
            auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
            commands->Begin();
            // The barriers make earlier writes to the source visible to the copy and prepare the
            // target for it. Without them the copy could read old bytes.
            commands->BufferBarrier(*buffer, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_READ_BIT);
            commands->BufferBarrier(*host, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT);
            const VkBufferCopy region{0, 0, buffer->GetAllocatedSize()};
            vkCmdCopyBuffer(commands->GetHandle(), buffer->GetHandle(), host->GetHandle(), 1, &region);
            // Makes the copied bytes available to the host once the submission has finished;
            // waiting alone does not do that.
            commands->BufferBarrier(*host, VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT);
            commands->End();
            device->SubmitAndWait(commands);
            // Must come after the wait and before the read: in memory that is not coherent the
            // host could otherwise see old cached bytes.
            host->InvalidateMapped(0, VK_WHOLE_SIZE);
            const auto* bytes = static_cast<const uint8_t*>(host->GetMappedData());
            // Returns a copy, as the host buffer and its mapping end with this function.
            return std::vector<uint8_t>(bytes, bytes + buffer->GetAllocatedSize());
        }

        // Has GetSize() bytes while ReadBack has GetAllocatedSize(), so the two can be equal only
        // when no growth is pending.
        std::vector<uint8_t> Mirror(const std::shared_ptr<GPUBuffer>& buffer)
        {
            const auto* bytes = reinterpret_cast<const uint8_t*>(buffer->GetMirror()->Data());
            return std::vector<uint8_t>(bytes, bytes + buffer->GetSize());
        }

        // Records and submits the upload of the dirty ranges and returns once the GPU has
        // finished, so that a read back can follow directly.
        void Upload(const std::shared_ptr<GPUBuffer>& buffer)
        {
            auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
            commands->Begin();
            commands->UploadBuffer(buffer);
            commands->End();
            device->SubmitAndWait(commands);
        }
    };
}

TEST_F(MemoryGpu, SubAllocationsAreAlignedDisjointAndShareOneBlock)
{
    // An allocator of its own with blocks of 1 MiB, so that the counts below are not mixed with
    // the device's allocations.
    Render::GPUMemoryAllocator allocator(device->physicaldevice, device->device, 1 << 20);
    struct Request
    {
        VkDeviceSize size, alignment;
    };
    const Request requests[] = {{1, 1}, {100, 256}, {4096, 4096}, {3, 64}, {70000, 16}, {8, 1024}};
    std::vector<GPUAllocation> allocations;
    for (const Request& request : requests)
    {
        // The mask ~0u allows any memory type, which leaves the choice to the usage.
        const VkMemoryRequirements requirements{request.size, request.alignment, ~0u};
        GPUAllocation allocation;
        ASSERT_EQ(allocator.Allocate(requirements, Render::GPU_MEMORY_GPU_ONLY, allocation), VK_SUCCESS);
        EXPECT_EQ(allocation.offset % request.alignment, 0u) << request.size;
        // The allocator may round a size up, so it is only required not to fall short.
        EXPECT_GE(allocation.size, request.size);
        allocations.push_back(allocation);
    }
    // In address order only neighbours need comparing to prove that no two pieces overlap. The
    // order also gives the indices freed below their meaning as positions in the block.
    std::sort(allocations.begin(), allocations.end(),
              [](const GPUAllocation& a, const GPUAllocation& b) { return a.offset < b.offset; });
    for (size_t index = 1; index < allocations.size(); ++index)
        EXPECT_LE(allocations[index - 1].offset + allocations[index - 1].size, allocations[index].offset);
    // Offsets can be compared only within the same memory object, so the overlap check above
    // relies on this.
    for (const GPUAllocation& allocation : allocations)
        EXPECT_EQ(allocation.memory, allocations.front().memory);
    Render::GPUMemoryStatistics statistics = allocator.GetStatistics();
    EXPECT_EQ(statistics.blocks, 1u);
    EXPECT_EQ(statistics.blockbytes, 1u << 20);
    EXPECT_EQ(statistics.allocations, std::size(requests));

    // Freed in a scattered order, the pieces merge back: the whole block fits one request again at offset 0.
    for (size_t index : {3u, 0u, 5u, 1u, 4u, 2u})
        allocator.Free(allocations[index]);
    statistics = allocator.GetStatistics();
    EXPECT_EQ(statistics.allocations, 0u);
    EXPECT_EQ(statistics.usedbytes, 0u);
    GPUAllocation whole;
    // 524288 bytes, half the block, is still served from a shared block; the next test asks for
    // one byte more. It could not start at offset 0 if the freed pieces had stayed apart.
    ASSERT_EQ(allocator.Allocate({(1 << 19), 256, ~0u}, Render::GPU_MEMORY_GPU_ONLY, whole), VK_SUCCESS);
    EXPECT_EQ(whole.offset, 0u);
    EXPECT_EQ(allocator.GetStatistics().blocks, 1u);
    allocator.Free(whole);
}

TEST_F(MemoryGpu, LargeRequestsGetABlockOfTheirOwnThatGoesWhenFreedAndFullBlocksAddAnother)
{
    Render::GPUMemoryAllocator allocator(device->physicaldevice, device->device, 1 << 20);
    GPUAllocation large;
    // One byte more than half of the 1 MiB block size is enough to get a block that is not shared.
    // Its memory goes back with Free, so the count returns to 0.
    ASSERT_EQ(allocator.Allocate({(1 << 19) + 1, 16, ~0u}, Render::GPU_MEMORY_GPU_ONLY, large), VK_SUCCESS);
    EXPECT_EQ(allocator.GetStatistics().blocks, 1u);
    allocator.Free(large);
    EXPECT_EQ(allocator.GetStatistics().blocks, 0u);

    // 300000 is below half a block, so these pieces share. Three take 900000 of 1048576 bytes, and
    // a fourth would need 1200000.
    std::vector<GPUAllocation> pieces(5);
    for (GPUAllocation& piece : pieces)
        ASSERT_EQ(allocator.Allocate({300000, 16, ~0u}, Render::GPU_MEMORY_GPU_ONLY, piece), VK_SUCCESS);
    // Three pieces fill a 1 MiB block; the next two go to a second one.
    EXPECT_EQ(allocator.GetStatistics().blocks, 2u);
    EXPECT_NE(pieces[0].memory, pieces[4].memory);
    // Everything is returned while the allocator still exists, as it is destroyed at the end of
    // the test.
    for (GPUAllocation& piece : pieces)
        allocator.Free(piece);
}

TEST_F(MemoryGpu, StagingMemoryIsMappedAndWhatTheHostWritesReachesTheGpu)
{
    auto staging = std::make_shared<GPUBuffer>(device, false);
    ASSERT_TRUE(staging->Allocate(4096, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, Render::GPU_MEMORY_CPU_ONLY));
    ASSERT_NE(staging->GetMappedData(), nullptr);
    std::vector<uint8_t> pattern(4096);
    // The values count up from 7 and wrap after 255, so bytes that arrive shifted or not at all do
    // not match.
    std::iota(pattern.begin(), pattern.end(), uint8_t(7));
    std::memcpy(staging->GetMappedData(), pattern.data(), pattern.size());
    // Needed before the submission: in memory that is not coherent the GPU would not see the
    // host's writes without it.
    staging->FlushMapped(0, VK_WHOLE_SIZE);
    EXPECT_EQ(ReadBack(staging), pattern);
}

TEST_F(MemoryGpu, DirtyRangesUploadExactlyWhatTheMirrorHoldsOverlapsIncluded)
{
    auto buffer = std::make_shared<GPUBuffer>(device, true);
    ASSERT_TRUE(buffer->Allocate(1024, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                 Render::GPU_MEMORY_GPU_ONLY));
    // Writing straight into the mirror leaves no trace in the dirty ranges, so the next line has
    // to mark the bytes by hand.
    std::memset(buffer->GetMirror()->Data(), 0, 1024);
    buffer->MarkDirty(0, 1024);
    Upload(buffer);

    const std::string first(300, 'a'), second(200, 'b'), third(24, 'c'), fourth(50, 'd');
    // The marked ranges grow like this: 1000..1024 stands alone, 100..400 is joined by 250..450 to
    // 100..450, then by 450..500 to 100..500, and 120..130 adds nothing. Two ranges remain.
    buffer->Write(third.data(), 1000, third.size());  // ends at the last byte
    buffer->Write(first.data(), 100, first.size());
    buffer->Write(second.data(), 250, second.size()); // overlaps the first
    buffer->Write(nullptr, 10, 0);                    // nothing
    buffer->Write(fourth.data(), 450, fourth.size()); // touches the second
    buffer->Write(first.data(), 120, 10);             // inside the first
    // A write starting inside or right after the one before joins it as it is marked.
    EXPECT_EQ(buffer->dirtyregions.size(), 2u);
    // An idle staging buffer from the upload before could be larger than needed. With an empty
    // pool the new one has exactly the staged size, which is checked below.
    device->stagingpool->Clear();
    auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
    commands->Begin();
    commands->UploadBuffer(buffer);
    // Bytes written more than once are staged once: 100..500 and 1000..1024.
    ASSERT_EQ(commands->stagingbuffers.size(), 1u);
    // 400 bytes from the first range and 24 from the second.
    EXPECT_EQ(commands->stagingbuffers.front()->GetAllocatedSize(), 424u);
    commands->End();
    device->SubmitAndWait(commands);
    EXPECT_TRUE(buffer->dirtyregions.empty());
    EXPECT_EQ(ReadBack(buffer), Mirror(buffer));
    // Byte 260 was written as 'a' and then as 'b', so the later write must win. Bytes 99 and 500
    // lie just outside the range and must keep their zeros.
    EXPECT_EQ(ReadBack(buffer)[260], 'b');
    EXPECT_EQ(ReadBack(buffer)[480], 'd');
    EXPECT_EQ(ReadBack(buffer)[99], 0);
    EXPECT_EQ(ReadBack(buffer)[500], 0);
}

// Records written in scattered orders (a frame's uploads rarely come in address order), some left out and some
// written again across the next one, at offsets past 16 MiB so that several bytes of each offset decide the order:
// exactly the written bytes are staged, once each, and the buffer ends up equal to its mirror.
TEST_F(MemoryGpu, ScatteredRecordsUploadEveryWrittenByteOnce)
{
    // The base is 17 MiB and the 96 records take 24576 bytes after it.
    constexpr uint64_t Record = 256, Records = 96, Base = 17ull << 20;
    auto buffer = std::make_shared<GPUBuffer>(device, true);
    // Reserve comes first so that the buffer already has its full size when GetSize() is passed to
    // Allocate.
    buffer->Reserve(Base + Records * Record);
    ASSERT_TRUE(buffer->Allocate(buffer->GetSize(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                 Render::GPU_MEMORY_GPU_ONLY));
    struct Order
    {
        const char* name;
        // Must have no common factor with 96, or some records would never be visited. With 37 the
        // order is 0, 37, 74, 15 and so on; with 95 it is 0, 95, 94 and down.
        uint64_t step; // the n-th write goes to record (n * step) mod Records
    };
    for (const Order order : {Order{"ascending", 1}, Order{"descending", Records - 1}, Order{"scattered", 37}})
    {
        SCOPED_TRACE(order.name);
        // Each order starts from zeros on both sides, so that a byte left over from the order
        // before cannot hide a missing upload.
        std::memset(buffer->GetMirror()->Data(), 0, buffer->GetSize());
        buffer->MarkDirty(0, buffer->GetSize());
        Upload(buffer);
        // A model of which bytes were written, counted from Base. It does not depend on how the
        // buffer joins its ranges.
        std::vector<bool> written(Records * Record, false);
        const auto write = [&](uint64_t start, uint8_t value) {
            const std::vector<uint8_t> bytes(Record, value);
            buffer->Write(bytes.data(), Base + start, Record);
            std::fill(written.begin() + std::ptrdiff_t(start), written.begin() + std::ptrdiff_t(start + Record), true);
        };
        for (uint64_t n = 0; n < Records; ++n)
        {
            const uint64_t index = (n * order.step) % Records;
            // Leaves out every third record, so gaps remain and one single range would stage too
            // much.
            if (index % 3 == 2)
                continue;
            // Values start at 1, so that a written record differs from the zeros around it.
            write(index * Record, uint8_t(1 + index));
            // The second write covers the later half of this record and the first half of the
            // next. For index 10 it runs from 2688 to 2944, the last 128 bytes lying in record 11,
            // which is otherwise left out. Depending on the order, the next record is overwritten
            // by it or overwrites it later.
            if (index % 5 == 0 && index + 1 < Records)
                write(index * Record + Record / 2, uint8_t(101 + index));
        }
        device->stagingpool->Clear();
        auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
        commands->Begin();
        commands->UploadBuffer(buffer);
        ASSERT_EQ(commands->stagingbuffers.size(), 1u);
        EXPECT_EQ(commands->stagingbuffers.front()->GetAllocatedSize(),
                  uint64_t(std::count(written.begin(), written.end(), true)));
        commands->End();
        device->SubmitAndWait(commands);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print two vectors of more
        // than 17 million elements when they differ.
        EXPECT_TRUE(ReadBack(buffer) == Mirror(buffer));
    }
}

TEST_F(MemoryGpu, WritesOutsideTheSizeOrWithoutAMirrorFailAndReserveOnlyGrows)
{
    auto buffer = std::make_shared<GPUBuffer>(device, true);
    ASSERT_TRUE(buffer->Allocate(64, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                 Render::GPU_MEMORY_GPU_ONLY));
    const char bytes[16] = {};
    struct Case
    {
        uint64_t offset, size;
        bool fits;
    };
    // 48 + 16 ends exactly at 64 and fits, while 49 + 16 is one byte too far. With offset ~0ull
    // the sum wraps round to 1, so a check that only compares the sum with the size would let it
    // through.
    for (const Case& range : {Case{0, 64, true}, Case{48, 16, true}, Case{49, 16, false}, Case{64, 1, false},
                              Case{~0ull, 2, false}})
    {
        SCOPED_TRACE(range.offset);
        if (range.fits)
            EXPECT_NO_THROW(buffer->MarkDirty(range.offset, range.size));
        else
            EXPECT_THROW(buffer->MarkDirty(range.offset, range.size), std::runtime_error);
    }
    buffer->Reserve(32);
    EXPECT_EQ(buffer->GetSize(), 64u);
    buffer->Reserve(128);
    EXPECT_EQ(buffer->GetSize(), 128u);
    // Reserve enlarges the size and the mirror only; the Vulkan buffer stays at 64 bytes until an
    // upload.
    EXPECT_EQ(buffer->GetAllocatedSize(), 64u);
    EXPECT_NO_THROW(buffer->Write(bytes, 112, 16));

    // Growth: the next upload makes the larger Vulkan buffer and sends the whole mirror.
    buffer->dirtyregions.clear();
    std::memset(buffer->GetMirror()->Data(), 0x5a, 128);
    Upload(buffer);
    EXPECT_EQ(buffer->GetAllocatedSize(), 128u);
    EXPECT_EQ(ReadBack(buffer), std::vector<uint8_t>(128, 0x5a));

    auto plain = std::make_shared<GPUBuffer>(device, false);
    ASSERT_TRUE(plain->Allocate(64, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, Render::GPU_MEMORY_CPU_ONLY));
    // The range fits, so it is the absence of a mirror that raises here.
    EXPECT_THROW(plain->Write(bytes, 0, 16), std::runtime_error);
}

TEST_F(MemoryGpu, AFailedAllocationKeepsTheOldBufferAndReportsTheRequestedSize)
{
    auto buffer = std::make_shared<GPUBuffer>(device, true);
    ASSERT_TRUE(buffer->Allocate(256, VK_BUFFER_USAGE_TRANSFER_DST_BIT, Render::GPU_MEMORY_GPU_ONLY));
    const VkBuffer old = buffer->GetHandle();
    // Vulkan has no empty buffers.
    EXPECT_FALSE(buffer->Allocate(0, VK_BUFFER_USAGE_TRANSFER_DST_BIT, Render::GPU_MEMORY_GPU_ONLY));
    // The size now shows the failed request of 0, while the allocated size and the handle still
    // describe the old buffer. Code that needs the usable size must read the allocated one.
    EXPECT_EQ(buffer->GetSize(), 0u);
    EXPECT_EQ(buffer->GetAllocatedSize(), 256u);
    EXPECT_EQ(buffer->GetHandle(), old);
}

TEST_F(MemoryGpu, StagingBuffersComeBackOnlyOnResetAndAreReusedWithinHalfAgainTheirSize)
{
    auto texture = device->defaulttexture2d;
    std::vector<uint8_t> pixels(1024, 0xff);
    device->stagingpool->Clear();
    auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);

    struct Case
    {
        uint64_t idle, wanted;
        bool reused;
    };
    // Half again 1000 is 1500, so 1400 is reused and 1600 is not. An exact fit is reused, and 999
    // is too small by one byte.
    for (const Case& test : {Case{1400, 1000, true}, Case{1600, 1000, false}, Case{1000, 1000, true},
                             Case{999, 1000, false}})
    {
        SCOPED_TRACE(test.idle);
        auto idle = std::make_shared<GPUBuffer>(device, false);
        ASSERT_TRUE(idle->Allocate(test.idle, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, Render::GPU_MEMORY_CPU_ONLY));
        device->stagingpool->Give(idle);
        commands->Begin();
        const auto upload = commands->UploadTexture(texture, pixels.data(), test.wanted, 0, 0, {0, 0, 0},
                                                    {10, 10, 1});
        EXPECT_EQ(upload.stagingbuffer == idle, test.reused);
        // A reused buffer has left the pool; one that was refused stays in it.
        EXPECT_EQ(device->stagingpool->Size(), test.reused ? 0u : 1u);
        commands->RecordUploads();
        commands->End();
        // Removes a refused buffer, so that the one counted after the wait can only be the buffer
        // the command buffer gives back.
        device->stagingpool->Clear();
        // Until the GPU is done, the buffer stays with the command buffer.
        device->SubmitAndWait(commands);
        ASSERT_EQ(device->stagingpool->Size(), 1u);
        // Taking it also empties the pool again, so the next case starts with only its own idle
        // buffer.
        EXPECT_EQ(device->stagingpool->Take(test.wanted), upload.stagingbuffer);
    }
    device->stagingpool->Clear();
}
