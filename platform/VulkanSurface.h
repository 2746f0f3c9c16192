#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace Vornek::Platform
{
    // A presentation surface for a native window (an SDL window: through SDL when it was made with Vulkan
    // support, else over its X11 window), or, for a null window, a headless surface (VK_EXT_headless_surface)
    // that takes no window system at all. Null when the instance or the window system refuses.
    VkSurfaceKHR CreateVulkanSurface(VkInstance instance, void* window);
    // What CreateVulkanSurface takes for the native window with this handle (Window::GetHandle), or null when no
    // live window has it. Main thread.
    void* SurfaceWindowOf(uint64_t handle);
}
