/*
 * Ties one VkCommandPool to one queue family and keeps the device alive as long as the pool
 * object, with one release path for destructor and teardown.
 */
#include "render/vulkan/GPUCommandPool.h"

#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/VulkanResult.h"

namespace Vornek::Render
{
    GPUCommandPool::GPUCommandPool(std::shared_ptr<GPUDevice> device, uint32_t queuefamily)
        : device(std::move(device)), queuefamily(queuefamily)
    {
        auto info = VkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        info.queueFamilyIndex = queuefamily;
        CheckVkResult(vkCreateCommandPool(this->device->device, &info, nullptr, &pool));
    }

    GPUCommandPool::~GPUCommandPool()
    {
        ReleaseVulkanObjects(*this);
    }

    void GPUCommandPool::ReleaseVulkanObjects(GPUCommandPool& pool)
    {
        // Teardown may have destroyed the handle already; nulling it below makes the destructor's
        // second call do nothing.
        if (pool.pool)
            vkDestroyCommandPool(pool.device->device, pool.pool, nullptr);
        pool.pool = VK_NULL_HANDLE;
    }
}
