/*
 * Runs materials through their file format in both directions: JSON text is written into a project
 * folder and loaded, and materials built in code are saved, loaded again and compared. The fixture
 * puts shader families and raw textures on disk first, because a material file refers to them by
 * path. Read joins the writing and the loading, and its LOAD_UNMANAGED flag goes with tests that
 * write different text under one name and expect each load to follow the new text. A failed load
 * shows as a null material, in several tests together with a printed line.
 */
#include "ImageAssetFixture.h"

#include "assets/GameEngine.h"
#include "core/JsonFiles.h"
#include "image/Material.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <cstring>

using namespace Vornek;
using namespace Vornek::Testing;
using testing::ElementsAre;

namespace
{
    // The legacy text format for the loader route: "LEGACY r g b".
    class LegacyMaterialLoader : public Core::Loader
    {
    public:
        // Claims the stream by its first line: without the prefix it returns false and leaves the
        // material untouched. It expects the object to be a Material, since the result of the cast
        // is used directly.
        bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> object, LoadFlags) override
        {
            const String line = stream->ReadLine();
            if (line.rfind("LEGACY ", 0) != 0)
                return false;
            float r = 0, g = 0, b = 0;
            // The prefix is seven characters long with its space, so parsing starts at the first
            // number. "LEGACY 0.5 0.25 1" gives 0.5, 0.25 and 1; a number that cannot be parsed
            // keeps its 0.
            std::sscanf(line.c_str() + 7, "%f %f %f", &r, &g, &b);
            std::dynamic_pointer_cast<Material>(object)->SetColor(r, g, b);
            return true;
        }
    };

    class MaterialFileTest : public ImageAssetTest
    {
    protected:
        void SetUp() override
        {
            // A fatal assertion leaves just the function it stands in, so this macro is what stops
            // the set-up here when the base class fails.
            ASSERT_NO_FATAL_FAILURE(ImageAssetTest::SetUp());
            Write("Shaders/PBR.fam", R"({"shaderfamily": {}})");
            Write("Shaders/Terrain.fam", R"({"shaderfamily": {}})");
            Write("Custom/My.fam", R"({"shaderfamily": {}})");
            Write("tex/a.raw", RawTexture(2, 2));
            Write("n.raw", RawTexture(4, 4));
        }

        // A material read from a file of this text in the project folder.
        std::shared_ptr<Material> Read(const std::string& text, const std::string& name = "m.mat")
        {
            Write(name, text);
            return LoadMaterial(WString(name), LOAD_UNMANAGED);
        }

        // Cuts the project prefix off, so that expectations can be written relative to the project
        // folder. The path has to start with that prefix; for a path shorter than the prefix,
        // substr would throw.
        std::string FamilyPath(const std::shared_ptr<Material>& material)
        {
            auto family = material->GetShaderFamily();
            return family ? family->path.ToUtf8String().substr(ProjectPrefix().size()) : "(none)";
        }

        // Being a member, it exists before SetUp runs and lasts until the fixture is destroyed,
        // which covers the loads of a whole test.
        RawLoaderInstalled rawtextures;
    };
}

TEST_F(MaterialFileTest, AnEmptyMaterialObjectGivesTheDefaultsAndThePbrFamily)
{
    auto material = Read(R"({"material": {}})");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetColor(), Vec4(1.0f));
    EXPECT_EQ(FamilyPath(material), "Shaders/PBR.fam");
    EXPECT_TRUE(PrintedLines::Contains("Loading material \"m.mat\""));
}

// A bare name such as "Terrain" becomes "Shaders/Terrain.fam", while a name with an extension is
// taken as a path. Both spellings of the key work, and a family that cannot be found falls back to
// the PBR one instead of failing the load.
TEST_F(MaterialFileTest, TheFamilyNameIsAFileInShadersUnlessItHasAnExtension)
{
    EXPECT_EQ(FamilyPath(Read(R"({"material": {"shaderfamily": "Terrain"}})")), "Shaders/Terrain.fam");
    EXPECT_EQ(FamilyPath(Read(R"({"material": {"shaderfamily": "Custom/My.fam"}})")), "Custom/My.fam");
    EXPECT_EQ(FamilyPath(Read(R"({"material": {"shaderFamily": "Terrain"}})")), "Shaders/Terrain.fam");
    EXPECT_EQ(FamilyPath(Read(R"({"material": {"shaderfamily": "Missing"}})")), "Shaders/PBR.fam");
    // The file's key is "metallic"; "metalness" is ignored without failing the load, so the
    // default 0 stays.
    EXPECT_EQ(Read(R"({"material": {"metalness": 1}})")->GetMetalness(), 0.0f);
    EXPECT_EQ(Read(R"({"material": {"metallic": 1}})")->GetMetalness(), 1.0f);
}

TEST_F(MaterialFileTest, TexturePathsResolveAgainstTheFilesFolderAndSetTheirSlotsValues)
{
    // With this file there are two candidates for "tex/a.raw", one beside the material and one in
    // the project folder, so the paths below show which of them was chosen.
    Write("p/tex/a.raw", RawTexture(2, 2));
    // The doubled backslashes are JSON escapes for single ones. The leading dot ties texture0 to
    // the folder p, whereas texture2 without a dot finds the file in the project's own tex folder.
    auto material = Read(R"({"material": {"texture0": ".\\tex\\a.raw", "texture2": "tex/a.raw"}})", "p/m.mat");
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->GetTexture(0), nullptr);
    EXPECT_EQ(material->GetTexture(0)->path, WString(ProjectPrefix() + "p/tex/a.raw"));
    EXPECT_EQ(material->GetTexture(2)->path, WString(ProjectPrefix() + "tex/a.raw"));
    EXPECT_EQ(material->GetColor(), Vec4(1.0f));
    // No "metallic" key is present: the texture in slot 2 is what raises the value from its
    // default 0 to 1.
    EXPECT_EQ(material->GetMetalness(), 1.0f);
}

TEST_F(MaterialFileTest, SlotsOfTheTexturesListAreNamedExactly)
{
    auto material = Read(R"({"material": {"textures": [
        {"file": "n.raw", "slot": "NORMAL"}, {"file": "tex/a.raw", "slot": "OCCLUSION"}]}})");
    ASSERT_NE(material, nullptr);
    EXPECT_NE(material->GetTexture(1), nullptr);
    EXPECT_NE(material->GetTexture(6), nullptr);
    // Slot names are case-sensitive. An unknown name is no error; the texture goes to slot 0
    // instead.
    auto lower = Read(R"({"material": {"textures": [{"file": "n.raw", "slot": "normal"}]}})");
    EXPECT_NE(lower->GetTexture(0), nullptr);
    EXPECT_EQ(lower->GetTexture(1), nullptr);
    // Nothing exists at "elsewhere/n.raw", yet the texture is found, as n.raw lies in the project
    // folder. The entry also shows that "path" can stand for "file" and a number for a slot name.
    auto found = Read(R"({"material": {"textures": [{"path": "elsewhere/n.raw", "slot": 2}]}})");
    EXPECT_NE(found->GetTexture(2), nullptr);
}

TEST_F(MaterialFileTest, ADisplacementTextureSetsTheScaleEvenWhenItsFileIsMissing)
{
    // No d.raw is ever written, so slot 3 stays empty. The scale still applies, and the second
    // displacement value becomes 0 rather than keeping its default.
    auto material = Read(R"({"material": {"displacementTexture": {"file": "d.raw", "scale": 0.2}}})");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetDisplacement(), Vec2(0.2f, 0.0f));
    EXPECT_EQ(material->GetTexture(3), nullptr);
}

TEST_F(MaterialFileTest, ColoursOfTheWrongSizeOrTypeWarnAndKeepTheColour)
{
    // The colour has three numbers where four are needed. The emission has the right size but
    // holds a string, so it gets the other warning; the whole emission is dropped, not just the
    // bad element.
    auto material = Read(R"({"material": {"color": [1, 0, 0], "emission": [1, "x", 0]}})");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetColor(), Vec4(1.0f));
    EXPECT_EQ(material->GetEmission(), Vec3(0.0f));
    EXPECT_TRUE(PrintedLines::Contains("Warning: Color attribute must be size 4."));
    EXPECT_TRUE(PrintedLines::Contains("Warning: Emission attribute must hold numbers."));
    // The colour now has the right size and fails on its type. The number 1 is not accepted as
    // true for "transparent".
    auto typed = Read(R"({"material": {"color": [1, 0, "red", 1], "metallic": "high", "transparent": 1}})");
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Warning: Color attribute must hold numbers."));
    EXPECT_FALSE(typed->GetTransparent());
}

TEST_F(MaterialFileTest, TextureSlotsBeyondTheSlotCountFailTheLoadWithALine)
{
    // A material has slots 0 to 15, so 16 is the first one refused, and a bad slot fails the whole
    // load rather than just that texture.
    EXPECT_EQ(Read(R"({"material": {"texture16": "tex/a.raw"}})"), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: Material texture slot 16 is out of range."));
    EXPECT_TRUE(PrintedLines::Contains("Error: Failed to load material \"m.mat\"."));
    EXPECT_EQ(Read(R"({"material": {"textures": [{"file": "tex/a.raw", "slot": 31}]}})"), nullptr);
    EXPECT_EQ(Read(R"({"material": {"textures": [{"file": "tex/a.raw", "slot": -1}]}})"), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: Material texture slot -1 is out of range."));
    // An empty path names no texture, so the load succeeds although slot 31 is beyond the range.
    EXPECT_NE(Read(R"({"material": {"texture31": ""}})"), nullptr);
}

TEST_F(MaterialFileTest, SavingWritesWhatDiffersFromTheDefaultsAndPathsBesideTheFile)
{
    auto material = CreateMaterial();
    material->SetTexture(LoadTexture(u"tex/a.raw"), 0);
    material->SetShaderFamily(LoadShaderFamily(u"Shaders/Terrain.fam"));
    ASSERT_TRUE(material->Save(u"tex/out.mat", SAVE_DEFAULT));
    const nlohmann::json saved = LoadJson(u"tex/out.mat")["material"];
    // Colour, emission and extras are left out while they hold their defaults; metallic, roughness
    // and shadow are written even then.
    EXPECT_FALSE(saved.contains("color"));
    EXPECT_FALSE(saved.contains("emission"));
    EXPECT_FALSE(saved.contains("extras"));
    EXPECT_EQ(saved["metallic"], 0.0);
    EXPECT_EQ(saved["roughness"], 1.0);
    EXPECT_EQ(saved["shadow"], true);
    // The stored float is widened to double, giving about 0.0500000007, so a comparison with the
    // literal 0.05 would fail.
    EXPECT_EQ(saved["displacement"][0].get<double>(), double(0.05f));
    // The texture lies in the same folder as out.mat and is written relative to it. The family
    // lies in another folder and keeps its project path.
    EXPECT_EQ(saved["texture0"], "./a.raw");
    EXPECT_EQ(saved["shaderfamily"], "Shaders/Terrain.fam");
    // Compares the raw text, because the tab indentation and the place of the first key are lost
    // once the JSON is parsed.
    EXPECT_THAT(project.Read("tex/out.mat"), testing::StartsWith("{\n\t\"material\": {\n\t\t\"displacement\""));
}

TEST_F(MaterialFileTest, ASavedMaterialReadsBackWithItsExtras)
{
    auto material = CreateMaterial();
    material->SetColor(0.25f, 0.5f, 0.75f, 1.0f);
    material->SetEmission(0.1f, 0.2f, 0.3f);
    material->SetMetalness(0.4f);
    material->SetRoughness(0.6f);
    material->SetTransparent(true);
    material->SetAlphaMask(true);
    material->SetTessellation(true);
    material->SetBackFaceCulling(false);
    material->SetShadow(false);
    material->SetDisplacement(0.3f, -0.1f);
    material->SetTexture(LoadTexture(u"n.raw"), 1);
    material->SetShaderFamily(LoadShaderFamily(u"Custom/My.fam"));
    material->properties["surface"] = "stone";
    material->properties["weight"] = 12;
    ASSERT_TRUE(material->Save(u"round.mat", SAVE_DEFAULT));

    auto back = LoadMaterial(u"round.mat");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetColor(), material->GetColor());
    EXPECT_EQ(back->GetEmission(), material->GetEmission());
    EXPECT_EQ(back->GetMetalness(), 0.4f);
    EXPECT_EQ(back->GetRoughness(), 0.6f);
    EXPECT_TRUE(back->GetTransparent() && back->GetAlphaMask() && back->GetTessellation());
    EXPECT_FALSE(back->GetBackFaceCulling() || back->GetShadow());
    EXPECT_EQ(back->GetDisplacement(), Vec2(0.3f, -0.1f));
    // Textures and families are compared as pointers: loading has to give the object already in
    // use, not a second one with equal content.
    EXPECT_EQ(back->GetTexture(1), material->GetTexture(1));
    EXPECT_EQ(back->GetShaderFamily(), material->GetShaderFamily());
    EXPECT_EQ(std::string(back->properties["surface"]), "stone");
    EXPECT_EQ(int(double(back->properties["weight"])), 12);

    // Saving what was loaded must give identical text, which also catches settings that have no
    // expectation of their own above.
    ASSERT_TRUE(back->Save(u"again.mat", SAVE_DEFAULT));
    EXPECT_EQ(project.Read("again.mat"), project.Read("round.mat"));
}

TEST_F(MaterialFileTest, AFamilyBesideAFileInAnotherFolderIsFoundFromAnyCurrentFolder)
{
    Write("lib/Stone.fam", R"({"shaderfamily": {}})");
    // Written so that the folder "elsewhere" exists and can be entered below.
    Write("elsewhere/keep.txt", "");
    const std::string root = ProjectPrefix();
    auto material = CreateMaterial();
    material->SetShaderFamily(LoadShaderFamily(u"lib/Stone.fam"));
    ASSERT_TRUE(material->Save(u"lib/stone.mat", SAVE_DEFAULT));
    EXPECT_EQ(LoadJson(u"lib/stone.mat")["material"]["shaderfamily"], "./Stone.fam");

    const WString file = WString(root + "lib/stone.mat");
    // The empty string stands for the project folder itself. "./Stone.fam" has to be resolved
    // against the material's folder in each pass; resolving it against the current folder would
    // work just from lib.
    for (const std::string& folder : {std::string(), std::string("elsewhere"), std::string("lib")})
    {
        ASSERT_TRUE(ChangeDir(WString(root + folder)));
        auto back = LoadMaterial(file, LOAD_UNMANAGED);
        ASSERT_NE(back, nullptr) << folder;
        ASSERT_NE(back->GetShaderFamily(), nullptr) << folder;
        EXPECT_EQ(back->GetShaderFamily()->path, WString(root + "lib/Stone.fam")) << folder;
        EXPECT_EQ(back->GetShaderFamily(), material->GetShaderFamily()) << folder;
    }
}

TEST_F(MaterialFileTest, ExtrasNestedTooDeeplyFailTheLoadWithALine)
{
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // Here the outer JSON is shallow and the depth sits inside a string, so the limit has to be
    // applied again when that string is parsed: one object plus 1000 arrays makes 1001 levels.
    const std::string quoted = "{\\\"a\\\": " + nested(1000) + "}"; // the extras as JSON text in a JSON string
    EXPECT_EQ(Read(R"({"material": {"extras": {"a": )" + nested(1000) + "}}}", "object.mat"), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: JSON text of \"object.mat\" is nested deeper than 1000 levels."));
    EXPECT_TRUE(PrintedLines::Contains("Error: Failed to load material \"object.mat\"."));
    EXPECT_EQ(Read(R"({"material": {"extras": ")" + quoted + "\"}}", "text.mat"), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: Material extras are nested deeper than 1000 levels."));

    // The root, "material" and "extras" objects take three levels, so 997 arrays reach exactly
    // 1000, the deepest nesting accepted.
    const auto limit = Read(R"({"material": {"extras": {"a": )" + nested(997) + "}}}", "limit.mat");
    ASSERT_NE(limit, nullptr);
    EXPECT_TRUE(limit->properties["a"].is_object());
}

TEST_F(MaterialFileTest, TextThatIsNotJsonGoesToTheEngineMaterialLoaders)
{
    auto legacy = std::make_shared<LegacyMaterialLoader>();
    auto& loaders = Core::GetGameEngine()->materialloaders;
    loaders.push_back(legacy);
    auto material = Read("LEGACY 0.5 0.25 1\n", "old.mtl");
    // The loader list belongs to the engine and outlives this test, so the entry is removed before
    // the first ASSERT could leave the function early.
    loaders.erase(std::find(loaders.begin(), loaders.end(), legacy));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetColor(), Vec4(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_EQ(material->loader, legacy);
    // With the legacy loader removed, this text finds no taker. JSON without a "material" object
    // fails as well.
    EXPECT_EQ(Read("neither json nor legacy", "odd.mtl"), nullptr);
    EXPECT_EQ(Read(R"({"other": {}})", "other.mat"), nullptr);
}

TEST_F(MaterialFileTest, LoadsFromAStreamAndCachesUnderTheStreamsPath)
{
    const std::string text = R"({"material": {"roughness": 0.5}})";
    auto bytes = CreateBuffer(text.size());
    // No terminating zero is copied, so the reader has to take the end of the text from the
    // buffer's size.
    std::memcpy(bytes->Data(), text.data(), text.size());
    auto material = LoadMaterial(CreateBufferStream(bytes, u"memory/a.mat"));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetRoughness(), 0.5f);
    EXPECT_EQ(Core::FindCachedAssetByKey(u"memory/a.mat"), material);
    EXPECT_EQ(LoadMaterial(CreateBufferStream(CreateBuffer(0), u"memory/b.mat")), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: Failed to load material \"memory/b.mat\"."));
    material->path.clear();
}
