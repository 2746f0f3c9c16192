#pragma once

#include "core/Object.h"
#include "render/vulkan/RenderPipelineSettings.h"

#include <array>
#include <map>
#include <memory>

namespace Vornek::Render
{
    class RenderPipeline;
    class RenderShaderModule;

    // The render-thread twin of a Shader: its six stage modules, and the pipelines built from them, one per
    // distinct settings record. Made on the main thread by the shader's constructor; afterwards changed only by
    // commands.
    class RenderShader : public Object
    {
    public:
        static constexpr int Stages = 6;

        RenderShader() = default;
        ~RenderShader() override;

        // Stores the module for the stage (an empty pointer clears it). A module with code is accepted only at its
        // own stage ("Assert failed." otherwise); a tessellation stage (1 or 2) marks the shader as tessellated. A
        // module without code yet is kept and skipped by pipelines until it has some.
        virtual void SetModule(std::shared_ptr<RenderShaderModule> module, int stage);
        // The pipeline for the settings, built on first use and kept under the settings; rebuilt when one of the
        // modules was made anew since. Empty when the shader has no usable stages or there is no device. Omitted
        // features that no module has a constant for are dropped from the key, so they build no other pipeline.
        virtual std::shared_ptr<RenderPipeline> GetPipeline(const RenderPipelineSettings& settings);
        // Drops the pipelines and the modules.
        virtual void Clear();

        std::shared_ptr<RenderShaderModule> GetModule(int stage) const;
        bool IsTessellated() const { return tessellated; }
        size_t CountPipelines() const { return pipelines.size(); }

        // The specialization constant ids of the usable modules together.
        uint32_t GetSpecializationIds() const;

    protected:
        bool IsCurrent(const RenderPipeline& pipeline) const;

        std::map<RenderPipelineSettings, std::shared_ptr<RenderPipeline>> pipelines;
        std::array<std::shared_ptr<RenderShaderModule>, Stages> modules;
        bool tessellated = false;
    };
}
