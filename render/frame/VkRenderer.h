#pragma once

#include <vulkan/vulkan.h>

namespace Vornek::Render
{
    // What a render hook is handed while a frame is recorded: the device, the instance and the command buffer being
    // recorded, in this order.
    struct VkRenderer
    {
        VkDevice device = VK_NULL_HANDLE;
        VkInstance instance = VK_NULL_HANDLE;
        VkCommandBuffer commandbuffer = VK_NULL_HANDLE;
    };
}
