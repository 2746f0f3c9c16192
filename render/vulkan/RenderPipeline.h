#pragma once

#include "core/Object.h"
#include "render/vulkan/RenderPipelineSettings.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Vornek::Render
{
    class GPUDevice;
    class RenderShaderModule;

    // One Vulkan pipeline built by a shader for one settings record. Viewport, scissor, depth bias, depth test and
    // depth compare are dynamic: the recording sets them for every batch.
    class RenderPipeline : public Object
    {
    public:
        RenderPipeline() = default;
        ~RenderPipeline() override;
        RenderPipeline(const RenderPipeline&) = delete;
        RenderPipeline& operator=(const RenderPipeline&) = delete;

        VkPipeline GetHandle() const { return pipeline; }
        // Binds the pipeline and sets the depth state it leaves to the draw: the test and compare of the batch's
        // settings and no depth bias.
        void Bind(VkCommandBuffer commands, const RenderPipelineSettings& settings) const;
        bool IsCompute() const { return compute; }
        // Destroys the Vulkan pipeline (also the device's teardown).
        static void ReleaseVulkanObjects(RenderPipeline& pipeline);

        // The stages the pipeline was made of, in stage order.
        std::vector<VkShaderStageFlagBits> stages;
        // The build number of each stage's module when the pipeline was made, in the order of `stages`.
        std::vector<uint64_t> stagebuilds;
        std::shared_ptr<GPUDevice> device;
        VkPipeline pipeline = VK_NULL_HANDLE;
        // Overestimating rasterisation, where the device has it.
        bool conservative = false;
        bool compute = false;
    };

    // Fills the pipeline from the settings and the stage modules of the shader they name (one entry per stage, in
    // stage order; empty entries are skipped), through the device's pipeline cache. False when the modules have
    // no usable stages (no vertex stage and no compute stage). Called by RenderShader, which hands its modules.
    bool CreatePipeline(RenderPipeline& pipeline, std::shared_ptr<GPUDevice> device,
                        const RenderPipelineSettings& settings,
                        std::span<const std::shared_ptr<RenderShaderModule>> modules);
}
