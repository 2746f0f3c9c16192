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

        std::shared_ptr<GPUDevice> device;
        VkCommandPool pool = VK_NULL_HANDLE;
        uint32_t queuefamily = 0;
    };
}
