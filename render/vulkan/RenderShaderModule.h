#pragma once

#include "core/Object.h"
#include "core/WString.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Vornek
{
    class Buffer;
}

namespace Vornek::Render
{
    // The render-thread twin of a ShaderModule: the code of one stage. Made on the main thread by the module's
    // constructor; afterwards changed only by commands. It holds no Vulkan object and no device: a pipeline build
    // makes the Vulkan module it needs and destroys it once the pipeline is made, so a module kept by the asset cache
    // never outlives (or keeps alive) the device it was used on.
    class RenderShaderModule : public Object
    {
    public:
        RenderShaderModule() = default;
        ~RenderShaderModule() override = default;
        RenderShaderModule(const RenderShaderModule&) = delete;
        RenderShaderModule& operator=(const RenderShaderModule&) = delete;

        // Keeps code and stage (0 vertex ... 5 compute) in place of the earlier ones. An empty buffer leaves the
        // module without code.
        virtual void SetCode(std::shared_ptr<Buffer> code, int stage);
        // Kept for messages.
        virtual void SetPath(const WString& path);
        // Drops the code; the path stays.
        virtual void Clear();
        // Checks the code as SPIR-V of the module's stage (once per code; a refusal is reported once): code the
        // check refuses never reaches the driver. False without code or with refused code.
        virtual bool IsUsable();
        // A new Vulkan module of the code on the device, for one pipeline build: the caller destroys it once the
        // pipeline is made. VK_NULL_HANDLE when the module is not usable. Without `clipdistance` (a device that
        // lacks the feature) the module writes no clip distances.
        VkShaderModule MakeVulkanModule(VkDevice device, bool clipdistance = true);
        // What a pipeline copies for this stage, naming a module MakeVulkanModule made.
        VkPipelineShaderStageCreateInfo GetStageInfo(VkShaderModule module) const;

        // The specialization constant ids (bit n for id n) of usable code; 0 otherwise.
        uint32_t GetSpecializationIds();
        int GetStage() const { return stage; }
        bool HasCode() const;
        const std::string& GetEntryPoint() const { return entrypoint; }
        // A number that changes whenever new code is given, so pipelines built from earlier code are known to be
        // stale. 0 without code.
        uint64_t GetBuild() const { return build; }

    protected:
        std::shared_ptr<Buffer> code;
        int stage = -1;
        WString path;
        std::string entrypoint = "main";
        uint64_t build = 0;
        // The check runs once per code.
        bool checked = false;
        bool refused = false;
        // Read once per code.
        uint32_t specializationids = 0;
        bool specializationread = false;
    };
}
