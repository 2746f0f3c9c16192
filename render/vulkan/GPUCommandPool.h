#pragma once

#include "core/Object.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>

namespace Vornek::Render
{
    class GPUDevice;

    // A command pool of one queue family whose buffers may be reset one by one.
    class GPUCommandPool : public Object
    {
    public:
        GPUCommandPool(std::shared_ptr<GPUDevice> device, uint32_t queuefamily);
        ~GPUCommandPool() override;
        GPUCommandPool(const GPUCommandPool&) = delete;
        GPUCommandPool& operator=(const GPUCommandPool&) = delete;

        // Destroys the pool, and with it every command buffer made from it (the device's teardown).
        static void ReleaseVulkanObjects(GPUCommandPool& pool);

        std::shared_ptr<GPUDevice> device;
        VkCommandPool pool = VK_NULL_HANDLE;
        uint32_t queuefamily = 0;
    };
}
