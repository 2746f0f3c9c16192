/*
 * Keeps host-written copies of the kept shared buffers for each frame slot and brings one slot up
 * to date per frame. BeginFrame moves the device buffers' dirty regions into every slot's owed
 * list, steps to the next slot, waits for that slot's last submission on the timeline and copies
 * the owed ranges out of the mirrors. SignalInfo then supplies the value the frame's submission
 * signals, and Submitted stores it in the slot, which is what a later wait relies on. The order is
 * therefore BeginFrame, SignalInfo, the submission, Submitted.
 */
#include "render/vulkan/FrameSlotCopies.h"

#include "core/Print.h"
#include "io/Buffer.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/VulkanResult.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace Vornek::Render
{
    // Each kept buffer must already exist with a size above zero, because Allocate refuses zero
    // bytes and MakeCopy then ends in RuntimeError.
    FrameSlotCopies::FrameSlotCopies(std::shared_ptr<GPUDevice> gpu, int count)
        : device(std::move(gpu)), slots(size_t(count))
    {
        auto type = VkStruct<VkSemaphoreTypeCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO);
        type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
        auto info = VkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &type);
        CheckVkResult(vkCreateSemaphore(device->device, &info, nullptr, &timeline));
        for (Slot& slot : slots)
        {
            for (size_t kept = 0; kept < KeptBuffers.size(); ++kept)
            {
                const GPUBuffer& source = *device->buffers[KeptBuffers[kept]];
                slot.copies[kept] = MakeCopy(source);
                slot.owed[kept] = {{0, 0, source.GetSize()}};
            }
            auto allocate = VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
            allocate.descriptorPool = device->descriptorpool;
            allocate.descriptorSetCount = 1;
            allocate.pSetLayouts = &device->descriptorsetlayout;
            CheckVkResult(vkAllocateDescriptorSets(device->device, &allocate, &slot.set));
        }
    }

    FrameSlotCopies::~FrameSlotCopies()
    {
        if (!device->device)
            return; // torn down: the pool took the sets, the device the semaphore
        for (const Slot& slot : slots)
            if (slot.set && device->descriptorpool)
                vkFreeDescriptorSets(device->device, device->descriptorpool, 1, &slot.set);
        vkDestroySemaphore(device->device, timeline, nullptr);
    }

    bool FrameSlotCopies::IsKept(size_t index)
    {
        return std::find(KeptBuffers.begin(), KeptBuffers.end(), index) != KeptBuffers.end();
    }

    std::shared_ptr<GPUBuffer> FrameSlotCopies::MakeCopy(const GPUBuffer& source) const
    {
        // Memory both device-local and host-visible where the device has it (integrated GPUs, the software driver,
        // resizable BAR): shaders read it at full speed and the host writes it in place. Where that memory runs out
        // (a small BAR window) plain host memory serves, which a discrete GPU reads over the bus: the per-frame data
        // is read about once a frame, as engines keep their dynamic per-frame buffers, and a staged copy would cost
        // the transfer and barriers that tie a frame to the one before it.
        auto copy = std::make_shared<GPUBuffer>(device, false);
        if (!copy->Allocate(source.GetSize(), source.usage, GPU_MEMORY_CPU_TO_GPU) &&
            !copy->Allocate(source.GetSize(), source.usage, GPU_MEMORY_CPU_ONLY))
            RuntimeError("Failed to allocate a frame's copy of a shared buffer.");
        Assert(copy->GetMappedData() != nullptr);
        return copy;
    }

    int FrameSlotCopies::FindSlot(VkDescriptorSet set) const
    {
        for (size_t n = 0; n < slots.size(); ++n)
            if (set != VK_NULL_HANDLE && slots[n].set == set)
                return int(n);
        return -1;
    }

    const std::shared_ptr<GPUBuffer>& FrameSlotCopies::GetBuffer(int slot, size_t index) const
    {
        // Copies are stored by position in KeptBuffers, not by buffer index: index 3 sits at
        // position 2 and yields copies[2], while index 2 is not kept and yields the device's
        // buffer.
        const auto kept = std::find(KeptBuffers.begin(), KeptBuffers.end(), index);
        if (kept == KeptBuffers.end())
            return device->buffers[index];
        return slots[size_t(slot)].copies[size_t(kept - KeptBuffers.begin())];
    }

    void FrameSlotCopies::CollectWrites()
    {
        for (size_t kept = 0; kept < KeptBuffers.size(); ++kept)
        {
            // Taking the regions empties the buffer's list, so a write is handed out once and
            // every slot must get it here; with three slots, one write is copied three times, as
            // each slot comes round.
            const std::vector<VkBufferCopy> written = std::exchange(device->buffers[KeptBuffers[kept]]->dirtyregions, {});
            if (written.empty())
                continue;
            for (Slot& slot : slots)
                slot.owed[kept].insert(slot.owed[kept].end(), written.begin(), written.end());
        }
    }

    void FrameSlotCopies::WaitForSlot(const Slot& slot) const
    {
        if (slot.submitted == 0)
            return;
        auto wait = VkStruct<VkSemaphoreWaitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO);
        wait.semaphoreCount = 1;
        wait.pSemaphores = &timeline;
        wait.pValues = &slot.submitted;
        const VkResult waited = vkWaitSemaphores(device->device, &wait, UINT64_MAX);
        if (waited != VK_SUCCESS)
            RuntimeError(WString("vkWaitSemaphores returned error " + std::to_string(int(waited))));
    }

    bool FrameSlotCopies::RefreshCopy(std::shared_ptr<GPUBuffer>& copy, std::vector<VkBufferCopy>& owed,
                                      const GPUBuffer& source)
    {
        // The slot's last frame has finished, so its old copy can go at once.
        const bool grows = source.GetSize() > copy->GetAllocatedSize();
        if (grows)
        {
            copy = MakeCopy(source);
            // The new copy holds none of the earlier bytes, so one range over the whole buffer
            // replaces the owed list.
            owed = {{0, 0, source.GetSize()}};
        }
        if (owed.empty())
            return grows;
        char* mapped = static_cast<char*>(copy->GetMappedData());
        const char* mirror = source.GetMirror()->Data();
        // Bytes are read from the mirror as it is now, so a range owed for several frames still
        // brings the latest contents.
        for (const VkBufferCopy& range : GPUCommandBuffer::MergeRanges(std::exchange(owed, {})))
        {
            std::memcpy(mapped + range.dstOffset, mirror + range.dstOffset, range.size);
            // Host writes to memory that is not coherent reach the GPU only once flushed.
            copy->FlushMapped(range.dstOffset, range.size);
            copiedbytes += range.size;
        }
        return grows;
    }

    bool FrameSlotCopies::BeginFrame()
    {
        CollectWrites();
        // The index starts at -1, so the first frame takes slot 0, and three slots then run 0, 1,
        // 2, 0.
        current = (current + 1) % int(slots.size());
        Slot& slot = slots[size_t(current)];
        // Waiting comes before the refresh because RefreshCopy overwrites or frees memory the
        // slot's last frame read.
        WaitForSlot(slot);
        bool grown = false;
        // RefreshCopy stands left of the || so that it runs for every copy, even after one has
        // grown.
        for (size_t kept = 0; kept < KeptBuffers.size(); ++kept)
            grown = RefreshCopy(slot.copies[kept], slot.owed[kept], *device->buffers[KeptBuffers[kept]]) || grown;
        return grown;
    }

    VkSemaphoreSubmitInfo FrameSlotCopies::SignalInfo() const
    {
        auto signal = VkStruct<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
        signal.semaphore = timeline;
        // Only Submitted advances the counter: at 7 this offers 8, and if Submitted is not called
        // the slot keeps its old value to wait for.
        signal.value = signalled + 1;
        signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        return signal;
    }

    void FrameSlotCopies::Submitted()
    {
        slots[size_t(current)].submitted = ++signalled;
    }
}
