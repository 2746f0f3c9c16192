#include "platform/VulkanSurface.h"

#include <SDL2/SDL_vulkan.h>

namespace Vornek::Platform
{
    namespace
    {
        VkSurfaceKHR CreateHeadlessSurface(VkInstance instance)
        {
            auto create = reinterpret_cast<PFN_vkCreateHeadlessSurfaceEXT>(
                vkGetInstanceProcAddr(instance, "vkCreateHeadlessSurfaceEXT"));
            if (!create)
                return VK_NULL_HANDLE;
            VkHeadlessSurfaceCreateInfoEXT info{};
            info.sType = VK_STRUCTURE_TYPE_HEADLESS_SURFACE_CREATE_INFO_EXT;
            VkSurfaceKHR surface = VK_NULL_HANDLE;
            return create(instance, &info, nullptr, &surface) == VK_SUCCESS ? surface : VK_NULL_HANDLE;
        }
    }

    VkSurfaceKHR CreateVulkanSurface(VkInstance instance, void* window)
    {
        if (!window)
            return CreateHeadlessSurface(instance);
        VkSurfaceKHR surface = VK_NULL_HANDLE;
        if (!SDL_Vulkan_CreateSurface(static_cast<SDL_Window*>(window), instance, &surface))
            return VK_NULL_HANDLE;
        return surface;
    }
}
