#pragma once

#include "core/Object.h"
#include "image/ShaderModule.h"

#include <array>
#include <memory>

namespace Vornek
{
    namespace Render
    {
        class RenderShader;
    }

    // Up to six modules, one per stage, mirrored by the render twin from which the render side builds pipelines.
    // Not an asset: shader families, post effects and the world make shaders with CreateShader.
    class Shader : public Object
    {
    public:
        Shader();
        ~Shader() override;

        // Holds the module for the stage and tells the twin, unless it already holds that very module (two empty
        // modules count as the same). A stage outside 0 to 5, or a module of another stage, fails "Assert failed.".
        virtual void SetModule(std::shared_ptr<ShaderModule> module, int stage);

        std::shared_ptr<Render::RenderShader> rendershader;
        std::array<std::shared_ptr<ShaderModule>, ShaderStages> modules;
    };

    std::shared_ptr<Shader> CreateShader();
}
