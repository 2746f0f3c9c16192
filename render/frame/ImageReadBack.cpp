/*
 * Copies one level of a colour image into a buffer the CPU can map, in two steps with the GPU's
 * work between them. Record sizes and allocates the buffer and puts the copy between two barriers;
 * Read later turns the mapped bytes into a pixmap, using the size and format that Record stored.
 */
#include "render/frame/ImageReadBack.h"

#include "core/Print.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUMemoryAllocator.h"

#include <cstring>

namespace Vornek::Render
{
    std::shared_ptr<ImageReadBack> ImageReadBack::Record(GPUCommandBuffer& commands,
                                                         const std::shared_ptr<GPUDevice>& device, VkImage image,
                                                         TextureFormat format, int width, int height, int level)
    {
        if (GetFormatBytes(format) == 0 || IsBlockFormat(format) || width < 1 || height < 1)
            return nullptr;
        auto readback = std::make_shared<ImageReadBack>();
        readback->format = format;
        readback->width = width;
        readback->height = height;
        readback->bytes = GetTextureDataSize(uint64_t(width), uint64_t(height), 1, format);
        readback->buffer = std::make_shared<GPUBuffer>(device, false);
        if (!readback->buffer->Allocate(readback->bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, GPU_MEMORY_GPU_TO_CPU))
            RuntimeError("Failed to allocate a read-back buffer.");
        commands.AddResource(readback->buffer);
        // The buffer has to be ready for the copy's write before the copy runs. The second
        // barrier, after the copy, makes that write available to host reads; without it the CPU
        // could see old bytes even after the fence.
        commands.BufferBarrier(*readback->buffer, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(level), 0, 1};
        region.imageExtent = {uint32_t(width), uint32_t(height), 1};
        vkCmdCopyImageToBuffer(commands.GetHandle(), image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                               readback->buffer->GetHandle(), 1, &region);
        commands.BufferBarrier(*readback->buffer, VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT);
        return readback;
    }

    std::shared_ptr<Pixmap> ImageReadBack::Read() const
    {
        // Mapped memory may be non-coherent, so the CPU's cached view is dropped before memcpy
        // reads it.
        buffer->InvalidateMapped(0, bytes);
        auto pixels = CreateBuffer(bytes);
        std::memcpy(pixels->Data(), buffer->GetMappedData(), bytes);
        return CreatePixmap(width, height, format, pixels);
    }
}
