#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <map>
#include <optional>

namespace Vornek::Render
{
    // Samplers made once per distinct state and shared: a device may only hold a limited number of samplers
    // (some drivers allow a few thousand), far fewer than textures. Destroyed with the cache.
    class SamplerCache
    {
    public:
        explicit SamplerCache(VkDevice device) : device(device) {}
        ~SamplerCache();
        SamplerCache(const SamplerCache&) = delete;
        SamplerCache& operator=(const SamplerCache&) = delete;

        // The sampler for the state of `info` (pNext is not part of the state and must be null); VK_NULL_HANDLE
        // when creation fails.
        VkSampler Get(const VkSamplerCreateInfo& info);
        size_t Count() const { return samplers.size(); }
        // The state a sampler of this cache was made with (pNext null); nothing for a sampler it did not make.
        std::optional<VkSamplerCreateInfo> GetState(VkSampler sampler) const;

    private:
        using Key = std::array<uint32_t, 17>;
        static Key MakeKey(const VkSamplerCreateInfo& info);

        VkDevice device;
        std::map<Key, VkSampler> samplers;
        std::map<VkSampler, VkSamplerCreateInfo> states;
    };
}
