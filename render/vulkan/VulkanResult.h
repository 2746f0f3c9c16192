#pragma once

#include <vulkan/vulkan.h>

namespace Vornek::Render
{
    // Raises "Vulkan error :" followed by the result's decimal value for anything but VK_SUCCESS.
    void CheckVkResult(VkResult result);

    // A zeroed Vulkan record with its type and chain filled in.
    template <typename Struct> Struct VkStruct(VkStructureType type, void* next = nullptr)
    {
        Struct value{};
        value.sType = type;
        value.pNext = next;
        return value;
    }
}
