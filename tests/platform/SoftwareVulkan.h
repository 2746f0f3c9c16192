#pragma once

// Vulkan on Mesa's software driver (lavapipe) for the canary tests. Failures throw std::runtime_error naming the
// call, so a broken driver fails the test with the reason instead of skipping it.

#include <vulkan/vulkan.h>

#include <vector>

namespace Vornek::Tests
{
    void checkVk(VkResult result, const char* call);

    // A zeroed Vulkan structure with its type (and chained structure) filled in.
    template <typename Struct> Struct vkStruct(VkStructureType type, void* next = nullptr)
    {
        Struct value{};
        value.sType = type;
        value.pNext = next;
        return value;
    }

    // A Vulkan 1.3 instance with the given instance extensions.
    VkInstance createVulkan13Instance(const std::vector<const char*>& extensions);

    // The software driver's device: lavapipe reports itself as a CPU device.
    VkPhysicalDevice findSoftwareDevice(VkInstance instance);
}
