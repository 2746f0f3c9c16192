/*
 * Divides large Vulkan memory blocks into pieces for buffers and images, with one list of blocks
 * for each memory type. Allocate chooses a type, carves a piece from a block's free ranges and
 * records the block's index in the GPUAllocation; Free uses that index to give the piece back and
 * merge it with its neighbours. Indices must therefore stay valid, so an emptied slot is kept and
 * reused rather than erased. Host-visible blocks stay mapped for life, and Flush and Invalidate
 * cover the types that are not coherent. The lists change without a lock, so calls must not
 * overlap.
 */
#include "render/vulkan/GPUMemoryAllocator.h"

#include "core/Print.h"
#include "render/vulkan/VulkanResult.h"

#include <algorithm>

namespace Vornek::Render
{
    namespace
    {
        // Rounds up by division, so the alignment need not be a power of two: 1000 aligned to 256
        // gives 1255 / 256 = 4, then 1024. Alignments of 0 and 1 return the value unchanged, which
        // also avoids dividing by zero.
        VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment)
        {
            return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
        }

        // A type lacking a required flag is refused; the preferred flags only rank the types that
        // remain.
        struct MemoryFlags
        {
            VkMemoryPropertyFlags required = 0;
            VkMemoryPropertyFlags preferred = 0;
        };

        // CPU_ONLY insists on coherent memory, so its writes need no flush. The two mixed usages
        // ask only for host-visible memory and may land in a non-coherent type, so their users
        // must call Flush or Invalidate. GPU_ONLY requires nothing and still finds memory when no
        // allowed type is device-local.
        MemoryFlags FlagsFor(GPUMemoryUsage usage)
        {
            switch (usage)
            {
            case GPU_MEMORY_GPU_ONLY:
                return {0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT};
            case GPU_MEMORY_CPU_ONLY:
                return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0};
            case GPU_MEMORY_CPU_TO_GPU:
                return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT};
            case GPU_MEMORY_GPU_TO_CPU:
                return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, VK_MEMORY_PROPERTY_HOST_CACHED_BIT};
            default:
                return {};
            }
        }
    }

    GPUMemoryAllocator::GPUMemoryAllocator(VkPhysicalDevice physicaldevice, VkDevice device, VkDeviceSize blocksize)
        : device(device), blocksize(blocksize)
    {
        vkGetPhysicalDeviceMemoryProperties(physicaldevice, &properties);
        VkPhysicalDeviceProperties deviceproperties;
        vkGetPhysicalDeviceProperties(physicaldevice, &deviceproperties);
        // Both limits are held at 1 or more, because MappedRange divides by the atom size.
        granularity = std::max<VkDeviceSize>(1, deviceproperties.limits.bufferImageGranularity);
        atomsize = std::max<VkDeviceSize>(1, deviceproperties.limits.nonCoherentAtomSize);
        blocks.resize(properties.memoryTypeCount);
    }

    // Frees the blocks whether or not pieces are still in use, so buffers and images have to be
    // destroyed earlier. Freeing also ends the mapping; slots already emptied by Free are skipped.
    GPUMemoryAllocator::~GPUMemoryAllocator()
    {
        for (auto& typeblocks : blocks)
            for (Block& block : typeblocks)
                if (block.memory)
                    vkFreeMemory(device, block.memory, nullptr);
    }

    // Returns the first allowed type with all required and preferred flags, otherwise the first
    // with the required ones, or -1. For CPU_TO_GPU, if type 1 is host-visible and type 3 is also
    // device-local, 1 becomes the fallback but 3 is returned.
    int GPUMemoryAllocator::ChooseMemoryType(uint32_t typebits, GPUMemoryUsage usage) const
    {
        const MemoryFlags flags = FlagsFor(usage);
        int fallback = -1;
        for (uint32_t type = 0; type < properties.memoryTypeCount; ++type)
        {
            if (!(typebits & (1u << type)))
                continue;
            const VkMemoryPropertyFlags have = properties.memoryTypes[type].propertyFlags;
            if ((have & flags.required) != flags.required)
                continue;
            if ((have & flags.preferred) == flags.preferred)
                return int(type);
            if (fallback < 0)
                fallback = int(type);
        }
        return fallback;
    }

    bool GPUMemoryAllocator::IsCoherent(uint32_t type) const
    {
        return (properties.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    }

    // Allocates one block and reports its slot through index. On failure neither the list nor
    // index has changed.
    VkResult GPUMemoryAllocator::NewBlock(uint32_t type, VkDeviceSize size, bool dedicated, int& index)
    {
        auto info = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        info.allocationSize = size;
        info.memoryTypeIndex = type;
        Block block;
        block.size = size;
        block.dedicated = dedicated;
        if (VkResult result = vkAllocateMemory(device, &info, nullptr, &block.memory); result != VK_SUCCESS)
            return result;
        if (properties.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)
        {
            // Vulkan does not allow a memory object to be mapped twice at once, so the whole block
            // is mapped here and its pieces share that one address.
            if (VkResult result = vkMapMemory(device, block.memory, 0, VK_WHOLE_SIZE, 0, &block.mapped);
                result != VK_SUCCESS)
            {
                vkFreeMemory(device, block.memory, nullptr);
                return result;
            }
        }
        block.freeranges[0] = size;
        auto& typeblocks = blocks[type];
        // Taking over an emptied slot keeps the list from growing, while the indices held by live
        // allocations stay right. Adding at the end may move the blocks, so references to a Block
        // do not survive this call.
        const auto unused = std::find_if(typeblocks.begin(), typeblocks.end(),
                                         [](const Block& candidate) { return candidate.memory == VK_NULL_HANDLE; });
        if (unused != typeblocks.end())
        {
            *unused = std::move(block);
            index = int(unused - typeblocks.begin());
        }
        else
        {
            typeblocks.push_back(std::move(block));
            index = int(typeblocks.size() - 1);
        }
        return VK_SUCCESS;
    }

    // Takes the first free range that fits, lowest offset first, and keeps what is left on either
    // side. From a range at 100 of length 1000, 512 bytes aligned to 256 go to 256, leaving 156
    // bytes at 100 and 332 at 768. When nothing fits, offset is untouched.
    bool GPUMemoryAllocator::CarveFrom(Block& block, VkDeviceSize size, VkDeviceSize alignment, VkDeviceSize& offset)
    {
        for (auto range = block.freeranges.begin(); range != block.freeranges.end(); ++range)
        {
            const VkDeviceSize start = range->first;
            const VkDeviceSize end = start + range->second;
            const VkDeviceSize aligned = AlignUp(start, alignment);
            if (aligned + size > end)
                continue;
            // Erasing ends the iterator, so start and end were copied beforehand and the loop is
            // left without advancing it.
            block.freeranges.erase(range);
            if (aligned > start)
                block.freeranges[start] = aligned - start;
            if (aligned + size < end)
                block.freeranges[aligned + size] = end - (aligned + size);
            offset = aligned;
            return true;
        }
        return false;
    }

    // Puts a piece back and joins it to free neighbours, so no two free ranges ever touch. With 0
    // to 256 and 768 to 1024 free, returning 256 to 768 first absorbs the later range, then
    // extends the earlier one to a single range of 1024 bytes.
    void GPUMemoryAllocator::ReturnRange(Block& block, VkDeviceSize offset, VkDeviceSize size)
    {
        auto next = block.freeranges.lower_bound(offset);
        // An overlap with a free range means the piece was returned twice or with the wrong
        // bounds.
        Assert(next == block.freeranges.end() || next->first >= offset + size);
        if (next != block.freeranges.end() && next->first == offset + size)
        {
            size += next->second;
            // Erase gives the following range, so stepping back from it still finds the one before
            // the returned piece.
            next = block.freeranges.erase(next);
        }
        if (next != block.freeranges.begin())
        {
            auto previous = std::prev(next);
            Assert(previous->first + previous->second <= offset);
            if (previous->first + previous->second == offset)
            {
                previous->second += size;
                return;
            }
        }
        block.freeranges[offset] = size;
    }

    // Fills the allocation only on success; on an error it is left as it came in.
    VkResult GPUMemoryAllocator::Allocate(const VkMemoryRequirements& requirements, GPUMemoryUsage usage,
                                          GPUAllocation& allocation)
    {
        const int type = ChooseMemoryType(requirements.memoryTypeBits, usage);
        if (type < 0)
            return VK_ERROR_FEATURE_NOT_PRESENT;
        // Pieces start and end on the buffer-image granularity, so a buffer and an image never share a page.
        const VkDeviceSize alignment = std::max(requirements.alignment, granularity);
        // A request for zero bytes still takes one unit, so each piece has a range of its own.
        // With a granularity of 1024, 1500 bytes take up 2048.
        const VkDeviceSize size = AlignUp(std::max<VkDeviceSize>(requirements.size, 1), granularity);
        auto& typeblocks = blocks[type];

        int index = -1;
        VkDeviceSize offset = 0;
        // Pieces over half a block get a block of exactly their size, since a shared one would
        // have little room left beside them. A request of exactly half still shares.
        if (size > blocksize / 2)
        {
            if (VkResult result = NewBlock(uint32_t(type), size, true, index); result != VK_SUCCESS)
                return result;
            // A new block starts at offset 0, which suits any alignment, so 1 is enough and the
            // carve takes the whole range.
            CarveFrom(typeblocks[index], size, 1, offset);
        }
        else
        {
            for (size_t candidate = 0; candidate < typeblocks.size() && index < 0; ++candidate)
            {
                Block& block = typeblocks[candidate];
                if (block.memory && !block.dedicated && CarveFrom(block, size, alignment, offset))
                    index = int(candidate);
            }
            if (index < 0)
            {
                if (VkResult result = NewBlock(uint32_t(type), blocksize, false, index); result != VK_SUCCESS)
                    return result;
                // This cannot fail: the piece is at most half of an empty block and starts at its
                // beginning.
                CarveFrom(typeblocks[index], size, alignment, offset);
            }
        }

        // The reference is taken only now, because NewBlock may have moved the list's elements.
        Block& block = typeblocks[index];
        block.allocations += 1;
        block.usedbytes += size;
        allocation.memory = block.memory;
        allocation.offset = offset;
        allocation.size = size;
        allocation.memorytype = uint32_t(type);
        allocation.block = index;
        allocation.mapped = block.mapped ? static_cast<char*>(block.mapped) + offset : nullptr;
        return VK_SUCCESS;
    }

    // Returns the piece and clears the caller's allocation. A shared block stays allocated when it
    // becomes empty, ready for the next request; only a dedicated block goes back to Vulkan.
    void GPUMemoryAllocator::Free(GPUAllocation& allocation)
    {
        if (!allocation)
            return;
        Block& block = blocks[allocation.memorytype][size_t(allocation.block)];
        Assert(block.memory == allocation.memory && block.allocations > 0);
        ReturnRange(block, allocation.offset, allocation.size);
        block.allocations -= 1;
        block.usedbytes -= allocation.size;
        if (block.dedicated && block.allocations == 0)
        {
            vkFreeMemory(device, block.memory, nullptr);
            // The slot stays in the list with no memory, so other indices hold and NewBlock can
            // fill it again.
            block = Block();
        }
        allocation = GPUAllocation();
    }

    // Creates the buffer, finds it memory and binds the two, undoing everything if a later step
    // fails. The allocation must be empty on entry: if Allocate fails it is unchanged, and the
    // clean-up would free whatever it held.
    VkResult GPUMemoryAllocator::CreateBuffer(const VkBufferCreateInfo& info, GPUMemoryUsage usage, VkBuffer& buffer,
                                              GPUAllocation& allocation)
    {
        if (VkResult result = vkCreateBuffer(device, &info, nullptr, &buffer); result != VK_SUCCESS)
            return result;
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(device, buffer, &requirements);
        VkResult result = Allocate(requirements, usage, allocation);
        if (result == VK_SUCCESS)
            result = vkBindBufferMemory(device, buffer, allocation.memory, allocation.offset);
        if (result != VK_SUCCESS)
            DestroyBuffer(buffer, allocation);
        return result;
    }

    // The buffer goes before its memory, so the range is not handed out again while a buffer is
    // still bound to it. The GPU must have finished with it.
    void GPUMemoryAllocator::DestroyBuffer(VkBuffer& buffer, GPUAllocation& allocation)
    {
        if (buffer)
            vkDestroyBuffer(device, buffer, nullptr);
        buffer = VK_NULL_HANDLE;
        Free(allocation);
    }

    // Follows the same steps and the same rule of an empty allocation as CreateBuffer. Images come
    // from the same blocks as buffers, which is why Allocate rounds to the granularity.
    VkResult GPUMemoryAllocator::CreateImage(const VkImageCreateInfo& info, GPUMemoryUsage usage, VkImage& image,
                                             GPUAllocation& allocation)
    {
        if (VkResult result = vkCreateImage(device, &info, nullptr, &image); result != VK_SUCCESS)
            return result;
        VkMemoryRequirements requirements;
        vkGetImageMemoryRequirements(device, image, &requirements);
        VkResult result = Allocate(requirements, usage, allocation);
        if (result == VK_SUCCESS)
            result = vkBindImageMemory(device, image, allocation.memory, allocation.offset);
        if (result != VK_SUCCESS)
            DestroyImage(image, allocation);
        return result;
    }

    void GPUMemoryAllocator::DestroyImage(VkImage& image, GPUAllocation& allocation)
    {
        if (image)
            vkDestroyImage(device, image, nullptr);
        image = VK_NULL_HANDLE;
        Free(allocation);
    }

    // Translates a range within the allocation to one within the block, widened to whole atoms as
    // Vulkan demands. With an atom of 64, an allocation at 1024 and a range of 50 bytes at 100,
    // 1124 to 1174 becomes 1088 to 1216.
    VkMappedMemoryRange GPUMemoryAllocator::MappedRange(const GPUAllocation& allocation, VkDeviceSize offset,
                                                        VkDeviceSize size) const
    {
        // Here the whole size means the rest of this piece, not of the block; an offset beyond the
        // end leaves zero bytes.
        if (size == VK_WHOLE_SIZE)
            size = allocation.size - std::min(offset, allocation.size);
        const Block& block = blocks[allocation.memorytype][size_t(allocation.block)];
        const VkDeviceSize start = (allocation.offset + offset) / atomsize * atomsize;
        VkDeviceSize end = AlignUp(allocation.offset + offset + size, atomsize);
        auto range = VkStruct<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
        range.memory = allocation.memory;
        range.offset = start;
        // Rounding up may pass the end of a block whose size is not a multiple of the atom, and
        // Vulkan accepts the rest of the memory in that case.
        range.size = end >= block.size ? VK_WHOLE_SIZE : end - start;
        return range;
    }

    // Call it after the CPU has written and before the GPU reads. Memory that is coherent or not
    // mapped needs nothing and counts as success.
    VkResult GPUMemoryAllocator::Flush(const GPUAllocation& allocation, VkDeviceSize offset, VkDeviceSize size)
    {
        if (!allocation.mapped || IsCoherent(allocation.memorytype))
            return VK_SUCCESS;
        const VkMappedMemoryRange range = MappedRange(allocation, offset, size);
        return vkFlushMappedMemoryRanges(device, 1, &range);
    }

    // The opposite direction: call it once the GPU has finished writing and before the CPU reads,
    // as ReadTexture does through its buffer.
    VkResult GPUMemoryAllocator::Invalidate(const GPUAllocation& allocation, VkDeviceSize offset, VkDeviceSize size)
    {
        if (!allocation.mapped || IsCoherent(allocation.memorytype))
            return VK_SUCCESS;
        const VkMappedMemoryRange range = MappedRange(allocation, offset, size);
        return vkInvalidateMappedMemoryRanges(device, 1, &range);
    }

    // Adds up the live blocks, passing over emptied slots. Used bytes count the rounded piece
    // sizes, so the difference from the block bytes is the room still free.
    GPUMemoryStatistics GPUMemoryAllocator::GetStatistics() const
    {
        GPUMemoryStatistics statistics;
        for (const auto& typeblocks : blocks)
            for (const Block& block : typeblocks)
            {
                if (!block.memory)
                    continue;
                statistics.blocks += 1;
                statistics.blockbytes += block.size;
                statistics.allocations += block.allocations;
                statistics.usedbytes += block.usedbytes;
            }
        return statistics;
    }
}
