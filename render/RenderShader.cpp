#include "render/RenderShader.h"

#include "core/Print.h"
#include "render/RenderShaderModule.h"
#include "render/TwinTrace.h"

namespace Vornek::Render
{
    void RenderShader::SetModule(std::shared_ptr<RenderShaderModule> module, int stage)
    {
        ReportTwinCall(this, "RenderShader::SetModule", TwinArguments(static_cast<const void*>(module.get()), stage));
        Assert(stage >= 0 && stage < Stages);
        if (module)
        {
            Assert(module->GetStage() == stage);
            if (stage == 1 || stage == 2)
                tessellated = true;
        }
        modules[stage] = std::move(module);
    }

    std::shared_ptr<RenderShaderModule> RenderShader::GetModule(int stage) const
    {
        if (stage < 0 || stage >= Stages)
            return nullptr;
        return modules[stage];
    }
}
