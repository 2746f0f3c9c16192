#pragma once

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
}
