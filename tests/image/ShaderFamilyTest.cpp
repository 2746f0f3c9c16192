/*
 * Checks how the nested JSON of a shader family file becomes shaders stored in a render twin under
 * six values: masked, primitive, pass, animated, transparent and group. Loading queues one
 * SetShader command per entry; Sent() runs the queue and returns those commands as text, and
 * ModuleAt then reads the stored modules back from the twin, so it has to come after Sent(). The
 * other tests cover inheritance through "root", the nesting limit, files of the wrong shape,
 * modules that cannot be used, and the cache.
 */
#include "ImageAssetFixture.h"

#include "image/Shader.h"
#include "image/ShaderFamily.h"
#include "image/ShaderModule.h"
#include "image/Texture.h"
#include "render/RenderShader.h"
#include "render/RenderShaderFamily.h"
#include "render/vulkan/RenderShaderModule.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

using namespace Vornek;
using namespace Vornek::Testing;
using testing::ElementsAre;

namespace
{
    class ShaderFamilyTest : public ImageAssetTest
    {
    protected:
        void SetUp() override
        {
            // Stops here if the base set-up failed fatally, because such a failure returns from
            // the base function alone.
            ASSERT_NO_FATAL_FAILURE(ImageAssetTest::SetUp());
            // Base and Skin hold the same bytes, as do the two fragment files, so tests must tell
            // modules apart by path or twin and not by content.
            Write("Shaders/Base.vert.spv", CompiledModule("Plain.vert.spv"));
            Write("Shaders/Skin.vert.spv", CompiledModule("Plain.vert.spv"));
            Write("Shaders/Base.frag.spv", CompiledModule("Plain.frag.spv"));
            Write("Shaders/Glass.frag.spv", CompiledModule("Plain.frag.spv"));
        }

        // SetShader commands as (masked primitive pass animated transparent group) with the shader's twin or null.
        std::vector<std::string> Sent()
        {
            // Run() empties the command queue, so a second call would miss the commands of the
            // first. Tests that need the result more than once keep it in a variable.
            std::vector<std::string> sent;
            for (const std::string& line : Only(Run(), "RenderShaderFamily::SetShader "))
                sent.push_back(line.substr(std::string("RenderShaderFamily::SetShader ").size()));
            return sent;
        }

        static std::string Entry(const std::string& shader, const std::string& rest)
        {
            return shader + " " + rest;
        }
    };

    const char* const OneBase = R"({"shaderfamily": {"static": {"float": {"opaque": {"default": {
        "base": {"vertex": "Shaders/Base.vert.spv", "fragment": "Shaders/Base.frag.spv"}}}}}}})";

    // The twin of the shader stored at an entry, and its module at a stage.
    std::shared_ptr<Render::RenderShaderModule> ModuleAt(const ShaderFamily& family, bool masked, int primitive,
                                                         int pass, int animated, int transparent, int group, int stage)
    {
        // An entry that was given no shader yields null, and so does an entry whose SetShader
        // command has not been run yet.
        auto shader = family.renderfamily->GetShader(masked, primitive, pass, animated, transparent, group);
        return shader ? shader->GetModule(stage) : nullptr;
    }
}

TEST_F(ShaderFamilyTest, OneBaseEntrySendsExactlyOneCommand)
{
    Write("Shaders/One.fam", OneBase);
    auto family = LoadShaderFamily(u"Shaders/One.fam");
    ASSERT_NE(family, nullptr);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // Read from the left: opaque, so not masked; "default" is primitive 1; "base" is pass 0; not
    // animated; not transparent; "static" is group 0.
    EXPECT_THAT(sent[0], testing::EndsWith(" false 1 0 0 0 0"));
    // With a start position of 0, rfind matches at the front alone, so this says that the line
    // does not begin with "null" and a real shader was sent.
    EXPECT_NE(sent[0].rfind("null", 0), 0u);
    auto vertex = ModuleAt(*family, false, 1, 0, 0, 0, 0, SHADER_VERTEX);
    auto fragment = ModuleAt(*family, false, 1, 0, 0, 0, 0, SHADER_FRAGMENT);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(vertex->GetStage(), SHADER_VERTEX);
    EXPECT_EQ(family->modules.size(), 2u);
    // The family loads its two modules without a "Loading" line for either of them.
    EXPECT_THAT(PrintedLines::Lines(), ElementsAre("Loading shader family \"Shaders/One.fam\""));
}

TEST_F(ShaderFamilyTest, MasksPrimitivesGroupsAndPassesGoToTheirOwnEntries)
{
    // Covers the remaining keys: "triangles" is primitive 3 and "quads" 4, "mask" sets masked,
    // "dynamic" is group 1, and "depthPass", "shadow" and "transparency" are passes 1, 2 and 3.
    Write("Shaders/Many.fam", R"({"shaderfamily": {
        "static": {"float": {
            "opaque": {"default": {"base": {"vertex": "Shaders/Base.vert.spv"}},
                       "triangles": {"base": {"vertex": "Shaders/Base.vert.spv"}}},
            "mask": {"default": {"base": {"vertex": "Shaders/Base.vert.spv"}}}}},
        "dynamic": {"float": {"opaque": {"quads": {
            "depthPass": {"vertex": "Shaders/Base.vert.spv", "animation": "Shaders/Skin.vert.spv"},
            "shadow": {"vertex": "Shaders/Base.vert.spv"},
            "transparency": {"vertex": "Shaders/Base.vert.spv", "fragment": "Shaders/Glass.frag.spv"}}}}}}})");
    auto family = LoadShaderFamily(u"Shaders/Many.fam");
    ASSERT_NE(family, nullptr);
    std::vector<std::string> entries;
    // Drops the shader's text before the first space and keeps the six values.
    for (const std::string& line : Sent())
        entries.push_back(line.substr(line.find(' ') + 1));
    // The order is the loader's own and not the alphabetical one in which nlohmann::json keeps its
    // keys: static comes before dynamic and opaque before mask. An "animation" stage adds an
    // animated entry right after the plain one, as in "false 4 1 1 0 1".
    EXPECT_THAT(entries, ElementsAre("false 1 0 0 0 0", "false 3 0 0 0 0", "true 1 0 0 0 0", "false 4 1 0 0 1",
                                     "false 4 1 1 0 1", "false 4 2 0 0 1", "false 4 3 0 0 1"));
    // An "animation" module is a vertex module too and takes the vertex stage of the animated
    // entry.
    EXPECT_EQ(ModuleAt(*family, false, 4, 1, 1, 0, 1, SHADER_VERTEX)->GetStage(), SHADER_VERTEX);
}

TEST_F(ShaderFamilyTest, TransparencySendsTwoEntriesWithOneShaderOfTheBaseVertexAndItsFragment)
{
    // Inside "base", "transparency" is a fragment path that gives the transparent entries of pass
    // 0. As a key beside "base" it is an object and stands for pass 3.
    Write("Shaders/Glass.fam", R"({"shaderfamily": {"static": {"float": {"opaque": {"default": {"base": {
        "vertex": "Shaders/Base.vert.spv", "fragment": "Shaders/Base.frag.spv",
        "animation": "Shaders/Skin.vert.spv", "transparency": "Shaders/Glass.frag.spv"}}}}}}})");
    auto family = LoadShaderFamily(u"Shaders/Glass.fam");
    ASSERT_NE(family, nullptr);
    const auto sent = Sent();
    // Plain, animated, transparent, and transparent with animation, in that order.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_THAT(sent[1], testing::EndsWith(" false 1 0 1 0 0"));
    EXPECT_THAT(sent[2], testing::EndsWith(" false 1 0 0 1 0"));
    EXPECT_THAT(sent[3], testing::EndsWith(" false 1 0 1 1 0"));
    // The same twin text in both commands shows that the two transparent entries share one shader.
    // It is built with the base vertex module, so the "animation" stage plays no part in it, even
    // in the animated entry.
    EXPECT_EQ(sent[2].substr(0, sent[2].find(' ')), sent[3].substr(0, sent[3].find(' ')));
    // The family's load left these modules in the cache, so this returns the same objects and
    // their twins can be compared by pointer.
    auto base = LoadShaderModule(u"Shaders/Base.vert.spv", LOAD_QUIET);
    auto glass = LoadShaderModule(u"Shaders/Glass.frag.spv", LOAD_QUIET);
    EXPECT_EQ(ModuleAt(*family, false, 1, 0, 0, 1, 0, SHADER_VERTEX), base->rendermodule);
    EXPECT_EQ(ModuleAt(*family, false, 1, 0, 0, 1, 0, SHADER_FRAGMENT), glass->rendermodule);
}

// Pass 3 (what a probe's capture draws with) takes an "animation" vertex stage as the other passes do; a "refraction"
// key in "base" names nothing: the blended batches of a refracting camera take base's "transparency".
TEST_F(ShaderFamilyTest, PassThreeTakesAnAnimationStageAndARefractionKeyIsNotRead)
{
    Write("Shaders/Probe.fam", R"({"shaderfamily": {"static": {"float": {"opaque": {"default": {
        "base": {"vertex": "Shaders/Base.vert.spv", "refraction": "Shaders/Glass.frag.spv"},
        "transparency": {"vertex": "Shaders/Base.vert.spv", "animation": "Shaders/Skin.vert.spv"}}}}}}})");
    auto family = LoadShaderFamily(u"Shaders/Probe.fam");
    ASSERT_NE(family, nullptr);
    std::vector<std::string> entries;
    for (const std::string& line : Sent())
        entries.push_back(line.substr(line.find(' ') + 1));
    // Three commands and no more: had "refraction" been read as a fragment stage of its own, a
    // further entry would appear here.
    EXPECT_THAT(entries, ElementsAre("false 1 0 0 0 0", "false 1 3 0 0 0", "false 1 3 1 0 0"));
    auto skin = LoadShaderModule(u"Shaders/Skin.vert.spv", LOAD_QUIET);
    EXPECT_EQ(ModuleAt(*family, false, 1, 3, 1, 0, 0, SHADER_VERTEX), skin->rendermodule);
}

TEST_F(ShaderFamilyTest, ARootIsMergedMemberByMemberAndDotSlashIsTheFamilysFolder)
{
    // The root and the family both have "dynamic", but just the root has "static". That separates
    // a member that is inherited from one that is replaced.
    Write("Shaders/Sub/common.fam", R"({"shaderfamily": {
        "static": {"float": {"opaque": {"default": {"base": {"vertex": "Shaders/Base.vert.spv"}}}}},
        "dynamic": {"float": {"opaque": {"triangles": {"base": {"vertex": "Shaders/Base.vert.spv"}}}}}}})");
    Write("Shaders/Sub/x.fam", R"({"shaderfamily": {"root": "./common.fam",
        "dynamic": {"float": {"mask": {"quads": {"base": {"vertex": "Shaders/Skin.vert.spv"}}}}}}})");
    auto family = LoadShaderFamily(u"Shaders/Sub/x.fam");
    ASSERT_NE(family, nullptr);
    ASSERT_NE(family->root, nullptr);
    // "./common.fam" is resolved against the folder of x.fam, Shaders/Sub, and not against the
    // project folder.
    EXPECT_EQ(family->root->path, WString(ProjectPrefix() + "Shaders/Sub/common.fam"));
    const nlohmann::json& document = family->GetDocument();
    // The merged document takes "static" whole from the root. The family's own "dynamic" replaces
    // the root's entirely, so "opaque" is gone and not merged in at a deeper level. The key tested
    // last goes through contains(), because operator[] on a const nlohmann::json requires the key
    // to exist.
    EXPECT_TRUE(document["static"]["float"]["opaque"].contains("default"));
    EXPECT_FALSE(document["dynamic"]["float"].contains("opaque"));
    EXPECT_TRUE(document["dynamic"]["float"]["mask"].contains("quads"));
    // The properties hold what the family's own file says, without the members taken from the
    // root.
    EXPECT_FALSE(family->properties.find("static") != family->properties.end());
    EXPECT_TRUE(family->properties.find("root") != family->properties.end());
}

TEST_F(ShaderFamilyTest, ACyclicRootFailsTheLoadWithALine)
{
    // A names B by a path from the project folder and B names A by "./", so the cycle has to be
    // found on resolved paths and not on the text of "root".
    Write("Shaders/A.fam", R"({"shaderfamily": {"root": "Shaders/B.fam"}})");
    Write("Shaders/B.fam", R"({"shaderfamily": {"root": "./A.fam"}})");
    Write("Shaders/Self.fam", R"({"shaderfamily": {"root": "./Self.fam"}})");
    EXPECT_EQ(LoadShaderFamily(u"Shaders/A.fam"), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: Shader family \"Shaders/A.fam\" is its own root, through the families "
                                       "that extend it."));
    EXPECT_EQ(LoadShaderFamily(u"Shaders/Self.fam", LOAD_QUIET), nullptr);
    // B was loaded on the way to A's root and failed along with it, so it must not be left in the
    // cache.
    EXPECT_EQ(FindCachedAsset(u"Shaders/B.fam"), nullptr);
}

TEST_F(ShaderFamilyTest, FilesOfTheWrongShapeFailWithALineAndNeverRaise)
{
    Write("Shaders/Array.fam", "[1, 2, 3]");
    Write("Shaders/Float.fam", R"({"shaderfamily": {"static": {"float": "fast"}}})");
    // Wrong types are treated differently by depth: a "float" that is no object fails the load,
    // while a "base" that is no object is passed over and the family still loads.
    Write("Shaders/Text.fam", R"({"shaderfamily": {"static": {"float": {"opaque": {"default": {"base": 5}}}}}})");
    Write("Shaders/None.fam", R"({"other": {}})");
    Write("Shaders/Broken.fam", R"({"shaderfamily": {// no comments
        }})");
    EXPECT_EQ(LoadShaderFamily(u"Shaders/Array.fam", LOAD_QUIET), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: Shader family file \"Shaders/Array.fam\" does not hold an object."));
    EXPECT_EQ(LoadShaderFamily(u"Shaders/Float.fam", LOAD_QUIET), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: Shader family \"Shaders/Float.fam\": \"float\" of \"static\" is not an "
                                       "object."));
    EXPECT_NE(LoadShaderFamily(u"Shaders/Text.fam", LOAD_QUIET), nullptr);
    EXPECT_EQ(LoadShaderFamily(u"Shaders/None.fam", LOAD_QUIET), nullptr);
    // The parser's message is looked for on standard output, so capturing has to start before the
    // load.
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadShaderFamily(u"Shaders/Broken.fam", LOAD_QUIET), nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::HasSubstr("parse error"));
}

TEST_F(ShaderFamilyTest, AFamilyNestedTooDeeplyFailsWithALineAndOneWithinTheLimitLoads)
{
    // The two enclosing objects count as levels as well: 998 arrays make exactly 1000, which
    // loads, while 1000 arrays make 1002, which does not.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    Write("Shaders/Deep.fam", R"({"shaderfamily": {"extra": )" + nested(1000) + "}}");
    Write("Shaders/Deeper.fam", R"({"shaderfamily": {"extra": )" + nested(20000) + "}}");
    Write("Shaders/Limit.fam", R"({"shaderfamily": {"extra": )" + nested(998) + "}}");
    // This file is shallow itself; it fails because its root does.
    Write("Shaders/Child.fam", R"({"shaderfamily": {"root": "./Deep.fam"}})");
    for (const char16_t* path : {u"Shaders/Deep.fam", u"Shaders/Deeper.fam", u"Shaders/Child.fam"})
        EXPECT_EQ(LoadShaderFamily(path, LOAD_QUIET), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: Shader family file \"Shaders/Deep.fam\" is nested deeper than 1000 "
                                       "levels."));
    EXPECT_TRUE(PrintedLines::Contains("Error: Shader family file \"Shaders/Deeper.fam\" is nested deeper than 1000 "
                                       "levels."));
    const auto limit = LoadShaderFamily(u"Shaders/Limit.fam", LOAD_QUIET);
    ASSERT_NE(limit, nullptr);
    // The value is written as an array, yet the properties report it as an object.
    EXPECT_TRUE(limit->properties["extra"].is_object());
}

TEST_F(ShaderFamilyTest, AMissingOrMismatchedModuleLeavesItsEntryEmpty)
{
    // The first vertex file does not exist; the second does, but its name makes it a fragment
    // module.
    Write("Shaders/Gap.fam", R"({"shaderfamily": {"static": {"float": {"opaque": {
        "default": {"base": {"vertex": "Shaders/Missing.vert.spv", "animation": "Shaders/Skin.vert.spv"}},
        "triangles": {"base": {"vertex": "Shaders/Base.frag.spv"}}}}}}})");
    auto family = LoadShaderFamily(u"Shaders/Gap.fam");
    ASSERT_NE(family, nullptr);
    // The skinned form replaces the missing vertex module, so it is built and sent.
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    // An entry whose vertex module cannot be used is still sent, with null in place of a shader,
    // and the load as a whole succeeds.
    EXPECT_EQ(sent[0], "null false 1 0 0 0 0");
    EXPECT_THAT(sent[1], testing::EndsWith(" false 1 0 1 0 0"));
    EXPECT_EQ(sent[2], "null false 3 0 0 0 0");
    EXPECT_THAT(Only(PrintedLines::Lines(), "Error:"),
                ElementsAre("Error: Failed to load shader module \"Shaders/Missing.vert.spv\"",
                            "Error: Shader module \"Shaders/Base.frag.spv\" is not a vertex module"));
}

TEST_F(ShaderFamilyTest, CachesByPathAndRefusesAPathHeldByAnotherKind)
{
    Write("Shaders/One.fam", OneBase);
    auto family = LoadShaderFamily(u"Shaders/One.fam");
    EXPECT_EQ(LoadShaderFamily(u"Shaders/One.fam"), family);
    // LOAD_UNMANAGED passes the cache by and builds a new family.
    EXPECT_NE(LoadShaderFamily(u"Shaders/One.fam", LOAD_UNMANAGED), family);
    EXPECT_THROW(family->Copy(), std::runtime_error);

    auto texture = CreateTexture(TEXTURE_2D, 4, 4);
    // The cache is keyed by the resolved path, so the texture takes the form that the family load
    // below will look up.
    texture->path = RealPath(u"Shaders/Tex.fam");
    texture->AddToCache();
    // Removes the lines of the loads above, so that the check for no output concerns the refused
    // load alone.
    PrintedLines::Clear();
    EXPECT_EQ(LoadShaderFamily(u"Shaders/Tex.fam"), nullptr);
    EXPECT_TRUE(PrintedLines::Lines().empty());
    texture->path.clear();
}

TEST_F(ShaderFamilyTest, AMissingFileReportsEachStepAndTheFamilyGoes)
{
    EXPECT_EQ(LoadShaderFamily(u"Shaders/Nothing.fam"), nullptr);
    const std::string full = ProjectPrefix() + "Shaders/Nothing.fam";
    // The first and last lines show the path as the caller gave it, the two errors the full path.
    // The "Deleting" line shows that the failed family is destroyed and not kept in the cache.
    EXPECT_THAT(PrintedLines::Lines(),
                ElementsAre("Loading shader family \"Shaders/Nothing.fam\"", "Error: Failed to read file \"" + full + "\"",
                            "Error: Failed to load shader family \"" + full + "\"",
                            "Deleting shader family \"Shaders/Nothing.fam\""));
}
