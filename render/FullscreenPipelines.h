#pragma once

#include "core/Object.h"

#include <vulkan/vulkan.h>

#include <map>
#include <memory>
#include <vector>

namespace Vornek
{
    class Buffer;
}

namespace Vornek::Render
{
    class GPUDevice;
    class RenderShader;

    // The graphics pipelines of full-screen shaders (a vertex stage that draws one covering triangle from its
    // vertex index and a fragment stage) on the device's pipeline layout: no vertex input, depth, blending or
    // culling; viewport and scissor dynamic; dynamic rendering into colour attachments of the given formats. One
    // pipeline per shader code and attachment formats, made on first use and kept until the cache goes. Render
    // thread only.
    class FullscreenPipelines : public Object
    {
    public:
        explicit FullscreenPipelines(std::shared_ptr<GPUDevice> device);
        ~FullscreenPipelines() override;
        FullscreenPipelines(const FullscreenPipelines&) = delete;
        FullscreenPipelines& operator=(const FullscreenPipelines&) = delete;

        // The pipeline drawing the shader into attachments of these formats; null when the shader has no vertex or
        // no fragment stage with code, or the driver refuses the code.
        VkPipeline Get(const RenderShader& shader, const std::vector<VkFormat>& formats);
        size_t CountPipelines() const { return pipelines.size(); }

    private:
        // The code buffers are held, so an address is never reused by other code while its pipeline lives.
        struct Key
        {
            std::shared_ptr<Buffer> vertex;
            std::shared_ptr<Buffer> fragment;
            std::vector<VkFormat> formats;
            bool operator<(const Key& other) const;
        };

        VkShaderModule ModuleOf(const std::shared_ptr<Buffer>& code);
        VkPipeline Build(VkShaderModule vertex, VkShaderModule fragment, const std::vector<VkFormat>& formats);

        std::shared_ptr<GPUDevice> device;
        std::map<Key, VkPipeline> pipelines;
        std::map<std::shared_ptr<Buffer>, VkShaderModule> modules;
    };
}
