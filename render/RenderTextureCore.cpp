/*
 * Ends a texture's GPU side: the slot returns to its id pool even if the objects belong to someone
 * else, and owned views are destroyed before their image.
 */
#include "render/RenderTextureCore.h"

#include "core/IDSystem.h"
#include "render/GPUDevice.h"

namespace Vornek::Render
{
    RenderTextureCore::~RenderTextureCore()
    {
        if (idpool && slot >= 0)
            idpool->Release(slot);
        // Without ownership, the views and the image are left to their owner.
        if (!device || !ownsobjects)
            return;
        for (VkImageView subview : subresourceviews)
            if (subview)
                vkDestroyImageView(device->device, subview, nullptr);
        if (arrayview)
            vkDestroyImageView(device->device, arrayview, nullptr);
        if (view)
            vkDestroyImageView(device->device, view, nullptr);
        device->allocator->DestroyImage(image, allocation);
    }
}
