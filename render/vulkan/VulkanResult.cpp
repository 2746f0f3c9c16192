/*
 * Turns Vulkan result codes into runtime errors.
 */
#include "render/vulkan/VulkanResult.h"

#include "core/Print.h"
#include "core/WString.h"

#include <string>

namespace Vornek::Render
{
    void CheckVkResult(VkResult result)
    {
        // Positive status codes raise too, such as VK_INCOMPLETE (5).
        if (result != VK_SUCCESS)
            RuntimeError(WString("Vulkan error :" + std::to_string(int(result))));
    }
}
