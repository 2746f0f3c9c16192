#pragma once

#include "core/Object.h"
#include "core/WString.h"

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
    // The render-thread twin of a ShaderModule: the code of one stage and the Vulkan module made from it. Made on
    // the main thread by the module's constructor; afterwards changed only by commands.
    class RenderShaderModule : public Object
    {
    public:
        RenderShaderModule() = default;
        ~RenderShaderModule() override = default;

        // Drops the current module, keeps code and stage (0 vertex ... 5 compute) and, once the device exists and
        // code is given, makes the Vulkan module from the whole buffer. An empty buffer leaves the module empty.
        virtual void SetData(std::shared_ptr<Buffer> code, int stage);
        // Kept for messages.
        virtual void SetPath(const WString& path);

        // The Vulkan module, written on the render thread; 0 until made.
        uint64_t GetHandle() const { return handle.load(std::memory_order_acquire); }
        int GetStage() const { return stage; }
        bool HasCode() const;
        // The SPIR-V words as the module file held them; empty before SetData.
        const std::shared_ptr<Buffer>& GetCode() const { return code; }
        const std::string& GetEntryPoint() const { return entrypoint; }

    protected:
        std::shared_ptr<Buffer> code;
        int stage = 0;
        WString path;
        std::string entrypoint = "main";
        std::atomic<uint64_t> handle{0};
    };
}
