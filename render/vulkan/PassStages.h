#pragma once

#include "render/vulkan/VulkanResult.h"

#include <vulkan/vulkan.h>

namespace Vornek::Render
{
    // The stages and accesses of a pass's attachments, for the barriers that come before and after it.
    inline constexpr VkPipelineStageFlags2 ColorOutput = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    inline constexpr VkAccessFlags2 ColorReadWrite =
        VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    inline constexpr VkPipelineStageFlags2 DepthTests =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
    inline constexpr VkAccessFlags2 DepthReadWrite =
        VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;

    // One attachment of a pass, kept at its end: cleared to `clear`, loaded, or left undefined as `load` says.
    inline VkRenderingAttachmentInfo PassAttachment(VkImageView view, VkImageLayout layout, VkAttachmentLoadOp load,
                                                    VkClearValue clear = {})
    {
        auto info = VkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        info.imageView = view;
        info.imageLayout = layout;
        info.loadOp = load;
        info.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        info.clearValue = clear;
        return info;
    }

    // Begins rendering one layer of the area into the colour attachments and the depth one (none when null).
    inline void BeginPass(VkCommandBuffer handle, const VkRect2D& area, uint32_t colorcount,
                          const VkRenderingAttachmentInfo* colors, const VkRenderingAttachmentInfo* depth)
    {
        auto info = VkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
        info.renderArea = area;
        info.layerCount = 1;
        info.colorAttachmentCount = colorcount;
        info.pColorAttachments = colorcount > 0 ? colors : nullptr;
        info.pDepthAttachment = depth;
        vkCmdBeginRendering(handle, &info);
    }
}
