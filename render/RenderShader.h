#pragma once

#include "core/Object.h"

#include <array>
#include <memory>

namespace Vornek::Render
{
    class RenderShaderModule;

    // The render-thread twin of a Shader: its six stage modules, from which the render side builds pipelines. Made
    // on the main thread by the shader's constructor; afterwards changed only by commands.
    class RenderShader : public Object
    {
    public:
        static constexpr int Stages = 6;

        RenderShader() = default;
        ~RenderShader() override = default;

        // Stores the module for the stage (an empty pointer clears it). A module is accepted only at its own stage
        // ("Assert failed." otherwise); a tessellation stage (1 or 2) marks the shader as tessellated.
        virtual void SetModule(std::shared_ptr<RenderShaderModule> module, int stage);

        std::shared_ptr<RenderShaderModule> GetModule(int stage) const;
        bool IsTessellated() const { return tessellated; }

    protected:
        std::array<std::shared_ptr<RenderShaderModule>, Stages> modules;
        bool tessellated = false;
    };
}
