#pragma once

#include "core/Object.h"
#include "render/vulkan/GPUMemoryAllocator.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek
{
    class Buffer;
}

namespace Vornek::Render
{
    class GPUDevice;

    // A Vulkan buffer with memory from the device's allocator and, optionally, a host mirror: the render thread
    // writes the mirror, and the ranges written since the last upload are copied to the GPU with the next frame.
    class GPUBuffer : public Object
    {
    public:
        GPUBuffer(std::shared_ptr<GPUDevice> device, bool mirror);
        ~GPUBuffer() override;
        GPUBuffer(const GPUBuffer&) = delete;
        GPUBuffer& operator=(const GPUBuffer&) = delete;

        // Raises the size writes may reach (and the mirror's) without touching the Vulkan buffer; the uploader
        // compares GetSize with GetAllocatedSize and reallocates.
        virtual void Reserve(uint64_t newsize);
        virtual uint64_t GetSize() const { return size; }
        // Makes a new Vulkan buffer of that size (the old one, if any, is destroyed). False when Vulkan refuses;
        // the size is then recorded but the buffer that exists keeps its old size.
        virtual bool Allocate(uint64_t bytes, VkBufferUsageFlags usage, int memoryusage);
        // Copies into the mirror and marks the range dirty. Zero bytes do nothing.
        virtual void Write(const void* source, uint64_t offset, uint64_t bytes);
        // Marks a range of the mirror dirty that the caller wrote directly.
        virtual void MarkDirty(uint64_t offset, uint64_t bytes);

        uint64_t GetAllocatedSize() const { return allocatedsize; }
        VkBuffer GetHandle() const { return buffer; }
        const std::shared_ptr<Buffer>& GetMirror() const { return data; }
        // The buffer's memory as the host sees it (host-visible memory only), else null.
        void* GetMappedData() const { return allocation.mapped; }
        // Makes host writes of the range visible to the device.
        void FlushMapped(uint64_t offset, uint64_t bytes);
        void InvalidateMapped(uint64_t offset, uint64_t bytes);
        // Destroys the Vulkan buffer and gives its memory back (the device's teardown); the mirror stays.
        static void ReleaseVulkanObjects(GPUBuffer& buffer);

        uint64_t allocatedsize = 0;
        uint64_t size = 0;
        std::shared_ptr<GPUDevice> device;
        GPUAllocation allocation;
        VkBuffer buffer = VK_NULL_HANDLE;
        std::shared_ptr<Buffer> data;
        // Ranges written since the last upload; a range touching the last one marked is merged into it.
        std::vector<VkBufferCopy> dirtyregions;
        VkBufferUsageFlags usage = 0;
        int memoryusage = 0;
        VkBufferCreateInfo createinfo{};
        // The last pipeline stage and access that touched the buffer, for the next barrier.
        VkPipelineStageFlags2 laststage = 0;
        VkAccessFlags2 lastaccess = 0;

    private:
        bool enrolled = false;

        void CheckRange(uint64_t offset, uint64_t bytes) const;
        void MarkRegion(uint64_t offset, uint64_t bytes);
        void Destroy();
    };
}
