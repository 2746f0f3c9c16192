// The per-frame shared buffers kept once per frame slot, on the software driver under the validation layers: what
// each slot is owed, what a refresh copies, growth, and frames in flight reading their own slot's copy.

#include "GpuFixture.h"

#include "io/Buffer.h"
#include "render/vulkan/FrameSlotCopies.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/VulkanResult.h"

#include <cstring>

using namespace Vornek;
using Testing::GpuFixture;

namespace
{
    constexpr size_t NodeRecords = 1;

    class FrameSlotCopiesGpu : public GpuFixture
    {
    protected:
        void TearDown() override
        {
            for (auto& commands : submitted)
                commands->Reset();
            submitted.clear();
            copies.reset();
            GpuFixture::TearDown();
        }

        void MakeCopies()
        {
            copies = std::make_shared<Render::FrameSlotCopies>(device, 2);
        }

        Render::GPUBuffer& Records() const { return *device->buffers[NodeRecords]; }

        // The bytes at `offset` of the slot's copy of the node records, as the host sees them.
        std::vector<uint8_t> SlotBytes(int slot, uint64_t offset, size_t count) const
        {
            const auto& copy = copies->GetBuffer(slot, NodeRecords);
            const auto* mapped = static_cast<const uint8_t*>(copy->GetMappedData()) + offset;
            return {mapped, mapped + count};
        }

        // Submits the current slot's frame: a copy of the slot's node records at `offset` into `readback`, run
        // once `gate` (when given) reaches 1; the submission signals what the slot copies ask for.
        void SubmitReadBack(uint64_t offset, const std::shared_ptr<Render::GPUBuffer>& readback, VkSemaphore gate)
        {
            auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
            commands->Begin();
            const VkBufferCopy region{offset, 0, readback->GetAllocatedSize()};
            vkCmdCopyBuffer(commands->GetHandle(), copies->GetBuffer(copies->GetCurrentSlot(), NodeRecords)->GetHandle(),
                            readback->GetHandle(), 1, &region);
            commands->MemoryBarrier(VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                                    VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT);
            commands->End();
            auto buffer = Render::VkStruct<VkCommandBufferSubmitInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO);
            buffer.commandBuffer = commands->GetHandle();
            auto wait = Render::VkStruct<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
            wait.semaphore = gate;
            wait.value = 1;
            wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            const VkSemaphoreSubmitInfo signal = copies->SignalInfo();
            auto submit = Render::VkStruct<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
            submit.waitSemaphoreInfoCount = gate ? 1 : 0;
            submit.pWaitSemaphoreInfos = &wait;
            submit.commandBufferInfoCount = 1;
            submit.pCommandBufferInfos = &buffer;
            submit.signalSemaphoreInfoCount = 1;
            submit.pSignalSemaphoreInfos = &signal;
            Render::CheckVkResult(vkQueueSubmit2(device->graphicsqueue, 1, &submit, VK_NULL_HANDLE));
            copies->Submitted();
            submitted.push_back(commands);
        }

        std::shared_ptr<Render::GPUBuffer> ReadBackBuffer(uint64_t bytes) const
        {
            auto readback = std::make_shared<Render::GPUBuffer>(device, false);
            EXPECT_TRUE(readback->Allocate(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, Render::GPU_MEMORY_GPU_TO_CPU));
            return readback;
        }

        static std::vector<uint8_t> Read(Render::GPUBuffer& readback)
        {
            readback.InvalidateMapped(0, readback.GetAllocatedSize());
            const auto* mapped = static_cast<const uint8_t*>(readback.GetMappedData());
            return {mapped, mapped + readback.GetAllocatedSize()};
        }

        std::shared_ptr<Render::FrameSlotCopies> copies;
        std::vector<std::shared_ptr<Render::GPUCommandBuffer>> submitted;
    };

    uint64_t KeptBytes(const Render::GPUDevice& device)
    {
        uint64_t bytes = 0;
        for (size_t index : Render::FrameSlotCopies::KeptBuffers)
            bytes += device.buffers[index]->GetSize();
        return bytes;
    }
}

TEST_F(FrameSlotCopiesGpu, EachSlotGetsEveryRangeWrittenSinceItWasLastRefreshedAndNothingTwice)
{
    MakeCopies();
    // The first refresh of each slot copies every kept buffer whole.
    EXPECT_FALSE(copies->BeginFrame());
    EXPECT_EQ(copies->GetCurrentSlot(), 0);
    EXPECT_EQ(copies->CountCopiedBytes(), KeptBytes(*device));
    EXPECT_FALSE(copies->BeginFrame());
    EXPECT_EQ(copies->GetCurrentSlot(), 1);
    EXPECT_EQ(copies->CountCopiedBytes(), 2 * KeptBytes(*device));

    // Written before slot 0's frame: owed to slot 0 now and to slot 1 at its next frame. Two ranges overlapping
    // by 32 bytes go as 96 bytes.
    const std::vector<uint8_t> first = Testing::Noise(64, 1), second = Testing::Noise(64, 2);
    Records().Write(first.data(), 4096, 64);
    Records().Write(second.data(), 4096 + 32, 64);
    std::vector<uint8_t> expected(first.begin(), first.begin() + 32);
    expected.insert(expected.end(), second.begin(), second.end());
    const struct
    {
        int slot;
        uint64_t copied;
    } frames[] = {{0, 96}, {1, 96}, {0, 0}, {1, 0}};
    uint64_t before = copies->CountCopiedBytes();
    for (const auto& frame : frames)
    {
        copies->BeginFrame();
        EXPECT_EQ(copies->GetCurrentSlot(), frame.slot);
        EXPECT_EQ(copies->CountCopiedBytes() - before, frame.copied) << "slot " << frame.slot;
        EXPECT_EQ(SlotBytes(frame.slot, 4096, 96), expected) << "slot " << frame.slot;
        before = copies->CountCopiedBytes();
    }
    // Buffers not kept per slot are the device's own.
    EXPECT_EQ(copies->GetBuffer(0, 2), device->buffers[2]);
    EXPECT_NE(copies->GetBuffer(0, NodeRecords), copies->GetBuffer(1, NodeRecords));
}

TEST_F(FrameSlotCopiesGpu, AGrownBufferGrowsEachSlotsCopyAtItsNextFrameWithEveryRecord)
{
    MakeCopies();
    const uint64_t size = Records().GetSize();
    const std::vector<uint8_t> early = Testing::Noise(256, 3), late = Testing::Noise(256, 4);
    Records().Write(early.data(), 0, 256);
    copies->BeginFrame();
    copies->BeginFrame();
    Records().Reserve(2 * size);
    Records().Write(late.data(), 2 * size - 256, 256);
    for (int slot : {0, 1})
    {
        EXPECT_TRUE(copies->BeginFrame()) << "slot " << slot << " has a new copy for its set";
        EXPECT_GE(copies->GetBuffer(slot, NodeRecords)->GetAllocatedSize(), 2 * size);
        EXPECT_EQ(SlotBytes(slot, 0, 256), early);
        EXPECT_EQ(SlotBytes(slot, 2 * size - 256, 256), late);
    }
    EXPECT_FALSE(copies->BeginFrame());
}

TEST_F(FrameSlotCopiesGpu, AFrameInFlightReadsItsOwnSlotWhileTheNextIsRefreshedAndASlotWaitsForItsLastFrame)
{
    MakeCopies();
    const std::vector<uint8_t> older = Testing::Noise(128, 5), newer = Testing::Noise(128, 6);
    // Neither frame can run before the host opens their gate, so the first is surely in flight while the second
    // is refreshed.
    auto type = Render::VkStruct<VkSemaphoreTypeCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO);
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    auto info = Render::VkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &type);
    VkSemaphore gate = VK_NULL_HANDLE;
    Render::CheckVkResult(vkCreateSemaphore(device->device, &info, nullptr, &gate));
    const auto first = ReadBackBuffer(128), second = ReadBackBuffer(128);

    Records().Write(older.data(), 8192, 128);
    copies->BeginFrame();
    SubmitReadBack(8192, first, gate);
    Records().Write(newer.data(), 8192, 128);
    copies->BeginFrame();
    SubmitReadBack(8192, second, gate);
    const VkSemaphore timeline = copies->SignalInfo().semaphore;
    uint64_t reached = 0;
    vkGetSemaphoreCounterValue(device->device, timeline, &reached);
    EXPECT_EQ(reached, 0u) << "a gated frame ran before its gate opened";

    auto open = Render::VkStruct<VkSemaphoreSignalInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO);
    open.semaphore = gate;
    open.value = 1;
    Render::CheckVkResult(vkSignalSemaphore(device->device, &open));
    // Slot 0 again: its refresh waits until its frame is done, then brings it the newer bytes.
    copies->BeginFrame();
    vkGetSemaphoreCounterValue(device->device, timeline, &reached);
    EXPECT_GE(reached, 1u);
    EXPECT_EQ(SlotBytes(0, 8192, 128), newer);
    copies->BeginFrame();
    EXPECT_EQ(Read(*first), older) << "the frame in flight read what was written after it was submitted";
    EXPECT_EQ(Read(*second), newer);
    vkDestroySemaphore(device->device, gate, nullptr);
}
