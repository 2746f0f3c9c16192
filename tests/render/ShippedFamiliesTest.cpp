// The shader families the engine ships, read from the build's data folder the way the engine reads them: each loads
// without an error line, every module it names exists and passes the SPIR-V validator, and the entries the renderer
// looks up for each pass hold shaders of the intended modules.

#include "../support/FreshCoreState.h"
#include "../support/RecordingRenderThread.h"

#include "core/EventId.h"
#include "core/Events.h"
#include "core/Paths.h"
#include "image/ShaderFamily.h"
#include "image/ShaderModule.h"
#include "platform/ChildProcess.h"
#include "render/RenderShader.h"
#include "render/RenderShaderFamily.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    const char* const StageKeys[] = {"vertex", "tessellationControl", "tessellationEvaluation",
                                     "geometry", "fragment", "compute", "animation", "transparency"};

    // Every module path a family document names, wherever it stands.
    void CollectModules(const nlohmann::json& value, std::set<std::string>& paths)
    {
        if (!value.is_object())
            return;
        for (const auto& [key, member] : value.items())
        {
            if (member.is_string() && std::find(std::begin(StageKeys), std::end(StageKeys), key) != std::end(StageKeys))
                paths.insert(member.get<std::string>());
            CollectModules(member, paths);
        }
    }

    // The families load from the data folder as the current folder; printed lines are collected.
    class ShippedFamilies : public testing::Test
    {
    protected:
        void SetUp() override
        {
            previousfolder = CurrentDir();
            ASSERT_TRUE(ChangeDir(WString(VORNEK_DATA_DIR)));
            ListenEvent(
                EVENT_PRINT, nullptr,
                [](const Event& event, std::shared_ptr<Object> extra) {
                    static_cast<Printed&>(*extra).lines.push_back(event.text.ToUtf8String());
                    return true;
                },
                printed);
        }

        void TearDown() override
        {
            renderthread.Run();
            ChangeDir(previousfolder);
        }

        std::vector<std::string> ErrorLines() const
        {
            std::vector<std::string> errors;
            for (const std::string& line : printed->lines)
                if (line.rfind("Error", 0) == 0)
                    errors.push_back(line);
            return errors;
        }

        std::shared_ptr<ShaderFamily> Load(const std::string& name)
        {
            auto family = LoadShaderFamily(WString("Shaders/" + name + ".fam"), LOAD_UNMANAGED);
            renderthread.Run();
            return family;
        }

        // The file name of the module at a stage of the shader stored at an entry, "" for none, "no shader".
        std::string ModuleName(const ShaderFamily& family, bool masked, int pass, int animated, int transparent,
                               int stage)
        {
            const auto shader = family.renderfamily->GetShader(masked, 1, pass, animated, transparent, 0);
            if (!shader)
                return "no shader";
            const auto rendermodule = shader->GetModule(stage);
            if (!rendermodule)
                return "";
            for (const auto& module : family.modules)
                if (module->rendermodule == rendermodule)
                    return std::filesystem::path(module->GetPath().ToUtf8String()).filename().string();
            return "unknown module";
        }

        FreshCoreState corestate;
        RecordingRenderThread renderthread;
        WString previousfolder;
        struct Printed : Object
        {
            std::vector<std::string> lines;
        };
        std::shared_ptr<Printed> printed = std::make_shared<Printed>();
    };

    const char* const Families[] = {"PBR", "SpecularGloss", "Sky", "Terrain", "Unlit", "WidgetBlock"};
}

TEST_F(ShippedFamilies, LoadWithoutErrorsAndNameOnlyValidModules)
{
    for (const char* name : Families)
    {
        SCOPED_TRACE(name);
        printed->lines.clear();
        const auto family = Load(name);
        ASSERT_TRUE(family);
        EXPECT_EQ(ErrorLines(), std::vector<std::string>{});

        std::set<std::string> modules;
        CollectModules(family->GetDocument(), modules);
        EXPECT_FALSE(modules.empty());
        for (const std::string& module : modules)
        {
            SCOPED_TRACE(module);
            ASSERT_TRUE(std::filesystem::is_regular_file(module));
            const auto checked = Platform::RunChild({SPIRV_VAL_PROGRAM, "--target-env", "vulkan1.3", module});
            EXPECT_TRUE(checked.started);
            EXPECT_EQ(checked.exitCode, 0);
        }
    }
}

// The lit families (metal-roughness and specular-glossiness) draw every pass with the same vertex stages (a probe's
// capture with their probe forms); their colour passes have fragment stages of their own, whose transparent entries
// (the blended batches of a refracting camera) are the refraction stages, and the depth passes share the masked
// depth stage.
TEST_F(ShippedFamilies, EveryPassOfTheLitFamiliesHasItsShader)
{
    struct Entry
    {
        bool masked;
        int pass, animated, transparent;
        std::string vertex, fragment;
    };
    const Entry entries[] = {
        {false, 0, 0, 0, "Surface.vert.spv", "@.frag.spv"},
        {false, 0, 1, 0, "SurfaceSkinned.vert.spv", "@.frag.spv"},
        {false, 0, 0, 1, "Surface.vert.spv", "@Refraction.frag.spv"},
        {false, 0, 1, 1, "Surface.vert.spv", "@Refraction.frag.spv"},
        {false, 1, 0, 0, "Surface.vert.spv", ""},
        {false, 1, 1, 0, "SurfaceSkinned.vert.spv", ""},
        {false, 2, 0, 0, "Shadow.vert.spv", ""},
        {false, 2, 1, 0, "ShadowSkinned.vert.spv", ""},
        {false, 3, 0, 0, "SurfaceProbe.vert.spv", "@Probe.frag.spv"},
        {false, 3, 1, 0, "SurfaceSkinnedProbe.vert.spv", "@Probe.frag.spv"},
        {true, 3, 0, 0, "SurfaceProbe.vert.spv", "@MaskedProbe.frag.spv"},
        {true, 3, 1, 0, "SurfaceSkinnedProbe.vert.spv", "@MaskedProbe.frag.spv"},
        {true, 0, 0, 0, "Surface.vert.spv", "@Masked.frag.spv"},
        {true, 0, 1, 0, "SurfaceSkinned.vert.spv", "@Masked.frag.spv"},
        {true, 1, 0, 0, "Surface.vert.spv", "DepthMasked.frag.spv"},
        {true, 1, 1, 0, "SurfaceSkinned.vert.spv", "DepthMasked.frag.spv"},
        {true, 2, 0, 0, "Shadow.vert.spv", "DepthMasked.frag.spv"},
        {true, 2, 1, 0, "ShadowSkinned.vert.spv", "DepthMasked.frag.spv"},
    };
    for (const std::string name : {"PBR", "SpecularGloss"})
    {
        const auto family = Load(name);
        ASSERT_TRUE(family) << name;
        for (const Entry& entry : entries)
        {
            SCOPED_TRACE(testing::Message() << name << " masked " << entry.masked << " pass " << entry.pass
                                            << " animated " << entry.animated << " transparent " << entry.transparent);
            std::string fragment = entry.fragment;
            if (const size_t at = fragment.find('@'); at != std::string::npos)
                fragment.replace(at, 1, name);
            EXPECT_EQ(ModuleName(*family, entry.masked, entry.pass, entry.animated, entry.transparent, 0), entry.vertex);
            EXPECT_EQ(ModuleName(*family, entry.masked, entry.pass, entry.animated, entry.transparent, 4), fragment);
        }
    }
}

TEST_F(ShippedFamilies, TheOtherFamiliesDrawWithTheirOwnStages)
{
    const auto sky = Load("Sky");
    const auto unlit = Load("Unlit");
    const auto widgets = Load("WidgetBlock");
    const auto terrain = Load("Terrain");
    ASSERT_TRUE(sky && unlit && widgets && terrain);
    EXPECT_EQ(ModuleName(*sky, false, 0, 0, 0, 0), "Sky.vert.spv");
    EXPECT_EQ(ModuleName(*sky, false, 0, 0, 0, 4), "Sky.frag.spv");
    EXPECT_EQ(ModuleName(*sky, false, 3, 0, 0, 4), "Sky.frag.spv");
    EXPECT_EQ(ModuleName(*unlit, false, 0, 0, 0, 4), "Unlit.frag.spv");
    EXPECT_EQ(ModuleName(*unlit, true, 0, 0, 0, 4), "UnlitMasked.frag.spv");
    EXPECT_EQ(ModuleName(*unlit, false, 0, 0, 1, 4), "UnlitRefraction.frag.spv");
    EXPECT_EQ(ModuleName(*unlit, false, 3, 0, 0, 4), "UnlitProbe.frag.spv");
    EXPECT_EQ(ModuleName(*unlit, false, 0, 1, 0, 0), "SurfaceSkinned.vert.spv");
    // Interface blocks in 3D take the unlit family as their root.
    EXPECT_EQ(ModuleName(*widgets, false, 0, 0, 0, 4), "Unlit.frag.spv");
    EXPECT_EQ(ModuleName(*widgets, false, 0, 0, 1, 4), "UnlitRefraction.frag.spv");
    // Terrain: its own vertex stage everywhere; holes (the mask material) in every pass.
    EXPECT_EQ(ModuleName(*terrain, false, 0, 0, 0, 0), "Terrain.vert.spv");
    EXPECT_EQ(ModuleName(*terrain, false, 0, 0, 0, 4), "Terrain.frag.spv");
    EXPECT_EQ(ModuleName(*terrain, true, 0, 0, 0, 4), "TerrainMasked.frag.spv");
    EXPECT_EQ(ModuleName(*terrain, false, 1, 0, 0, 4), "");
    EXPECT_EQ(ModuleName(*terrain, true, 1, 0, 0, 4), "TerrainDepthMasked.frag.spv");
    EXPECT_EQ(ModuleName(*terrain, true, 2, 0, 0, 0), "TerrainShadow.vert.spv");
    EXPECT_EQ(ModuleName(*terrain, false, 0, 1, 0, 0), "no shader");
}
