#pragma once

#include "assets/Asset.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Vornek
{
    class Shader;

    namespace Render
    {
        class RenderPostEffect;
    }

    // An image effect a camera applies to what it drew: subpasses, each a shader of the common post-effect vertex
    // module and its own fragment module, reading the scene's buffers and the effect's intermediate textures and
    // writing up to four of them. Read from a JSON post-effect file into the render twin, which the reader fills
    // directly before any camera has it. The main-thread object keeps the parameters and the shaders.
    class PostEffect : public Asset
    {
    public:
        static constexpr int Parameters = 64;
        using ShaderHolder = std::array<std::shared_ptr<Shader>, 4>;

        PostEffect();
        ~PostEffect() override;

        // Zeroes the parameters, empties the named parameters and replaces the twin by a new one (the old one goes
        // to the render thread in a Release command). The shader holders stay.
        void Reset() override;
        bool Reload(LoadFlags flags) override;
        // False, with an error line where the file is at fault, for a file the reader cannot take.
        bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) override;
        // Raises "Assert failed.": effects are not copied.
        std::shared_ptr<Asset> Copy() override;

        // Stores the value of a named parameter; false for a name the effect does not know (none are known).
        virtual bool SetParameter(const std::string& name, float value);

        // Publishes "PostEffectClass" and "LoadPostEffect".
        static void BindClass(sol::state* lua);

        // A parameter read from an integer holds that integer's 32-bit pattern, not its value.
        std::array<float, Parameters> parameters{};
        std::vector<ShaderHolder> shaders;
        std::map<std::string, int> namedparameters;
        std::array<float, 16> namedvalues{};
        std::shared_ptr<Render::RenderPostEffect> renderposteffect;

    private:
        bool loaded = false;
    };

    std::shared_ptr<PostEffect> LoadPostEffect(const WString& path, LoadFlags flags = LOAD_DEFAULT);
}
