#pragma once

// What the engine-reader fuzz targets share: a private project folder made the current folder for the whole run
// (removed at exit), with the shader modules the tests compile and a few files a material or family may name, and
// a rendering thread manager that runs every render command at once, so that the twins see what a reader sends.

#include "assets/GameEngine.h"
#include "core/Paths.h"
#include "render/RenderingThreadManager.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace Vornek::Fuzzing
{
    class ImmediateRenderThread : public Core::RenderingThreadManager
    {
    public:
        void AddCommand(Command command) override { command(); }
    };

    inline std::filesystem::path& ProjectFolder()
    {
        static std::filesystem::path folder;
        return folder;
    }

    inline void WriteProjectFile(const std::string& relative, const std::string& content)
    {
        const std::filesystem::path file = ProjectFolder() / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

    inline std::string CompiledModule(const std::string& name)
    {
        std::ifstream file(std::string(VORNEK_IMAGE_SHADER_DIR) + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Makes the project folder, enters it and fills it; call once from LLVMFuzzerInitialize.
    inline void OpenProject()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vornek-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        ProjectFolder() = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ProjectFolder(), ignored);
        });
        if (!ChangeDir(WString(pattern)))
            std::abort();
        Core::GetGameEngine()->renderingthread = std::make_shared<ImmediateRenderThread>();
        WriteProjectFile("Shaders/PBR.fam", R"({"shaderfamily": {}})");
        WriteProjectFile("Shaders/Root.fam", R"({"shaderfamily": {"static": {"float": {"opaque": {"default": {
            "base": {"vertex": "Shaders/Base.vert.spv", "fragment": "Shaders/Base.frag.spv"}}}}}}})");
        WriteProjectFile("Shaders/Base.vert.spv", CompiledModule("Plain.vert.spv"));
        WriteProjectFile("Shaders/Base.frag.spv", CompiledModule("Plain.frag.spv"));
        WriteProjectFile("Shaders/Base.comp.spv", CompiledModule("Plain.comp.spv"));
        WriteProjectFile("Textures/NotAnImage.png", "not an image");
    }
}
