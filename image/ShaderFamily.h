#pragma once

#include "assets/Asset.h"

#include <array>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace Vornek
{
    class Shader;
    class ShaderModule;

    namespace Render
    {
        class RenderShaderFamily;
    }

    // The shaders one kind of surface is drawn with, for every way the renderer may draw it: static or dynamic
    // geometry, opaque or masked, default, triangle or quad primitives, and the colour, depth, shadow and
    // transparency passes with their skinned forms. Read from a ".fam" JSON file naming a SPIR-V module per stage;
    // a file may extend a "root" family. Each shader goes to the render twin with one command per table entry.
    class ShaderFamily : public Asset
    {
    public:
        using StagePaths = std::array<std::string, 6>;

        ShaderFamily();
        ~ShaderFamily() override;

        // Empties the document; the root, the modules and the twin stay.
        void Reset() override;
        bool Reload(LoadFlags flags) override;
        // False, with an error line, for a file that is not a family, names a root that cannot be loaded or is being
        // loaded (a cycle), or holds values of the wrong JSON type.
        bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) override;
        // Raises "Shader families cannot be copied".
        std::shared_ptr<Asset> Copy() override;

        // A shader of the modules at the paths (empty: no module for the stage); empty, with an error line, when a
        // module cannot be loaded or is of another stage than the one it stands for.
        virtual std::shared_ptr<Shader> LoadShader(const StagePaths& paths);

        // Publishes "ShaderFamilyClass" and "LoadShaderFamily".
        static void BindClass(sol::state* lua);

        // The family's "shaderfamily" object merged over its root's.
        const nlohmann::json& GetDocument() const { return *document; }

        std::shared_ptr<Render::RenderShaderFamily> renderfamily;
        std::shared_ptr<ShaderFamily> root;
        std::set<std::shared_ptr<ShaderModule>> modules;

    private:
        void SendShaders();
        void SendEntrySet(const nlohmann::json& entries, bool masked, int primitive, int group);
        void Send(const std::shared_ptr<Shader>& shader, bool masked, int primitive, int pass, int animated,
                  int transparent, int group);
        bool MergeRoot(const WString& streampath);

        std::unique_ptr<nlohmann::json> document;
    };

    std::shared_ptr<ShaderFamily> LoadShaderFamily(const WString& path, LoadFlags flags = LOAD_DEFAULT);
}
