/*
 * Tears down a render texture's core: the destructor gives back the bindless slot, then calls the
 * static release, which resets each handle it destroys, so a second call finds nothing left to
 * destroy.
 */
#include "render/vulkan/RenderTextureCore.h"

#include "core/IDSystem.h"
#include "render/vulkan/GPUDevice.h"

namespace Vornek::Render
{
    RenderTextureCore::~RenderTextureCore()
    {
        // A negative slot means none was taken.
        if (idpool && slot >= 0)
            idpool->Release(slot);
        ReleaseVulkanObjects(*this);
    }

    void RenderTextureCore::ReleaseVulkanObjects(RenderTextureCore& core)
    {
        if (!core.device || !core.ownsobjects)
            return;
        for (VkImageView subview : core.subresourceviews)
            if (subview)
                vkDestroyImageView(core.device->device, subview, nullptr);
        core.subresourceviews.clear();
        for (VkImageView* view : {&core.arrayview, &core.view})
        {
            if (*view)
                vkDestroyImageView(core.device->device, *view, nullptr);
            *view = VK_NULL_HANDLE;
        }
        // The image goes last, after the views that were created from it.
        if (core.image || core.allocation)
            core.device->allocator->DestroyImage(core.image, core.allocation);
        core.image = VK_NULL_HANDLE;
        core.allocation = GPUAllocation{};
    }
}
