/*
 * Sets up the Vulkan objects the canary tests start from and turns failed calls into exceptions.
 * The instance comes first, since the search for a CPU device enumerates the devices of that
 * instance. Both steps pass their results through checkVk, which adds the name of the call and a
 * readable form of the result code.
 */
#include "SoftwareVulkan.h"

#include <stdexcept>
#include <string>

namespace Vornek::Tests
{
    namespace
    {
        // Codes without a case keep their number, so VK_INCOMPLETE becomes "VkResult 5".
        std::string describe(VkResult result)
        {
            switch (result)
            {
            case VK_ERROR_OUT_OF_HOST_MEMORY:
                return "VK_ERROR_OUT_OF_HOST_MEMORY";
            case VK_ERROR_OUT_OF_DEVICE_MEMORY:
                return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
            case VK_ERROR_INITIALIZATION_FAILED:
                return "VK_ERROR_INITIALIZATION_FAILED";
            case VK_ERROR_DEVICE_LOST:
                return "VK_ERROR_DEVICE_LOST";
            case VK_ERROR_LAYER_NOT_PRESENT:
                return "VK_ERROR_LAYER_NOT_PRESENT";
            case VK_ERROR_EXTENSION_NOT_PRESENT:
                return "VK_ERROR_EXTENSION_NOT_PRESENT";
            case VK_ERROR_FEATURE_NOT_PRESENT:
                return "VK_ERROR_FEATURE_NOT_PRESENT";
            case VK_ERROR_INCOMPATIBLE_DRIVER:
                return "VK_ERROR_INCOMPATIBLE_DRIVER (no usable Vulkan driver)";
            default:
                return "VkResult " + std::to_string(result);
            }
        }
    }

    // Anything but VK_SUCCESS throws, including positive status codes such as VK_INCOMPLETE.
    void checkVk(VkResult result, const char* call)
    {
        if (result != VK_SUCCESS)
            throw std::runtime_error(std::string(call) + " failed: " + describe(result));
    }

    // The caller owns the returned instance and must destroy it.
    VkInstance createVulkan13Instance(const std::vector<const char*>& extensions)
    {
        uint32_t loaderVersion = 0;
        checkVk(vkEnumerateInstanceVersion(&loaderVersion), "vkEnumerateInstanceVersion");
        // The patch number is part of the packed version, and VK_API_VERSION_1_3 has patch 0: a
        // 1.3.x loader passes for any x, while 1.2.200 is refused.
        if (loaderVersion < VK_API_VERSION_1_3)
            throw std::runtime_error("the Vulkan loader only offers version " +
                                     std::to_string(VK_API_VERSION_MAJOR(loaderVersion)) + "." +
                                     std::to_string(VK_API_VERSION_MINOR(loaderVersion)) + ", 1.3 is needed");

        auto application = vkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
        application.pApplicationName = "Vornek platform canary";
        application.apiVersion = VK_API_VERSION_1_3;

        auto info = vkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
        // info points at application and at the caller's extension array, so both must live until
        // vkCreateInstance returns.
        info.pApplicationInfo = &application;
        info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
        info.ppEnabledExtensionNames = extensions.data();

        VkInstance instance = VK_NULL_HANDLE;
        checkVk(vkCreateInstance(&info, nullptr, &instance), "vkCreateInstance");
        return instance;
    }

    // Returns the first CPU device in enumeration order. The handle belongs to the instance and is
    // not destroyed separately.
    VkPhysicalDevice findSoftwareDevice(VkInstance instance)
    {
        uint32_t count = 0;
        // The first call only fetches the count that sizes the array for the second.
        checkVk(vkEnumeratePhysicalDevices(instance, &count, nullptr), "vkEnumeratePhysicalDevices");
        std::vector<VkPhysicalDevice> devices(count);
        checkVk(vkEnumeratePhysicalDevices(instance, &count, devices.data()), "vkEnumeratePhysicalDevices");

        for (VkPhysicalDevice device : devices)
        {
            VkPhysicalDeviceProperties properties;
            vkGetPhysicalDeviceProperties(device, &properties);
            if (properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
                return device;
        }
        throw std::runtime_error("no CPU Vulkan device among " + std::to_string(count) +
                                 " devices: is Mesa's software driver installed and selected by VK_DRIVER_FILES?");
    }
}
