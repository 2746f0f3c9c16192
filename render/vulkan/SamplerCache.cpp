/*
 * Creates Vulkan samplers on demand and hands the same one out for equal states. Get looks the
 * state up by a key of plain words and, on a miss, fills two maps: state to sampler, and sampler
 * back to state for GetState. The destructor walks only the first map, which holds each created
 * sampler once.
 */
#include "render/vulkan/SamplerCache.h"

#include <bit>

namespace Vornek::Render
{
    SamplerCache::~SamplerCache()
    {
        for (auto& [key, sampler] : samplers)
            vkDestroySampler(device, sampler, nullptr);
    }

    SamplerCache::Key SamplerCache::MakeKey(const VkSamplerCreateInfo& info)
    {
        // Floats enter as their bit patterns, so they compare exactly: biases of 0.0 and -0.0 give
        // two samplers. Sixteen fields are followed by a constant 0 that fills the seventeenth
        // word.
        return {info.flags,
                uint32_t(info.magFilter),
                uint32_t(info.minFilter),
                uint32_t(info.mipmapMode),
                uint32_t(info.addressModeU),
                uint32_t(info.addressModeV),
                uint32_t(info.addressModeW),
                std::bit_cast<uint32_t>(info.mipLodBias),
                info.anisotropyEnable,
                std::bit_cast<uint32_t>(info.maxAnisotropy),
                info.compareEnable,
                uint32_t(info.compareOp),
                std::bit_cast<uint32_t>(info.minLod),
                std::bit_cast<uint32_t>(info.maxLod),
                uint32_t(info.borderColor),
                info.unnormalizedCoordinates,
                0};
    }

    VkSampler SamplerCache::Get(const VkSamplerCreateInfo& info)
    {
        const Key key = MakeKey(info);
        if (auto found = samplers.find(key); found != samplers.end())
            return found->second;
        VkSampler sampler = VK_NULL_HANDLE;
        // A failure is not remembered, so the next request for this state tries again.
        if (vkCreateSampler(device, &info, nullptr, &sampler) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        samplers.emplace(key, sampler);
        VkSamplerCreateInfo state = info;
        // The stored copy must not keep a pointer into the caller's memory.
        state.pNext = nullptr;
        states.emplace(sampler, state);
        return sampler;
    }

    std::optional<VkSamplerCreateInfo> SamplerCache::GetState(VkSampler sampler) const
    {
        const auto found = states.find(sampler);
        if (found == states.end())
            return std::nullopt;
        return found->second;
    }
}
