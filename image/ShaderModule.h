#pragma once

#include "assets/Asset.h"

#include <cstdint>
#include <memory>

namespace Vornek
{
    namespace Render
    {
        class RenderShaderModule;
    }

    // Shader stages, numbered as the execution models of SPIR-V.
    enum ShaderStage : int
    {
        SHADER_VERTEX = 0,
        SHADER_TESSELLATION_CONTROL = 1,
        SHADER_TESSELLATION_EVALUATION = 2,
        SHADER_GEOMETRY = 3,
        SHADER_FRAGMENT = 4,
        SHADER_COMPUTE = 5,
    };
    constexpr int ShaderStages = 6;

    // The stage a module file's name gives ("vert.spv" 0 ... "comp.spv" 5, any letter case); -1 for none.
    int ShaderStageOfPath(const WString& path);

    // One compiled shader stage: a SPIR-V file whose name gives its stage. The main-thread object keeps no code;
    // it checks the module and hands the bytes to its render twin, which makes the Vulkan module. Shader code is
    // taken only from files inside the project (or program) folder, never from a URL.
    class ShaderModule : public Asset
    {
    public:
        ShaderModule();
        ~ShaderModule() override;

        // Sends the twin an empty buffer, which drops the module's code.
        void Reset() override;
        bool Reload(LoadFlags flags) override;
        // Every byte from the stream's position on is the code; false when the path has no stage ending or the
        // code is not a valid module of that stage.
        bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) override;
        // Raises "Assert failed.": modules are not copied.
        std::shared_ptr<Asset> Copy() override;

        // Always 0: the twin makes a Vulkan module only while a pipeline is built and destroys it right after, so
        // no lasting handle exists.
        virtual uint64_t GetHandle();
        // The stage of the code last loaded; -1 before.
        int GetStage() const { return stage; }

        std::shared_ptr<Render::RenderShaderModule> rendermodule;

    private:
        int stage = -1;
    };

    // Whether shader code may be read from a path: a file inside the project folder (the current folder) or the
    // program's folder, not a URL.
    bool IsShaderPathAllowed(const WString& path);

    std::shared_ptr<ShaderModule> LoadShaderModule(const WString& path, LoadFlags flags = LOAD_DEFAULT);
}
