#pragma once

// The project folder of the image-reader fuzz targets: the shader modules the tests compile and a few files a
// material or family may name, with render commands run at once.

#include "tests/support/FuzzFolder.h"

#include <iterator>

namespace Vornek::Fuzzing
{
    inline std::string CompiledModule(const std::string& name)
    {
        std::ifstream file(std::string(VORNEK_IMAGE_SHADER_DIR) + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Fills the project folder (already entered) and runs render commands at once.
    inline void FillProject()
    {
        RunRenderCommandsAtOnce();
        WriteProjectFile("Shaders/PBR.fam", R"({"shaderfamily": {}})");
        WriteProjectFile("Shaders/Root.fam", R"({"shaderfamily": {"static": {"float": {"opaque": {"default": {
            "base": {"vertex": "Shaders/Base.vert.spv", "fragment": "Shaders/Base.frag.spv"}}}}}}})");
        WriteProjectFile("Shaders/Base.vert.spv", CompiledModule("Plain.vert.spv"));
        WriteProjectFile("Shaders/Base.frag.spv", CompiledModule("Plain.frag.spv"));
        WriteProjectFile("Shaders/Base.comp.spv", CompiledModule("Plain.comp.spv"));
        WriteProjectFile("Textures/NotAnImage.png", "not an image");
    }

    // Makes the project folder, enters it and fills it; call once from LLVMFuzzerInitialize.
    inline void OpenProject()
    {
        OpenProjectFolder();
        FillProject();
    }
}
