#pragma once

#include "core/Object.h"

#include <vulkan/vulkan.h>

#include <map>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class GPUDevice;
    class RenderShader;

    // The graphics pipelines of full-screen shaders (a vertex stage that draws one covering triangle from its
    // vertex index and a fragment stage) on the device's pipeline layout: no vertex input, depth, blending or
    // culling; viewport and scissor dynamic; dynamic rendering into colour attachments of the given formats. One
    // pipeline per shader, stage code and attachment formats, made on first use (through the device's pipeline
    // cache) and kept until the cache goes; new code in a stage makes a new pipeline. Render thread only.
    //
    // Shaders' own pipelines (RenderShader::GetPipeline) read the device's vertex layout, which a full-screen draw
    // has no buffer for; these read nothing.
    class FullscreenPipelines : public Object
    {
    public:
        explicit FullscreenPipelines(std::shared_ptr<GPUDevice> device);
        ~FullscreenPipelines() override;
        FullscreenPipelines(const FullscreenPipelines&) = delete;
        FullscreenPipelines& operator=(const FullscreenPipelines&) = delete;

        // The pipeline drawing the shader into attachments of these formats; null when the shader has no vertex or
        // no fragment stage with code, or the driver refuses the code.
        VkPipeline Get(const std::shared_ptr<RenderShader>& shader, const std::vector<VkFormat>& formats);
        size_t CountPipelines() const { return pipelines.size(); }
        // Destroys every pipeline made so far (also the device's teardown).
        static void ReleaseVulkanObjects(FullscreenPipelines& pipelines);

    private:
        // The shader is held, so its address is never reused by another while its pipelines live.
        struct Key
        {
            std::shared_ptr<const RenderShader> shader;
            uint64_t vertexbuild = 0;
            uint64_t fragmentbuild = 0;
            std::vector<VkFormat> formats;
            bool operator<(const Key& other) const;
        };

        VkPipeline Build(const RenderShader& shader, const std::vector<VkFormat>& formats);

        std::shared_ptr<GPUDevice> device;
        std::map<Key, VkPipeline> pipelines;
        bool enrolled = false;
    };
}
