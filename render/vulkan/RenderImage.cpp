/*
 * Records the barrier that makes a transfer's writes to one level and layer readable in fragment
 * shaders, with the old layout taken from the one the object keeps.
 */
#include "render/vulkan/RenderImage.h"

#include "core/Print.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/VulkanResult.h"

namespace Vornek::Render
{
    RenderImage::RenderImage(VkImage image, VkImageLayout layout, VkImageAspectFlags aspect)
        : image(image), layout(layout), aspect(aspect)
    {
    }

    void RenderImage::TransitionLayout(GPUCommandBuffer& commands, int level, int layer)
    {
        if (layout != VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL)
            RuntimeError("Unsupported layout transition.");
        auto barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        barrier.oldLayout = layout;
        barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        // Ignored family indices mean that the image stays with its queue family.
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {aspect, uint32_t(level), 1, uint32_t(layer), 1};
        // The stages pair with the access masks above: fragment shading waits for the transfer,
        // while other stages, such as vertex or compute, are not held back by this barrier.
        vkCmdPipelineBarrier(commands.GetHandle(), VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                             0, 0, nullptr, 0, nullptr, 1, &barrier);
        layout = VK_IMAGE_LAYOUT_GENERAL;
    }
}
