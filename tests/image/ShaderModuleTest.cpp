/*
 * Checks the loading of compiled shader modules. The end of the file name gives the stage, the
 * code must be SPIR-V with an entry point for that stage, and the path must lie inside the project
 * folder once links are followed. Accepted code goes to the module's render twin through queued
 * commands, so tests call Run() to see what was sent, and an empty result shows that refused code
 * went nowhere. The last test covers how a Shader passes its modules on.
 */
#include "ImageAssetFixture.h"

#include "image/Shader.h"
#include "image/ShaderModule.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "render/vulkan/RenderShaderModule.h"

#include <gmock/gmock.h>

#include <cstring>
#include <stdexcept>

using namespace Vornek;
using namespace Vornek::Testing;
using testing::ElementsAre;

namespace
{
    class ShaderModuleTest : public ImageAssetTest
    {
    };
}

TEST_F(ShaderModuleTest, TheFileNameGivesTheStageInAnyLetterCase)
{
    const std::string fragment = CompiledModule("Plain.frag.spv");
    Write("Shaders/PBR.frag.spv", fragment);
    // A second file for disks that tell letter case apart; there the two paths are different
    // files.
    Write("SHADERS/PBR.FRAG.SPV", fragment);
    auto lower = LoadShaderModule(u"Shaders/PBR.frag.spv");
    auto upper = LoadShaderModule(u"SHADERS/PBR.FRAG.SPV");
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(lower->GetStage(), SHADER_FRAGMENT);
    EXPECT_EQ(upper->GetStage(), SHADER_FRAGMENT);
    EXPECT_THAT(PrintedLines::Lines(), ElementsAre("Loading shader module \"Shaders/PBR.frag.spv\"",
                                                   "Loading shader module \"SHADERS/PBR.FRAG.SPV\""));
    EXPECT_THAT(twins.LinesOf(nullptr), ElementsAre());
    Run();
    // The recorded code command carries the size in bytes and the stage, 4 for fragment.
    EXPECT_THAT(twins.LinesOf(lower->rendermodule.get()),
                ElementsAre("RenderShaderModule::SetCode " + std::to_string(fragment.size()) + " 4",
                            "RenderShaderModule::SetPath " + ProjectPrefix() + "Shaders/PBR.frag.spv"));
    EXPECT_EQ(ShaderStageOfPath(u"a.tesc.spv"), 1);
    EXPECT_EQ(ShaderStageOfPath(u"a.tese.spv"), 2);
    EXPECT_EQ(ShaderStageOfPath(u"a.geom.spv"), 3);
    // No dot or name is needed before the stage: "frag.spv" alone is a fragment path, while
    // "rag.spv" has no known ending and gives -1.
    EXPECT_EQ(ShaderStageOfPath(u"frag.spv"), 4);
    EXPECT_EQ(ShaderStageOfPath(u"rag.spv"), -1);
}

TEST_F(ShaderModuleTest, PathsWithoutAStageEndingFailWithOnlyTheFactoryLine)
{
    const std::string fragment = CompiledModule("Plain.frag.spv");
    // The code itself is valid in both files, so the name alone is what makes these loads fail.
    Write("Shaders/PBR.spv", fragment);
    Write("Shaders/PBR.frag", fragment);
    EXPECT_EQ(LoadShaderModule(u"Shaders/PBR.spv"), nullptr);
    EXPECT_EQ(LoadShaderModule(u"Shaders/PBR.frag"), nullptr);
    EXPECT_THAT(PrintedLines::Lines(),
                ElementsAre("Loading shader module \"Shaders/PBR.spv\"", "Error: Failed to load shader module \"Shaders/PBR.spv\"",
                            "Loading shader module \"Shaders/PBR.frag\"",
                            "Error: Failed to load shader module \"Shaders/PBR.frag\""));
    PrintedLines::Clear();
    EXPECT_EQ(LoadShaderModule(u"Shaders/PBR.spv", LOAD_QUIET), nullptr);
    EXPECT_EQ(LoadShaderModule(u"Shaders/missing.vert.spv", LOAD_QUIET), nullptr);
    EXPECT_TRUE(PrintedLines::Lines().empty());
    // Neither the failed loads above nor the quiet ones queued anything for the render thread.
    EXPECT_TRUE(Run().empty());
}

TEST_F(ShaderModuleTest, CodeThatIsNotAValidModuleOfItsStageNeverReachesTheTwin)
{
    // This text is 24 bytes long, a multiple of 4, so it passes the size check and is refused for
    // its magic number.
    Write("Shaders/text.frag.spv", "void main() { return; }\n");
    // Valid vertex code under a fragment name: the entry point is looked up for the stage that the
    // name gives.
    Write("Shaders/swapped.frag.spv", CompiledModule("Plain.vert.spv"));
    std::string truncated = CompiledModule("Plain.frag.spv");
    // Valid code is a whole number of 4-byte words, so taking off 2 bytes breaks the size rule.
    truncated.resize(truncated.size() - 2);
    Write("Shaders/truncated.frag.spv", truncated);
    for (const char16_t* path : {u"Shaders/text.frag.spv", u"Shaders/swapped.frag.spv", u"Shaders/truncated.frag.spv"})
        EXPECT_EQ(LoadShaderModule(path, LOAD_QUIET), nullptr);
    EXPECT_THAT(PrintedLines::Lines(),
                ElementsAre("Error: Shader module \"Shaders/text.frag.spv\" is not valid SPIR-V: wrong magic number.",
                            "Error: Shader module \"Shaders/swapped.frag.spv\" is not valid SPIR-V: no entry point "
                            "\"main\" for its stage.",
                            "Error: Shader module \"Shaders/truncated.frag.spv\" is not valid SPIR-V: size is not a "
                            "multiple of 4."));
    EXPECT_TRUE(Run().empty());
}

TEST_F(ShaderModuleTest, ShaderCodeComesOnlyFromInsideTheProject)
{
    TempFolder elsewhere;
    const std::string outside = elsewhere.Write("Evil.frag.spv", CompiledModule("Plain.frag.spv"));
    EXPECT_EQ(LoadShaderModule(WString(outside), LOAD_QUIET), nullptr);
    // The same file by a relative path: StripDir leaves the folder's own name, which is reached
    // from the project's parent when both temporary folders lie side by side.
    EXPECT_EQ(LoadShaderModule(u"../" + StripDir(WString(elsewhere.Path())) + u"/Evil.frag.spv", LOAD_QUIET), nullptr);
    EXPECT_EQ(LoadShaderModule(u"http://127.0.0.1:9/Evil.frag.spv", LOAD_QUIET), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: Shader module \"" + outside + "\" is not inside the project folder."));
    EXPECT_TRUE(PrintedLines::Contains("Error: Shader module \"http://127.0.0.1:9/Evil.frag.spv\" is not inside the "
                                       "project folder."));
    // Neither file was written in this test, so the answer depends on the path and not on whether
    // the file exists.
    EXPECT_TRUE(IsShaderPathAllowed(u"Shaders/Good.frag.spv"));
    EXPECT_FALSE(IsShaderPathAllowed(u"../Shaders/Good.frag.spv"));
}

TEST_F(ShaderModuleTest, ContainmentFollowsLinksAndCutsAtWholeFolders)
{
    TempFolder elsewhere;
    elsewhere.Write("Evil.frag.spv", CompiledModule("Plain.frag.spv"));
    Write("Shaders/Good.frag.spv", CompiledModule("Plain.frag.spv"));
    project.Link(elsewhere.Path(), "Linked");
    project.Link(elsewhere.Path("Evil.frag.spv"), "Shaders/Evil.frag.spv");
    project.Link(project.Path("Shaders"), "Inner");
    // With a project at /tmp/p this is /tmp/p2, which a plain comparison of leading characters
    // would take for a path inside the project.
    const WString sibling = WString(project.Path()) + u"2";
    struct Case
    {
        WString path;
        bool allowed;
    };
    // Links are followed before ".." is applied. "Linked/.." is the parent of the outside folder,
    // although the text of that path would shorten to "Shaders/Good.frag.spv". In the last row
    // "Inner" leads to the project's Shaders folder, the first ".." to the project and the second
    // out of it.
    const Case cases[] = {
        {u"Shaders/Good.frag.spv", true},
        {u"Inner/Good.frag.spv", true},              // a link that stays inside
        {u"Shaders/Missing.frag.spv", true},         // nothing on the disk to follow
        {u"Linked/Evil.frag.spv", false},            // a folder link that leads out
        {u"Shaders/Evil.frag.spv", false},           // a file link that leads out
        {u"Linked/../Shaders/Good.frag.spv", false}, // ".." of a link is its target's parent
        {sibling + u"/Good.frag.spv", false},        // a longer name is another folder
        {u"Inner/../../" + StripDir(WString(elsewhere.Path())) + u"/Evil.frag.spv", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsShaderPathAllowed(c.path), c.allowed) << c.path.ToUtf8String();

    EXPECT_EQ(LoadShaderModule(u"Linked/Evil.frag.spv", LOAD_QUIET), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: Shader module \"" + ProjectPrefix() +
                                       "Linked/Evil.frag.spv\" is not inside the project folder."));
    // The loader agrees with the check: a link that stays inside the project can be loaded
    // through.
    EXPECT_NE(LoadShaderModule(u"Inner/Good.frag.spv", LOAD_QUIET), nullptr);
}

TEST_F(ShaderModuleTest, WithTheRootAsTheProjectFolderEveryFileIsInside)
{
    const std::string file = Write("Shaders/Good.frag.spv", CompiledModule("Plain.frag.spv"));
    // The current folder serves as the project folder. The root already ends in a slash, so a
    // check that adds another before comparing would look for "//" and refuse every file.
    ASSERT_TRUE(ChangeDir(u"/"));
    EXPECT_TRUE(IsShaderPathAllowed(WString(file)));
    // Without its leading slash the path is relative, and from the root it names the same file.
    EXPECT_TRUE(IsShaderPathAllowed(WString(file.substr(1))));
    EXPECT_NE(LoadShaderModule(WString(file), LoadFlags(LOAD_QUIET | LOAD_UNMANAGED)), nullptr);
    EXPECT_FALSE(IsShaderPathAllowed(u"http://127.0.0.1:9/Evil.frag.spv"));
}

TEST_F(ShaderModuleTest, CachesByPathAndReadsFromTheStreamPosition)
{
    Write("Shaders/Sky.vert.spv", CompiledModule("Plain.vert.spv"));
    auto module = LoadShaderModule(u"Shaders/Sky.vert.spv");
    EXPECT_EQ(LoadShaderModule(u"Shaders/Sky.vert.spv"), module);
    EXPECT_NE(LoadShaderModule(u"Shaders/Sky.vert.spv", LOAD_UNMANAGED), module);

    // Eight bytes of filler precede the module. Reading from the start would meet them in place of
    // the magic number, so the load succeeds just when it begins at the stream's position.
    const std::string code = "12345678" + CompiledModule("Plain.vert.spv");
    auto bytes = CreateBuffer(code.size());
    std::memcpy(bytes->Data(), code.data(), code.size());
    auto stream = CreateBufferStream(bytes);
    stream->Seek(8);
    ShaderModule loose;
    // The stage comes from the path, so it must be set before Load. No such file exists; the code
    // comes from the stream alone.
    loose.path = u"Loose.vert.spv";
    EXPECT_TRUE(loose.Load(stream, LOAD_DEFAULT));
    EXPECT_THROW(loose.Copy(), std::runtime_error);
}

TEST_F(ShaderModuleTest, AShaderSendsAStageOnlyWhenItsModuleChanges)
{
    Write("Shaders/A.frag.spv", CompiledModule("Plain.frag.spv"));
    auto module = LoadShaderModule(u"Shaders/A.frag.spv", LOAD_QUIET);
    auto shader = CreateShader();
    // Clears what loading the module and creating the shader queued, so that the commands counted
    // below come from SetModule.
    Run();
    shader->SetModule(nullptr, 0);
    shader->SetModule(module, 4);
    shader->SetModule(module, 4);
    shader->SetModule(nullptr, 4);
    const std::string twin = Render::TwinText(module->rendermodule.get());
    // Four calls give two commands: setting null on an empty stage and setting the same module
    // again change nothing.
    EXPECT_THAT(Run(), ElementsAre("RenderShader::SetModule " + twin + " 4", "RenderShader::SetModule null 4"));
    // A fragment module does not fit stage 0, and 6 is outside the range of stages even for null.
    // Both calls throw before anything is queued.
    EXPECT_THROW(shader->SetModule(module, 0), std::runtime_error);
    EXPECT_THROW(shader->SetModule(nullptr, 6), std::runtime_error);
    EXPECT_TRUE(Run().empty());
}
