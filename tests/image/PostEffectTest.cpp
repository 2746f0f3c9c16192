/*
 * Checks how the JSON of a post effect file becomes a PostEffect and its render twin, and which
 * malformed files are refused. The fixture puts two compiled shader modules into the project
 * folder; its Read helper writes a JSON text to fx.json and loads it. What the loader stores
 * directly in the twin can be checked at once, while shader modules and the release of an old twin
 * show up after Run() has carried out the queued render commands. Refusals are checked by a null
 * result and, in places, by the printed line.
 */
#include "ImageAssetFixture.h"

#include "image/PostEffect.h"
#include "image/Shader.h"
#include "image/ShaderModule.h"
#include "math/ScalarMath.h"
#include "render/RenderPostEffect.h"
#include "render/RenderShader.h"
#include "render/vulkan/RenderShaderModule.h"

#include <gmock/gmock.h>

#include <array>
#include <stdexcept>
#include <string>

using namespace Vornek;
using namespace Vornek::Testing;
using testing::ElementsAre;

namespace
{
    class PostEffectTest : public ImageAssetTest
    {
    protected:
        void SetUp() override
        {
            // A fatal failure ends just the function it happens in, so without this check the
            // writes below would go on after a failed base set-up.
            ASSERT_NO_FATAL_FAILURE(ImageAssetTest::SetUp());
            // The effect files below name just a fragment module; the loader takes the vertex
            // stage from this path by itself.
            Write("Shaders/PostEffect.vert.spv", CompiledModule("Plain.vert.spv"));
            Write("Shaders/Blur.frag.spv", CompiledModule("Plain.frag.spv"));
        }

        // Each call overwrites the same file, so the default is LOAD_UNMANAGED: a cached load
        // would hand back the effect of an earlier text. The result is null when the file is
        // refused.
        std::shared_ptr<PostEffect> Read(const std::string& text, LoadFlags flags = LOAD_UNMANAGED)
        {
            Write("fx.json", text);
            return LoadPostEffect(u"fx.json", flags);
        }
    };
}

TEST_F(PostEffectTest, OneSubpassBuildsItsShaderFromTheCommonVertexAndItsFragment)
{
    auto effect = Read(R"({"posteffect": {"subpasses": [{"shader": {"float32": {"fragment": "Shaders/Blur.frag.spv"}}}]}})");
    ASSERT_NE(effect, nullptr);
    const auto& twin = *effect->renderposteffect;
    EXPECT_TRUE(twin.textures.empty());
    ASSERT_EQ(twin.subpasses.size(), 1u);
    const auto& subpass = twin.subpasses[0];
    ASSERT_NE(subpass.shaders[0], nullptr);
    EXPECT_EQ(subpass.shaders[1], nullptr);
    // -1 marks an unused slot; a subpass has four attachment slots and eight sampler slots.
    EXPECT_THAT(subpass.colorattachments, ElementsAre(-1, -1, -1, -1));
    EXPECT_THAT(subpass.samplers, ElementsAre(-1, -1, -1, -1, -1, -1, -1, -1));
    EXPECT_EQ(subpass.miplevel, 0);
    ASSERT_EQ(effect->shaders.size(), 1u);
    const auto& shader = effect->shaders[0][0];
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->modules[SHADER_VERTEX]->path, WString(ProjectPrefix() + "Shaders/PostEffect.vert.spv"));
    EXPECT_EQ(shader->modules[SHADER_FRAGMENT]->path, WString(ProjectPrefix() + "Shaders/Blur.frag.spv"));
    // The modules reach the shader's twin through queued commands, so GetModule can be compared
    // after this call.
    Run();
    EXPECT_EQ(subpass.shaders[0]->GetModule(SHADER_FRAGMENT), shader->modules[SHADER_FRAGMENT]->rendermodule);
}

TEST_F(PostEffectTest, ASubpassNeedsAShaderObjectButNotItsFloat32)
{
    // An empty "shader" object is enough to load and leaves the twin without a shader. The refused
    // cases after it lack the "shader" key or have an array or object where the other is expected.
    auto empty = Read(R"({"posteffect": {"subpasses": [{"shader": {}}]}})");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->renderposteffect->subpasses[0].shaders[0], nullptr);
    EXPECT_EQ(Read(R"({"posteffect": {"subpasses": [{}]}})"), nullptr);
    EXPECT_EQ(Read(R"({"posteffect": {"subpasses": {}}})"), nullptr);
    EXPECT_EQ(Read(R"({"posteffect": []})"), nullptr);
    EXPECT_EQ(Read("[]"), nullptr);
    // A fragment that is named but cannot be loaded fails the whole effect, unlike one that is not
    // named.
    EXPECT_EQ(Read(R"({"posteffect": {"subpasses": [{"shader": {"float32": {"fragment": "Shaders/None.frag.spv"}}}]}})",
                   LoadFlags(LOAD_UNMANAGED | LOAD_QUIET)),
              nullptr);
}

TEST_F(PostEffectTest, AttachmentsAndSamplersMustNameTheEffectsTextures)
{
    // The effect has no textures, so even index 0 is out of range.
    EXPECT_EQ(Read(R"({"posteffect": {"subpasses": [{"shader": {}, "colorattachments": [0]}]}})"), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: Color attachment index out of range (0)"));
    EXPECT_TRUE(PrintedLines::Contains("Error: Failed to load posteffect \"fx.json\"."));

    // The first texture is empty to show the default format, 97. The second sets each value
    // itself, and the subpass refers to it by index 1.
    auto effect = Read(R"({"posteffect": {"textures": [{}, {"size": [0.5, 0.25], "miplevels": 4, "format": 37}],
        "subpasses": [{"shader": {}, "colorattachments": [1, true], "samplers": ["DEPTH", 1], "mipLevel": 2}]}})");
    ASSERT_NE(effect, nullptr);
    const auto& twin = *effect->renderposteffect;
    ASSERT_EQ(twin.textures.size(), 2u);
    EXPECT_EQ(twin.textures[1].size, Vec2(0.5f, 0.25f));
    EXPECT_EQ(twin.textures[1].miplevels, 4);
    EXPECT_EQ(twin.textures[1].format, 37);
    EXPECT_EQ(twin.textures[0].format, 97);
    // JSON true counts as index 1, so both attachments name the second texture.
    EXPECT_THAT(twin.subpasses[0].colorattachments, ElementsAre(1, 1, -1, -1));
    // The name "DEPTH" is stored as -4, a negative value that cannot clash with a texture index or
    // with -1 for unused.
    EXPECT_THAT(twin.subpasses[0].samplers, ElementsAre(-4, 1, -1, -1, -1, -1, -1, -1));
    EXPECT_EQ(twin.subpasses[0].miplevel, 2);

    // Sampler names are case-sensitive: "depth" is refused where "DEPTH" was taken above.
    EXPECT_EQ(Read(R"({"posteffect": {"textures": [{}], "subpasses": [{"shader": {}, "samplers": ["depth"]}]}})"),
              nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: Unknown sampler \"depth\""));
    EXPECT_EQ(Read(R"({"posteffect": {"textures": [{}], "subpasses": [{"shader": {}, "samplers": [3]}]}})"), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: Sampler index out of range (3)"));
    EXPECT_EQ(Read(R"({"posteffect": {"textures": [{}], "subpasses": [{"shader": {}, "samplers": [{"a": 1}]}]}})"),
              nullptr);
    EXPECT_EQ(Read(R"({"posteffect": {"textures": [{}], "subpasses": [{"shader": {}, "colorattachments": ["x"]}]}})"),
              nullptr);
}

// Whole numbers written as 4.0 are the integers they stand for wherever the file expects a non-negative integer;
// a fraction that is not zero is no integer: the member is not taken, and a sampler index is refused as unknown.
TEST_F(PostEffectTest, IntegersWrittenWithAZeroFractionAreThoseIntegers)
{
    // Splices the numbers in as raw text, so that the parser meets the exact spelling, such as 4.0
    // or 3.7e1.
    const auto read = [&](const std::string& levels, const std::string& format, const std::string& sampler,
                          const std::string& level) {
        return Read(R"({"posteffect": {"textures": [{}, {"miplevels": )" + levels + R"(, "format": )" + format +
                    R"(}], "subpasses": [{"shader": {}, "samplers": [)" + sampler + R"(], "mipLevel": )" + level +
                    "}]}}");
    };
    // The three rows spell the same four values, so one set of expectations serves them all.
    for (const auto& [levels, format, sampler, level] :
         {std::array<const char*, 4>{"4", "37", "1", "2"}, {"4.0", "37.0", "1.0", "2.0"}, {"4e0", "3.7e1", "1E0", "2.00"}})
    {
        SCOPED_TRACE(std::string(levels) + " " + format + " " + sampler + " " + level);
        auto effect = read(levels, format, sampler, level);
        ASSERT_NE(effect, nullptr);
        const auto& twin = *effect->renderposteffect;
        EXPECT_EQ(twin.textures[1].miplevels, 4);
        EXPECT_EQ(twin.textures[1].format, 37);
        EXPECT_EQ(twin.subpasses[0].samplers[0], 1);
        EXPECT_EQ(twin.subpasses[0].miplevel, 2);
    }
    // The sampler stays a whole number here because a bad one would refuse the file. The other
    // three fall back to their defaults: 1 level, format 97 and mip level 0.
    auto fractions = read("4.5", "37.25", "1", "2.5");
    ASSERT_NE(fractions, nullptr);
    EXPECT_EQ(fractions->renderposteffect->textures[1].miplevels, 1);
    EXPECT_EQ(fractions->renderposteffect->textures[1].format, 97);
    EXPECT_EQ(fractions->renderposteffect->subpasses[0].miplevel, 0);
    EXPECT_EQ(read("4", "37", "1.5", "2"), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: Unknown sampler \"1.5\""));
}

TEST_F(PostEffectTest, ParametersKeepIntegerBitsAndStopAt64)
{
    // These 66 entries follow four others, 70 in all, so the list runs past the 64 that are kept
    // and index 63 is the last one filled.
    std::string parameters;
    for (int i = 0; i < 66; ++i)
        parameters += std::string(i ? "," : "") + R"({"value": 2.5})";
    auto effect = Read(R"({"posteffect": {"parameters": [{"value": 1}, {"value": 1.0}, 7, {"value": true}, )" +
                       parameters + R"(], "deferIndirectLighting": true, "subpasses": []}})");
    ASSERT_NE(effect, nullptr);
    // A number written without a fraction keeps its integer bits, so 1 is stored as 0x00000001 and
    // not as the bits of 1.0f, 0x3F800000.
    EXPECT_EQ(FloatBitsToUint(effect->parameters[0]), 1u);
    EXPECT_EQ(effect->parameters[1], 1.0f);
    // Neither 7 nor {"value": true} gives a number, yet each takes up its slot as 0; otherwise the
    // 2.5 entries would start at index 2.
    EXPECT_EQ(effect->parameters[2], 0.0f);
    EXPECT_EQ(effect->parameters[3], 0.0f);
    EXPECT_EQ(effect->parameters[63], 2.5f);
    EXPECT_TRUE(effect->renderposteffect->deferindirectlighting);
    EXPECT_FALSE(effect->SetParameter("strength", 1.0f));
}

TEST_F(PostEffectTest, ATextureThatIsNotAnObjectTakesNoIndex)
{
    // The 5 is skipped, so the format 10 texture gets index 1 and not 2. Attachment and sampler
    // indices therefore count just the objects, unlike the parameter list, where a bad entry keeps
    // its slot.
    auto effect = Read(R"({"posteffect": {"textures": [{"format": 9}, 5, {"format": 10}], "subpasses": []}})");
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->renderposteffect->textures.size(), 2u);
    EXPECT_EQ(effect->renderposteffect->textures[1].format, 10);
}

TEST_F(PostEffectTest, AMissingFileSaysLoadingAndFailingWhateverTheFlags)
{
    // LOAD_QUIET does not silence these two lines. The list is exact, so a further line about
    // reading the file would fail the test.
    EXPECT_EQ(LoadPostEffect(u"none.json", LOAD_QUIET), nullptr);
    EXPECT_THAT(PrintedLines::Lines(), ElementsAre("Loading posteffect \"none.json\"",
                                                   "Error: Failed to load posteffect \"none.json\"."));
}

TEST_F(PostEffectTest, AResetDiscardsTheOldTwinOnTheRenderThread)
{
    // LOAD_DEFAULT puts the effect in the cache, which is why loading the same path again returns
    // the same object.
    auto effect = Read(R"({"posteffect": {"subpasses": []}})", LOAD_DEFAULT);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(LoadPostEffect(u"fx.json"), effect);
    // Kept as a plain address to look up the twin's recorded lines later; it is not dereferenced,
    // since the twin is replaced by Reload.
    const void* old = effect->renderposteffect.get();
    ASSERT_TRUE(effect->Reload(LOAD_DEFAULT));
    EXPECT_NE(effect->renderposteffect.get(), old);
    Run();
    EXPECT_THAT(twins.LinesOf(old), ElementsAre("RenderPostEffect::Release"));
    EXPECT_THROW(effect->Copy(), std::runtime_error);
}
