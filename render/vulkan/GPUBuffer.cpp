/*
 * Pairs a Vulkan buffer with an optional CPU mirror and tracks which mirror bytes have changed.
 * Write copies into the mirror and MarkDirty reports bytes changed in place; both check the range
 * and add to dirtyregions, which FrameSlotCopies drains for the buffers it keeps. Reserve raises
 * only size and the mirror, so size can exceed allocatedsize until Allocate makes a larger Vulkan
 * buffer.
 */
#include "render/vulkan/GPUBuffer.h"

#include "core/Print.h"
#include "io/Buffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/VulkanResult.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Vornek::Render
{
    GPUBuffer::GPUBuffer(std::shared_ptr<GPUDevice> device, bool mirror) : device(std::move(device))
    {
        if (mirror)
            data = CreateBuffer(0);
    }

    GPUBuffer::~GPUBuffer()
    {
        Destroy();
    }

    void GPUBuffer::Destroy()
    {
        if (buffer || allocation)
            device->allocator->DestroyBuffer(buffer, allocation);
        buffer = VK_NULL_HANDLE;
        allocation = GPUAllocation{};
    }

    void GPUBuffer::ReleaseVulkanObjects(GPUBuffer& buffer)
    {
        buffer.Destroy();
        // With a zero here any nonzero size counts as growth, while the mirror and size stay as
        // they were.
        buffer.allocatedsize = 0;
    }

    void GPUBuffer::Reserve(uint64_t newsize)
    {
        if (newsize <= size)
            return;
        size = newsize;
        if (data)
            data->Resize(newsize);
    }

    bool GPUBuffer::Allocate(uint64_t bytes, VkBufferUsageFlags usage, int memoryusage)
    {
        this->usage = usage;
        this->memoryusage = memoryusage;
        size = bytes;
        if (data)
            data->Resize(bytes);
        createinfo = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        createinfo.size = bytes;
        createinfo.usage = usage;
        createinfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        VkBuffer created = VK_NULL_HANDLE;
        GPUAllocation memory;
        // The new buffer is created before the old one is destroyed, so zero bytes or a failed
        // creation leaves the old Vulkan buffer and allocatedsize in place.
        if (bytes == 0 || device->allocator->CreateBuffer(createinfo, GPUMemoryUsage(memoryusage), created, memory) !=
                              VK_SUCCESS)
            return false;
        Destroy();
        buffer = created;
        allocation = memory;
        allocatedsize = bytes;
        // Allocate may run many times on one object, but it enrols only once.
        if (!std::exchange(enrolled, true))
            device->children.Enrol(GPUChildKind::Buffer, *this, &GPUBuffer::ReleaseVulkanObjects);
        laststage = 0;
        lastaccess = 0;
        return true;
    }

    void GPUBuffer::CheckRange(uint64_t offset, uint64_t bytes) const
    {
        Assert(data != nullptr);
        // The first test catches wrap-around: an offset 8 below 2^64 plus 16 bytes gives 8, which
        // would pass the size test alone.
        Assert(offset + bytes >= offset && offset + bytes <= size);
        Assert(offset + bytes <= data->GetSize());
    }

    void GPUBuffer::Write(const void* source, uint64_t offset, uint64_t bytes)
    {
        if (bytes == 0)
            return;
        CheckRange(offset, bytes);
        std::memcpy(data->Data() + offset, source, bytes);
        MarkRegion(offset, bytes);
    }

    void GPUBuffer::MarkDirty(uint64_t offset, uint64_t bytes)
    {
        if (bytes == 0)
            return;
        CheckRange(offset, bytes);
        MarkRegion(offset, bytes);
    }

    void GPUBuffer::MarkRegion(uint64_t offset, uint64_t bytes)
    {
        // A range that starts inside or right after the last one extends it: records written one after another
        // (nodes by id, meshes by range), or written again, stay one region.
        if (!dirtyregions.empty())
        {
            VkBufferCopy& last = dirtyregions.back();
            const uint64_t end = last.dstOffset + last.size;
            if (offset >= last.dstOffset && offset <= end)
            {
                // With a last region of 0 to 64, 16 bytes at 64 make it 80 long, and 16 bytes at 0
                // leave it at 64, so it never shrinks.
                last.size = std::max(end, offset + bytes) - last.dstOffset;
                return;
            }
        }
        // Only the last region is compared, so the list may hold overlapping or unordered ranges.
        dirtyregions.push_back({offset, offset, bytes});
    }

    void GPUBuffer::FlushMapped(uint64_t offset, uint64_t bytes)
    {
        device->allocator->Flush(allocation, offset, bytes);
    }

    void GPUBuffer::InvalidateMapped(uint64_t offset, uint64_t bytes)
    {
        device->allocator->Invalidate(allocation, offset, bytes);
    }
}
