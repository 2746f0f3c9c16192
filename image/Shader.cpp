#include "image/Shader.h"

#include "core/Print.h"
#include "render/RenderCommands.h"
#include "render/RenderShader.h"
#include "render/vulkan/RenderShaderModule.h"

namespace Vornek
{
    Shader::Shader() : rendershader(std::make_shared<Render::RenderShader>())
    {
    }

    Shader::~Shader() = default;

    void Shader::SetModule(std::shared_ptr<ShaderModule> module, int stage)
    {
        Assert(stage >= 0 && stage < ShaderStages);
        // The render twin takes a module only at its own stage; a mismatch is refused here, on the main thread.
        Assert(!module || module->GetStage() == stage);
        if (modules[stage] == module)
            return;
        modules[stage] = module;
        const auto twin = rendershader;
        auto rendermodule = module ? module->rendermodule : nullptr;
        Render::AddRenderCommand([twin, rendermodule, stage] { twin->SetModule(rendermodule, stage); });
    }

    std::shared_ptr<Shader> CreateShader()
    {
        return std::make_shared<Shader>();
    }
}
