/*
 * Turns the SPIR-V code of one stage into a Vulkan module and keeps the stage record that
 * pipelines copy. New data first clears the old state, then creates the module at once if a device
 * exists; otherwise a later Create does it. The module, its device, the stage record and the
 * published handle are set together and dropped together.
 */
#include "render/RenderShaderModule.h"

#include "core/Print.h"
#include "image/SpirvCheck.h"
#include "io/Buffer.h"
#include "render/GPUDevice.h"
#include "render/TwinTrace.h"
#include "render/VulkanResult.h"

namespace Vornek::Render
{
    namespace
    {
        // Every module made anywhere gets a new number, so no two builds share one.
        uint64_t NextBuild()
        {
            // Counting starts at 1, so a build of 0 means no module was made yet. The counter is
            // atomic because it is shared by all modules.
            static std::atomic<uint64_t> builds{0};
            return ++builds;
        }
    }

    RenderShaderModule::~RenderShaderModule()
    {
        DestroyModule();
    }

    void RenderShaderModule::SetData(std::shared_ptr<Buffer> newcode, int newstage)
    {
        // Must come first: it resets code and stage, and it lifts an earlier refusal so the new
        // code gets its own check.
        Clear();
        code = std::move(newcode);
        stage = newstage;
        const int size = code ? int(code->GetSize()) : 0;
        ReportTwinCall(this, "RenderShaderModule::SetData", TwinArguments(size, newstage));
        if (HasCode() && GetGPUDevice())
            Create();
    }

    void RenderShaderModule::SetPath(const WString& newpath)
    {
        path = newpath;
        ReportTwinCall(this, "RenderShaderModule::SetPath", path.ToUtf8String());
    }

    void RenderShaderModule::Clear()
    {
        DestroyModule();
        stage = -1;
        entrypoint = "main";
        code.reset();
        refused = false;
    }

    bool RenderShaderModule::Create()
    {
        const auto current = GetGPUDevice();
        if (module && device == current)
            return true;
        DestroyModule();
        if (!current || !HasCode() || refused || stage < 0 || stage > 7)
            return false;
        const std::string fault = CheckSpirvModule(code->Data(), code->GetSize(), stage);
        if (!fault.empty())
        {
            // Later calls stop at the test above, without checking or printing again, until Clear.
            refused = true;
            Print(u"Error: Shader module \"" + path + u"\" is not valid SPIR-V: " + WString(fault) + u".");
            return false;
        }
        auto info = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        info.codeSize = code->GetSize();
        info.pCode = reinterpret_cast<const uint32_t*>(code->Data());
        CheckVkResult(vkCreateShaderModule(current->device, &info, nullptr, &module));
        Assert(module != VK_NULL_HANDLE);
        device = current;
        stageinfo = VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        // Vulkan's stage bits follow the stage numbers: 0 gives 1 (vertex), 4 gives 16 (fragment),
        // 5 gives 32 (compute).
        stageinfo.stage = VkShaderStageFlagBits(1u << stage);
        stageinfo.module = module;
        // Points into the entrypoint member, so that string must not change while the record or a
        // copy of it is in use.
        stageinfo.pName = entrypoint.c_str();
        build = NextBuild();
        handle.store(reinterpret_cast<uint64_t>(module), std::memory_order_release);
        return true;
    }

    void RenderShaderModule::DestroyModule()
    {
        // The module must be destroyed on the device that made it; the shared pointer keeps that
        // device alive until then.
        if (module && device)
            vkDestroyShaderModule(device->device, module, nullptr);
        module = VK_NULL_HANDLE;
        device.reset();
        stageinfo = VkPipelineShaderStageCreateInfo{};
        handle.store(0, std::memory_order_release);
    }

    bool RenderShaderModule::HasCode() const
    {
        return code && code->GetSize() > 0;
    }
}
