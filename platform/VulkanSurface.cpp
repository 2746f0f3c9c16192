/*
 * Makes a VkSurfaceKHR by one of three routes, chosen in CreateVulkanSurface: a headless surface
 * for a null window, SDL's own call for a window with the Vulkan flag, and an Xlib surface for
 * other windows. Each route turns its failure into VK_NULL_HANDLE, so a caller has one value to
 * test.
 */
#include "platform/VulkanSurface.h"

#include <SDL2/SDL_syswm.h>
#include <SDL2/SDL_vulkan.h>
#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

namespace Vornek::Platform
{
    namespace
    {
        VkSurfaceKHR CreateHeadlessSurface(VkInstance instance)
        {
            // The entry point belongs to an instance extension; the lookup gives null when the
            // instance was created without it.
            auto create = reinterpret_cast<PFN_vkCreateHeadlessSurfaceEXT>(
                vkGetInstanceProcAddr(instance, "vkCreateHeadlessSurfaceEXT"));
            if (!create)
                return VK_NULL_HANDLE;
            VkHeadlessSurfaceCreateInfoEXT info{};
            info.sType = VK_STRUCTURE_TYPE_HEADLESS_SURFACE_CREATE_INFO_EXT;
            VkSurfaceKHR surface = VK_NULL_HANDLE;
            return create(instance, &info, nullptr, &surface) == VK_SUCCESS ? surface : VK_NULL_HANDLE;
        }

        // The engine's windows are made for painting, not with SDL's Vulkan flag: their X11 window takes the
        // surface directly.
        VkSurfaceKHR CreateX11Surface(VkInstance instance, SDL_Window* window)
        {
            SDL_SysWMinfo info;
            // SDL reads this version to learn which layout of the struct the caller was built
            // with, so it must be set before the query.
            SDL_VERSION(&info.version);
            // The x11 members of the info union hold meaningful values only under the X11
            // subsystem, so the test comes before they are read.
            if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
                return VK_NULL_HANDLE;
            auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
                vkGetInstanceProcAddr(instance, "vkCreateXlibSurfaceKHR"));
            if (!create)
                return VK_NULL_HANDLE;
            VkXlibSurfaceCreateInfoKHR createinfo{};
            createinfo.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
            createinfo.dpy = info.info.x11.display;
            createinfo.window = info.info.x11.window;
            VkSurfaceKHR surface = VK_NULL_HANDLE;
            return create(instance, &createinfo, nullptr, &surface) == VK_SUCCESS ? surface : VK_NULL_HANDLE;
        }
    }

    VkSurfaceKHR CreateVulkanSurface(VkInstance instance, void* window)
    {
        if (!window)
            return CreateHeadlessSurface(instance);
        auto* sdlwindow = static_cast<SDL_Window*>(window);
        if (!(SDL_GetWindowFlags(sdlwindow) & SDL_WINDOW_VULKAN))
            return CreateX11Surface(instance, sdlwindow);
        VkSurfaceKHR surface = VK_NULL_HANDLE;
        if (!SDL_Vulkan_CreateSurface(sdlwindow, instance, &surface))
            return VK_NULL_HANDLE;
        return surface;
    }
}
