#pragma once

#include "core/Object.h"
#include "render/vulkan/GPUMemoryAllocator.h"

#include <vulkan/vulkan.h>

#include <memory>
#include <vector>

namespace Vornek::Core
{
    class IDSystem;
}

namespace Vornek::Render
{
    class GPUDevice;

    // The Vulkan objects of a render texture and its bindless slot. Destroying the core gives the slot (a whole run
    // for storage textures) back to its pool and, when it owns them, destroys the views and the image. The sampler
    // belongs to the device's sampler cache.
    class RenderTextureCore : public Object
    {
    public:
        RenderTextureCore() = default;
        ~RenderTextureCore() override;
        RenderTextureCore(const RenderTextureCore&) = delete;
        RenderTextureCore& operator=(const RenderTextureCore&) = delete;

        // Destroys the views and the image it owns and gives the image's memory back (also the device's
        // teardown); the slot stays taken until the core goes.
        static void ReleaseVulkanObjects(RenderTextureCore& core);

        std::shared_ptr<GPUDevice> device;
        // Cleared for images the core does not own (swap-chain images).
        bool ownsobjects = true;
        VkImage image = VK_NULL_HANDLE;
        GPUAllocation allocation;
        VkImageView view = VK_NULL_HANDLE;
        VkImageView arrayview = VK_NULL_HANDLE;
        VkSampler sampler = VK_NULL_HANDLE;
        std::vector<VkImageView> subresourceviews;
        std::shared_ptr<Core::IDSystem> idpool;
        int slot = -1;
    };
}
