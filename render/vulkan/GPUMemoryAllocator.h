#pragma once

#include "core/Object.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    // Where a resource's memory should live, numbered as the renderer has always numbered them.
    enum GPUMemoryUsage : int
    {
        GPU_MEMORY_UNKNOWN = 0,
        GPU_MEMORY_GPU_ONLY = 1,   // device-local
        GPU_MEMORY_CPU_ONLY = 2,   // host-visible and coherent: staging
        GPU_MEMORY_CPU_TO_GPU = 3, // host-visible, device-local preferred
        GPU_MEMORY_GPU_TO_CPU = 4, // host-visible, cached preferred: read-back
    };

    // One piece of device memory handed out by the allocator. `block` says which block of `memorytype` holds it.
    struct GPUAllocation
    {
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkDeviceSize offset = 0;
        VkDeviceSize size = 0;
        uint32_t memorytype = 0;
        int block = -1;
        // The block's persistent mapping at `offset`, or null for memory the CPU cannot see.
        void* mapped = nullptr;

        explicit operator bool() const { return memory != VK_NULL_HANDLE; }
    };

    struct GPUMemoryStatistics
    {
        uint64_t blocks = 0;      // vkAllocateMemory calls alive
        uint64_t blockbytes = 0;  // their total size
        uint64_t allocations = 0; // sub-allocations alive
        uint64_t usedbytes = 0;   // their total size, alignment padding excluded
    };

    // A thin sub-allocator: per memory type a list of large blocks, each cut into aligned pieces by first fit (free
    // neighbours merge). Requests larger than half a block get a block of their own, given back when freed. Blocks
    // of host-visible types stay mapped for their whole life. Render thread only.
    class GPUMemoryAllocator : public Object
    {
    public:
        GPUMemoryAllocator(VkPhysicalDevice physicaldevice, VkDevice device, VkDeviceSize blocksize = 64ull << 20);
        ~GPUMemoryAllocator() override;
        GPUMemoryAllocator(const GPUMemoryAllocator&) = delete;
        GPUMemoryAllocator& operator=(const GPUMemoryAllocator&) = delete;

        // The memory type for these requirements: the first in the mask with the usage's required flags, one with
        // the preferred flags too when there is one. -1 when none fits.
        int ChooseMemoryType(uint32_t typebits, GPUMemoryUsage usage) const;

        VkResult Allocate(const VkMemoryRequirements& requirements, GPUMemoryUsage usage, GPUAllocation& allocation);
        void Free(GPUAllocation& allocation);

        // Create the object, allocate its memory and bind it; on failure nothing is left behind.
        VkResult CreateBuffer(const VkBufferCreateInfo& info, GPUMemoryUsage usage, VkBuffer& buffer,
                              GPUAllocation& allocation);
        void DestroyBuffer(VkBuffer& buffer, GPUAllocation& allocation);
        VkResult CreateImage(const VkImageCreateInfo& info, GPUMemoryUsage usage, VkImage& image,
                             GPUAllocation& allocation);
        void DestroyImage(VkImage& image, GPUAllocation& allocation);

        // Makes host writes of the range visible to the device (a no-op on coherent memory); `size` VK_WHOLE_SIZE
        // means to the end of the allocation.
        VkResult Flush(const GPUAllocation& allocation, VkDeviceSize offset, VkDeviceSize size);
        // Makes device writes of the range visible to the host.
        VkResult Invalidate(const GPUAllocation& allocation, VkDeviceSize offset, VkDeviceSize size);

        GPUMemoryStatistics GetStatistics() const;
        VkDeviceSize GetBlockSize() const { return blocksize; }

    private:
        struct Block
        {
            VkDeviceMemory memory = VK_NULL_HANDLE;
            VkDeviceSize size = 0;
            void* mapped = nullptr;
            bool dedicated = false;
            std::map<VkDeviceSize, VkDeviceSize> freeranges; // offset -> size
            uint64_t allocations = 0;
            uint64_t usedbytes = 0;
        };

        VkResult NewBlock(uint32_t type, VkDeviceSize size, bool dedicated, int& index);
        bool CarveFrom(Block& block, VkDeviceSize size, VkDeviceSize alignment, VkDeviceSize& offset);
        void ReturnRange(Block& block, VkDeviceSize offset, VkDeviceSize size);
        VkMappedMemoryRange MappedRange(const GPUAllocation& allocation, VkDeviceSize offset, VkDeviceSize size) const;
        bool IsCoherent(uint32_t type) const;

        VkDevice device;
        VkDeviceSize blocksize;
        VkDeviceSize granularity = 1;
        VkDeviceSize atomsize = 1;
        VkPhysicalDeviceMemoryProperties properties{};
        std::vector<std::vector<Block>> blocks; // per memory type; freed dedicated slots stay as empty entries
    };
}
