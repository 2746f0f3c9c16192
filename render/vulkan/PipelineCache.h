#pragma once

#include "core/Object.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vornek::Render
{
    class GPUDevice;

    // The device's Vulkan pipeline cache, kept between runs in the user's cache folder, so that pipelines the driver
    // compiled once (the software driver compiles each with LLVM) come back at once in later runs. The file is
    // checked whole (size, checksum, driver identity and the cache's own header) before the driver sees a byte of
    // it; anything else starts an empty cache. Owned by the device, which saves and drops it at shutdown.
    class PipelineCache : public Object
    {
    public:
        // Opens the cache for the device, starting from the file at path when it is sound (an empty path: no file).
        PipelineCache(const GPUDevice& device, std::string path);
        ~PipelineCache() override;
        PipelineCache(const PipelineCache&) = delete;
        PipelineCache& operator=(const PipelineCache&) = delete;

        VkPipelineCache GetHandle() const { return cache; }
        // Whether the cache began from the file.
        bool IsLoaded() const { return loaded; }
        const std::string& GetPath() const { return path; }
        // Writes the cache to its file (through a temporary file renamed over the old one); false on failure.
        bool Save() const;

        // The file of this device's cache in the user's cache folder; empty when there is no such folder.
        static std::string DefaultPath(const GPUDevice& device);
        // The cache file's bytes for the driver's data, and the driver's data of a sound file (empty otherwise).
        static std::vector<uint8_t> Wrap(const VkPhysicalDeviceProperties& properties, const std::vector<uint8_t>& data);
        static std::vector<uint8_t> Unwrap(const VkPhysicalDeviceProperties& properties,
                                           const std::vector<uint8_t>& file);

    private:
        VkDevice device = VK_NULL_HANDLE;
        VkPhysicalDeviceProperties properties{};
        VkPipelineCache cache = VK_NULL_HANDLE;
        std::string path;
        bool loaded = false;
    };

    // The device's pipeline cache, opened on first use at its default path.
    VkPipelineCache GetPipelineCache(GPUDevice& device);
}
