#pragma once

#include "core/Object.h"
#include "core/WString.h"

#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Vornek
{
    class Buffer;
}

namespace Vornek::Render
{
    class GPUDevice;

    // The render-thread twin of a ShaderModule: the code of one stage and the Vulkan module made from it. Made on
    // the main thread by the module's constructor; afterwards changed only by commands.
    class RenderShaderModule : public Object
    {
    public:
        RenderShaderModule() = default;
        ~RenderShaderModule() override;
        RenderShaderModule(const RenderShaderModule&) = delete;
        RenderShaderModule& operator=(const RenderShaderModule&) = delete;

        // Drops the current module, keeps code and stage (0 vertex ... 5 compute) and, once the device exists and
        // code is given, makes the Vulkan module from the whole buffer. An empty buffer leaves the module empty.
        virtual void SetData(std::shared_ptr<Buffer> code, int stage);
        // Kept for messages.
        virtual void SetPath(const WString& path);
        // Drops the Vulkan module and the code; the path stays.
        virtual void Clear();
        // Makes the Vulkan module on the render thread's device when it has none (or one of an earlier device).
        // The code is checked as SPIR-V of the module's stage first: a module the check refuses never reaches the
        // driver and makes nothing. False without code, device or a sound module.
        virtual bool Create();

        // The Vulkan module, written on the render thread; 0 until made.
        uint64_t GetHandle() const { return handle.load(std::memory_order_acquire); }
        int GetStage() const { return stage; }
        bool HasCode() const;
        const std::string& GetEntryPoint() const { return entrypoint; }
        // What a pipeline copies for this stage (valid once Create succeeded).
        const VkPipelineShaderStageCreateInfo& GetStageInfo() const { return stageinfo; }
        // A number that changes whenever a new Vulkan module is made, so pipelines built from an earlier one are
        // known to be stale (a new module may well get the old handle value).
        uint64_t GetBuild() const { return build; }

    protected:
        void DestroyModule();

        std::shared_ptr<Buffer> code;
        int stage = -1;
        WString path;
        std::string entrypoint = "main";
        std::shared_ptr<GPUDevice> device;
        VkShaderModule module = VK_NULL_HANDLE;
        VkPipelineShaderStageCreateInfo stageinfo{};
        uint64_t build = 0;
        std::atomic<uint64_t> handle{0};
        // Refused code is reported once, not at every pipeline that asks for it.
        bool refused = false;
    };
}
