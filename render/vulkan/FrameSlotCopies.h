#pragma once

#include "core/Object.h"

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class GPUBuffer;
    class GPUDevice;

    // The shared buffers every frame rewrites (the instance words, the node records with the world block, the light
    // grid and the indirect draw records) kept once per frame slot in memory the host writes directly, with a global
    // set per slot that shows the slot's copies. A frame refreshes its slot by copying in what was written since
    // that slot was last refreshed and binds the slot's set: no transfer command and no barrier reach a buffer a
    // frame still in flight reads, so recording the next frame never waits for the one on the GPU.
    //
    // The slots turn over with every submission of any window, so each remembers the value of the device-wide
    // timeline semaphore its last frame signals and is refreshed only once the GPU has reached it.
    class FrameSlotCopies : public Object
    {
    public:
        // Indices of the device's shared buffers kept per slot.
        static constexpr std::array<size_t, 4> KeptBuffers = {0, 1, 3, 6};

        // Copies of the device's kept buffers for `slots` slots, each owing the whole mirror, and the slots' sets
        // (allocated from the device's pool, not yet written).
        FrameSlotCopies(std::shared_ptr<GPUDevice> device, int slots);
        ~FrameSlotCopies() override;
        FrameSlotCopies(const FrameSlotCopies&) = delete;
        FrameSlotCopies& operator=(const FrameSlotCopies&) = delete;

        static bool IsKept(size_t index);

        // Takes the next slot for the frame about to be recorded: waits until the GPU has finished the last frame
        // that read it, grows its copies to their buffers' sizes and copies in the ranges it owes. True when a copy
        // was replaced, so that the slot's set must show the new one before the frame binds it.
        bool BeginFrame();
        // What the frame's submission signals besides its own semaphores; Submitted tells that it went.
        VkSemaphoreSubmitInfo SignalInfo() const;
        void Submitted();

        int CountSlots() const { return int(slots.size()); }
        // The slot the frame being recorded uses.
        int GetCurrentSlot() const { return current; }
        VkDescriptorSet GetSet(int slot) const { return slots[size_t(slot)].set; }
        // The slot whose set this is, or -1.
        int FindSlot(VkDescriptorSet set) const;
        // What shader code of a frame recorded in the slot reads for shared buffer `index`: the slot's copy of a
        // kept buffer, the device's buffer otherwise.
        const std::shared_ptr<GPUBuffer>& GetBuffer(int slot, size_t index) const;
        // Bytes copied into slot copies so far, for tests and statistics.
        uint64_t CountCopiedBytes() const { return copiedbytes; }

    private:
        struct Slot
        {
            std::array<std::shared_ptr<GPUBuffer>, KeptBuffers.size()> copies;
            // Per kept buffer the ranges written since the slot was last refreshed.
            std::array<std::vector<VkBufferCopy>, KeptBuffers.size()> owed;
            VkDescriptorSet set = VK_NULL_HANDLE;
            // The timeline value the last submitted frame of the slot signals (0: none yet).
            uint64_t submitted = 0;
        };

        std::shared_ptr<GPUBuffer> MakeCopy(const GPUBuffer& source) const;
        // Hands the ranges written since the last refresh of any slot to every slot.
        void CollectWrites();
        void WaitForSlot(const Slot& slot) const;
        // Grows the copy to the source's size (then owing all of it) and copies the owed ranges; true when grown.
        bool RefreshCopy(std::shared_ptr<GPUBuffer>& copy, std::vector<VkBufferCopy>& owed, const GPUBuffer& source);

        std::shared_ptr<GPUDevice> device;
        std::vector<Slot> slots;
        VkSemaphore timeline = VK_NULL_HANDLE;
        uint64_t signalled = 0;
        int current = -1;
        uint64_t copiedbytes = 0;
    };
}
