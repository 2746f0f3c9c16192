#include "SoftwareVulkan.h"

#include <stdexcept>
#include <string>

namespace Vornek::Tests
{
    void checkVk(VkResult result, const char* call)
    {
        if (result != VK_SUCCESS)
            throw std::runtime_error(std::string(call) + " failed with VkResult " + std::to_string(result));
    }

    VkInstance createVulkan13Instance(const std::vector<const char*>& extensions)
    {
        uint32_t loaderVersion = 0;
        checkVk(vkEnumerateInstanceVersion(&loaderVersion), "vkEnumerateInstanceVersion");
        if (loaderVersion < VK_API_VERSION_1_3)
            throw std::runtime_error("the Vulkan loader only offers version " +
                                     std::to_string(VK_API_VERSION_MAJOR(loaderVersion)) + "." +
                                     std::to_string(VK_API_VERSION_MINOR(loaderVersion)) + ", 1.3 is needed");

        auto application = vkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
        application.pApplicationName = "Vornek platform canary";
        application.apiVersion = VK_API_VERSION_1_3;

        auto info = vkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
        info.pApplicationInfo = &application;
        info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
        info.ppEnabledExtensionNames = extensions.data();

        VkInstance instance = VK_NULL_HANDLE;
        checkVk(vkCreateInstance(&info, nullptr, &instance), "vkCreateInstance");
        return instance;
    }

    VkPhysicalDevice findSoftwareDevice(VkInstance instance)
    {
        uint32_t count = 0;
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
