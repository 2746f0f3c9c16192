#pragma once

#include <vulkan/vulkan.h>

namespace Vornek::Render
{
    class GPUCommandBuffer;

    // A Vulkan image the renderer does not own (the destructor only forgets it), with the layout it is in and the
    // aspect its barriers name (colour unless it was made for a depth or stencil image).
    class RenderImage
    {
    public:
        RenderImage(VkImage image, VkImageLayout layout, VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT);
        virtual ~RenderImage() = default;

        // Hands one level and layer, freshly written by a transfer, to fragment shaders: TRANSFER_DST_OPTIMAL to
        // GENERAL after the transfer's writes. From any other layout: "Unsupported layout transition." and
        // nothing recorded.
        virtual void TransitionLayout(GPUCommandBuffer& commands, int level, int layer);

        VkImage GetImage() const { return image; }
        VkImageLayout GetLayout() const { return layout; }

    private:
        VkImage image = VK_NULL_HANDLE;
        VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
        VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    };
}
