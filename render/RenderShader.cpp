/*
 * Holds the stage modules of one shader and builds pipelines from them on demand. GetPipeline
 * reduces the settings to a key, returns the kept pipeline if its device and its modules' build
 * numbers still match, and otherwise creates one and stores it under that key. Setting a module
 * leaves the kept pipelines alone; a stale one is found out at its next lookup.
 */
#include "render/RenderShader.h"

#include "core/Print.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderPipeline.h"
#include "render/vulkan/RenderShaderModule.h"
#include "render/vulkan/TwinTrace.h"

namespace Vornek::Render
{
    RenderShader::~RenderShader()
    {
        Clear();
    }

    void RenderShader::SetModule(std::shared_ptr<RenderShaderModule> module, int stage)
    {
        ReportTwinCall(this, "RenderShader::SetModule", TwinArguments(static_cast<const void*>(module.get()), stage));
        Assert(stage >= 0 && stage < Stages);
        if (module)
        {
            Assert(!module->HasCode() || module->GetStage() == stage);
            if (stage == 1 || stage == 2)
                tessellated = true;
        }
        modules[size_t(stage)] = std::move(module);
    }

    std::shared_ptr<RenderShaderModule> RenderShader::GetModule(int stage) const
    {
        if (stage < 0 || stage >= Stages)
            return nullptr;
        return modules[size_t(stage)];
    }

    void RenderShader::Clear()
    {
        pipelines.clear();
        tessellated = false;
        for (auto& module : modules)
            module.reset();
    }

    // Walks the usable modules in stage order beside the pipeline's build numbers. With usable
    // stages 0 and 4 at builds 7 and 9, a pipeline recorded as {7, 9} is current; once stage 4 is
    // remade as build 12 it is not.
    bool RenderShader::IsCurrent(const RenderPipeline& pipeline) const
    {
        size_t next = 0;
        for (const auto& module : modules)
        {
            if (!module || !module->IsUsable())
                continue;
            if (next >= pipeline.stagebuilds.size() || pipeline.stagebuilds[next] != module->GetBuild())
                return false;
            ++next;
        }
        // Numbers left over mean the pipeline was built with a stage that is no longer usable.
        return next == pipeline.stagebuilds.size();
    }

    uint32_t RenderShader::GetSpecializationIds() const
    {
        uint32_t ids = 0;
        for (const auto& module : modules)
            if (module)
                ids |= module->GetSpecializationIds();
        return ids;
    }

    std::shared_ptr<RenderPipeline> RenderShader::GetPipeline(const RenderPipelineSettings& requested)
    {
        const auto device = GetGPUDevice();
        RenderPipelineSettings settings = requested;
        settings.omitted &= GetSpecializationIds();
        const auto found = pipelines.find(settings);
        if (found != pipelines.end())
        {
            if (found->second->device == device && IsCurrent(*found->second))
                return found->second;
            pipelines.erase(found);
        }
        if (!device)
            return nullptr;
        // Shaders outlive devices (families stay in the asset cache): what was made on an earlier device is no
        // use on this one, whose command buffers would bind a handle of the other, and keeps that device alive.
        std::erase_if(pipelines, [&](const auto& entry) { return entry.second->device != device; });
        // The additions go into a copy because the next lookup searches with the plain settings;
        // storing under the copy would miss every time.
        RenderPipelineSettings copy = settings;
        copy.tessellation = copy.tessellation || modules[1] || modules[2];
        copy.shader = std::static_pointer_cast<RenderShader>(SharedFromThis());
        auto pipeline = std::make_shared<RenderPipeline>();
        if (!CreatePipeline(*pipeline, device, copy, modules))
            return nullptr;
        pipelines[settings] = pipeline;
        return pipeline;
    }
}
