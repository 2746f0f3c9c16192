/*
 * Holds one shader stage's SPIR-V and turns it into what a pipeline build needs. SetCode replaces
 * the code and resets all state derived from it; the validity check and the scan for
 * specialization ids then run on first request and are remembered until the next SetCode or Clear.
 * MakeVulkanModule and GetSpecializationIds both pass through IsUsable first, so refused code
 * reaches neither.
 */
#include "render/vulkan/RenderShaderModule.h"

#include "core/Print.h"
#include "image/SpirvCheck.h"
#include "io/Buffer.h"
#include "render/vulkan/SpirvClipDistances.h"
#include "render/vulkan/TwinTrace.h"
#include "render/vulkan/VulkanResult.h"

#include <atomic>
#include <vector>

namespace Vornek::Render
{
    namespace
    {
        // Every code given anywhere gets a new number, so no two share one.
        uint64_t NextBuild()
        {
            static std::atomic<uint64_t> builds{0};
            // The increment comes first, so numbers start at 1 and 0 stays free to mean no code.
            return ++builds;
        }
    }

    void RenderShaderModule::SetCode(std::shared_ptr<Buffer> newcode, int newstage)
    {
        // Resets the check and scan results as well, so no verdict on the earlier code carries
        // over. The new buffer is held by value and survives this even if it is the one being
        // dropped.
        Clear();
        code = std::move(newcode);
        stage = newstage;
        const int size = code ? int(code->GetSize()) : 0;
        ReportTwinCall(this, "RenderShaderModule::SetCode", TwinArguments(size, newstage));
        if (HasCode())
            build = NextBuild();
    }

    void RenderShaderModule::SetPath(const WString& newpath)
    {
        path = newpath;
        ReportTwinCall(this, "RenderShaderModule::SetPath", path.ToUtf8String());
    }

    void RenderShaderModule::Clear()
    {
        stage = -1;
        entrypoint = "main";
        code.reset();
        build = 0;
        checked = false;
        refused = false;
        specializationids = 0;
        specializationread = false;
    }

    bool RenderShaderModule::IsUsable()
    {
        // The stage is used as a shift count in GetStageInfo, and the -1 left by Clear must not
        // get that far.
        if (!HasCode() || stage < 0 || stage > 7)
            return false;
        if (!checked)
        {
            checked = true;
            const std::string fault = CheckSpirvModule(code->Data(), code->GetSize(), stage);
            refused = !fault.empty();
            if (refused)
                Print(u"Error: Shader module \"" + path + u"\" is not valid SPIR-V: " + WString(fault) + u".");
        }
        return !refused;
    }

    uint32_t RenderShaderModule::GetSpecializationIds()
    {
        if (!IsUsable())
            return 0;
        if (!specializationread)
        {
            specializationread = true;
            specializationids = SpirvSpecializationIds(code->Data(), code->GetSize());
        }
        return specializationids;
    }

    VkShaderModule RenderShaderModule::MakeVulkanModule(VkDevice device, bool clipdistance)
    {
        if (!device || !IsUsable())
            return VK_NULL_HANDLE;
        auto info = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        info.codeSize = code->GetSize();
        info.pCode = reinterpret_cast<const uint32_t*>(code->Data());
        // Declared outside the branch because info.pCode may point into it until
        // vkCreateShaderModule has returned.
        std::vector<uint32_t> unclipped;
        if (!clipdistance)
        {
            const auto* words = reinterpret_cast<const uint32_t*>(code->Data());
            unclipped = StripClipDistances(std::vector<uint32_t>(words, words + code->GetSize() / 4));
            info.codeSize = unclipped.size() * 4;
            info.pCode = unclipped.data();
        }
        VkShaderModule module = VK_NULL_HANDLE;
        CheckVkResult(vkCreateShaderModule(device, &info, nullptr, &module));
        Assert(module != VK_NULL_HANDLE);
        return module;
    }

    VkPipelineShaderStageCreateInfo RenderShaderModule::GetStageInfo(VkShaderModule module) const
    {
        auto info = VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        // Turns the stage number into its Vulkan bit: 0 gives 0x1 (vertex), 5 gives 0x20
        // (compute). The stage must be set, as a negative shift is undefined.
        info.stage = VkShaderStageFlagBits(1u << stage);
        info.module = module;
        // Points into this object's string, so the module must stay alive and unchanged until the
        // pipeline is created.
        info.pName = entrypoint.c_str();
        return info;
    }

    bool RenderShaderModule::HasCode() const
    {
        return code && code->GetSize() > 0;
    }
}
