/*
 * Lends each presentation a fence and recycles it once signalled. Take moves a fence from idle, or
 * a new one, to the back of pending; signalled fences leave from the front, are reset and return
 * to idle. A fence is in one of the two lists at a time, and those in idle are unsignalled.
 */
#include "render/vulkan/PresentFences.h"

#include "render/vulkan/VulkanResult.h"

#include <algorithm>

namespace Vornek::Render
{
    PresentFences::PresentFences(VkDevice device) : device(device) {}

    PresentFences::~PresentFences()
    {
        for (VkFence fence : pending)
            vkDestroyFence(device, fence, nullptr);
        for (VkFence fence : idle)
            vkDestroyFence(device, fence, nullptr);
    }

    VkFence PresentFences::Take(std::chrono::nanoseconds timeout)
    {
        if (!fencing)
            return VK_NULL_HANDLE;
        TakeBackSignalled();
        if (pending.size() >= MostPending)
        {
            VkFence oldest = pending.front();
            if (vkWaitForFences(device, 1, &oldest, VK_TRUE, uint64_t(timeout.count())) != VK_SUCCESS)
            {
                // Final for this object: nothing turns fencing on again. A failed creation below
                // is different, as the next call tries anew.
                fencing = false;
                return VK_NULL_HANDLE;
            }
            TakeBackSignalled();
        }
        VkFence fence = VK_NULL_HANDLE;
        if (!idle.empty())
        {
            fence = idle.back();
            idle.pop_back();
        }
        else
        {
            auto info = VkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
            if (vkCreateFence(device, &info, nullptr, &fence) != VK_SUCCESS)
                return VK_NULL_HANDLE;
        }
        pending.push_back(fence);
        return fence;
    }

    void PresentFences::GiveBack(VkFence fence)
    {
        // A fence that was not queued was never signalled, so it goes back without a reset. A null
        // or unknown fence is ignored.
        const auto found = std::find(pending.begin(), pending.end(), fence);
        if (found == pending.end())
            return;
        pending.erase(found);
        idle.push_back(fence);
    }

    bool PresentFences::WaitForPending(std::chrono::nanoseconds timeout)
    {
        if (pending.empty())
            return true;
        // Vulkan wants a contiguous array, which a deque does not offer.
        const std::vector<VkFence> waited(pending.begin(), pending.end());
        const VkResult result =
            vkWaitForFences(device, uint32_t(waited.size()), waited.data(), VK_TRUE, uint64_t(timeout.count()));
        TakeBackSignalled();
        return result == VK_SUCCESS;
    }

    void PresentFences::TakeBackSignalled()
    {
        // Stops at the first unsignalled fence: with the first and third of three signalled, only
        // the first is freed.
        while (!pending.empty() && vkGetFenceStatus(device, pending.front()) == VK_SUCCESS)
        {
            Recycle(pending.front());
            pending.pop_front();
        }
    }

    void PresentFences::Recycle(VkFence fence)
    {
        if (vkResetFences(device, 1, &fence) == VK_SUCCESS)
            idle.push_back(fence);
        else
            vkDestroyFence(device, fence, nullptr);
    }
}
