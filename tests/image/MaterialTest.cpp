/*
 * Checks the material object itself: its defaults, clamping, copying and release, and the commands
 * its setters send to its render twin. Setters change the material at once, while the twin is
 * reached when Run is called, so tests of commands go through Sent, which runs the pending ones
 * and returns their recorded lines. Many tests call Sent once right after creation to drop the
 * Initialize line. The expected lists are exact, so order and repeated commands count too.
 */
#include "ImageAssetFixture.h"

#include "image/Material.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"
#include "render/RenderMaterial.h"
#include "render/vulkan/RenderTexture.h"

#include <gmock/gmock.h>

#include <stdexcept>

using namespace Vornek;
using namespace Vornek::Testing;
using testing::ElementsAre;

namespace
{
    class MaterialTest : public ImageAssetTest
    {
    protected:
        // The commands the material's twin ran since the last call.
        std::vector<std::string> Sent(const std::shared_ptr<Material>& material)
        {
            // Pending commands have to run before the twin's lines are collected, or the latest
            // setters would be missing from the result.
            Run();
            auto lines = twins.LinesOf(material->rendermaterial.get());
            return lines;
        }
    };

    // Returns the message so that a test can compare its exact text. An exception of another type
    // passes through and fails the test; an action that throws nothing gives a text that matches
    // no expected message.
    std::string RuntimeErrorOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
        return "(nothing raised)";
    }
}

TEST_F(MaterialTest, ANewMaterialHasTheDefaultsAndInitializesItsTwin)
{
    auto material = CreateMaterial();
    EXPECT_EQ(material->GetColor(), Vec4(1.0f));
    EXPECT_EQ(material->GetRoughness(), 1.0f);
    EXPECT_EQ(material->GetMetalness(), 0.0f);
    EXPECT_EQ(material->GetEmission(), Vec3(0.0f));
    EXPECT_EQ(material->GetDisplacement(), Vec2(0.05f, -0.025f));
    EXPECT_TRUE(material->GetShadow() && material->GetBackFaceCulling() && material->GetDepthTest());
    EXPECT_TRUE(material->depthwrite);
    EXPECT_EQ(material->GetShaderFamily(), nullptr);
    // Slot 15 is the last valid one and is empty; index 16 raises. The getter's message ends with
    // a period and the setter's does not, and both are compared exactly.
    EXPECT_EQ(material->GetTexture(15), nullptr);
    EXPECT_EQ(RuntimeErrorOf([&] { material->GetTexture(16); }), "Texture index out of range.");
    EXPECT_EQ(RuntimeErrorOf([&] { material->SetTexture(nullptr, 16); }), "Texture index out of range");
    EXPECT_THAT(Sent(material), ElementsAre("RenderMaterial::Initialize"));
}

TEST_F(MaterialTest, UnchangedValuesSendNothing)
{
    auto material = CreateMaterial();
    Sent(material);
    // These six calls repeat default values, so they also fix the default refraction at 0.1.
    material->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    material->SetRoughness(1.0f);
    material->SetDepthTest(true);
    material->SetTessellation(false);
    material->SetDisplacement(0.05f, -0.025f);
    material->SetRefraction(0.1f);
    EXPECT_TRUE(Sent(material).empty());
    // The three-argument form sets alpha to 1, as the recorded line shows.
    material->SetColor(0.5f, 0.25f, 1.0f);
    material->SetMetalness(0.5f);
    material->SetAlphaMask(true);
    // The comparison with the old value does not cover all setters: the repeated alpha mask and
    // the unchanged shadow each send their command again.
    material->SetAlphaMask(true);
    material->SetShadow(true);
    EXPECT_THAT(Sent(material),
                ElementsAre("RenderMaterial::SetColor (0.5,0.25,1,1)", "RenderMaterial::MarkDirty 0.5 1",
                            "RenderMaterial::SetAlphaCutoff 0.5", "RenderMaterial::SetAlphaCutoff 0.5",
                            "RenderMaterial::SetShadow true"));
    EXPECT_TRUE(material->GetAlphaMask());
}

TEST_F(MaterialTest, AnEmissionTextureLightsTheMaterialUntilTheEmissionIsSetExplicitly)
{
    auto material = CreateMaterial();
    auto glow = CreateTexture(TEXTURE_2D, 4, 4);
    // While no emission has been set, the texture raises it from 0 to 1, since black would hide
    // the texture; removing the texture takes it back to 0.
    material->SetTexture(glow, TEXTURE_EMISSION);
    EXPECT_EQ(material->GetEmission(), Vec3(1.0f));
    material->SetTexture(nullptr, TEXTURE_EMISSION);
    EXPECT_EQ(material->GetEmission(), Vec3(0.0f));
    // From here on the emission counts as chosen, and adding the texture again leaves 0.2 in
    // place.
    material->SetEmission(0.2f, 0.2f, 0.2f);
    material->SetTexture(glow, TEXTURE_EMISSION);
    EXPECT_EQ(material->GetEmission(), Vec3(0.2f));
    // The texture keeps a set of the materials that use it; after being set, removed and set
    // again, the material is in there once.
    EXPECT_EQ(glow->materials.count(material), 1u);

    auto reset = CreateMaterial();
    // Reset counts as an explicit choice too, so the emission texture no longer lifts the emission
    // to 1.
    reset->Reset();
    reset->SetTexture(glow, TEXTURE_EMISSION);
    EXPECT_EQ(reset->GetEmission(), Vec3(0.0f));
}

TEST_F(MaterialTest, ValuesAreClampedWhereTheMaterialSaysSo)
{
    auto material = CreateMaterial();
    Sent(material);
    // Negative parts become 0, but there is no upper limit: 2 stays 2.
    material->SetEmission(-1.0f, 0.5f, 2.0f);
    EXPECT_EQ(material->GetEmission(), Vec3(0.0f, 0.5f, 2.0f));
    // Glossiness is limited to 1 and stored as its complement: 1.5 becomes 1, so roughness is 0,
    // and 0.25 gives roughness 0.75.
    material->SetGlossiness(1.5f);
    EXPECT_EQ(material->GetRoughness(), 0.0f);
    material->SetGlossiness(0.25f);
    EXPECT_EQ(material->GetRoughness(), 0.75f);
    material->SetRefraction(-3.0f);
    EXPECT_EQ(material->refraction, 0.0f);
    EXPECT_THAT(Sent(material), ElementsAre("RenderMaterial::SetEmission 0 0.5 2", "RenderMaterial::MarkDirty 0 0",
                                            "RenderMaterial::MarkDirty 0 0.75", "RenderMaterial::SetRefractionAmount 0"));
}

TEST_F(MaterialTest, TransparencySwitchesTheTwinsShadowsWithoutTouchingTheMaterials)
{
    auto material = CreateMaterial();
    Sent(material);
    material->SetTransparent(true);
    EXPECT_TRUE(material->GetShadow());
    material->SetTransparent(false);
    material->SetShadow(false);
    material->SetTransparent(true);
    material->SetTransparent(false);
    // Each change of transparency sends a shadow command as well: false while transparent,
    // otherwise the material's own setting. The first return to opaque therefore sends true, and
    // the last one sends false because SetShadow(false) came in between.
    EXPECT_THAT(Sent(material),
                ElementsAre("RenderMaterial::SetTransparent true", "RenderMaterial::SetShadow false",
                            "RenderMaterial::SetTransparent false", "RenderMaterial::SetShadow true",
                            "RenderMaterial::SetShadow false", "RenderMaterial::SetTransparent true",
                            "RenderMaterial::SetShadow false", "RenderMaterial::SetTransparent false",
                            "RenderMaterial::SetShadow false"));
}

TEST_F(MaterialTest, ACopyKeepsEverySetting)
{
    auto material = CreateMaterial();
    auto base = CreateTexture(TEXTURE_2D, 8, 4);
    material->SetTexture(base, 3);
    material->SetTransparent(true);
    material->SetAlphaMask(true);
    material->SetColor(0.1f, 0.2f, 0.3f, 0.4f);
    material->SetEmission(0.5f, 0.5f, 0.5f);
    material->SetMetalness(0.7f);
    material->SetRoughness(0.3f);
    material->SetBackFaceCulling(false);
    material->SetDepthTest(false);
    material->SetDepthWrite(false);
    material->SetTessellation(true);
    material->SetDisplacement(0.2f, 0.1f);
    material->SetShadow(false);
    material->SetLineStipple(LineStipple(0xF0F0));
    material->SetSpecularColor(Vec3(0.5f, 0.6f, 0.7f));
    material->SetRefraction(0.4f);
    material->SetMode(5);
    material->SetFlag(false);
    // Written straight into the field, with no setter involved, so the copy has to send it to its
    // own twin; the last expectation looks for that command.
    material->texturescale[2] = Vec2(2.0f, 3.0f);
    material->properties["name"] = "brick";

    auto copy = std::dynamic_pointer_cast<Material>(material->Copy());
    ASSERT_NE(copy, nullptr);
    // The texture is shared between the two materials, not duplicated.
    EXPECT_EQ(copy->GetTexture(3), base);
    EXPECT_TRUE(copy->GetTransparent());
    EXPECT_TRUE(copy->GetAlphaMask());
    EXPECT_EQ(copy->GetColor(), Vec4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(copy->GetEmission(), Vec3(0.5f));
    EXPECT_EQ(copy->GetMetalness(), 0.7f);
    EXPECT_EQ(copy->GetRoughness(), 0.3f);
    EXPECT_FALSE(copy->GetBackFaceCulling() || copy->GetDepthTest() || copy->depthwrite || copy->GetShadow());
    EXPECT_TRUE(copy->GetTessellation());
    EXPECT_EQ(copy->GetDisplacement(), Vec2(0.2f, 0.1f));
    EXPECT_EQ(copy->linestipple, LineStipple(0xF0F0));
    // The source was given three components; the fourth is filled with 1.
    EXPECT_EQ(copy->specularcolor, Vec4(0.5f, 0.6f, 0.7f, 1.0f));
    EXPECT_EQ(copy->refraction, 0.4f);
    EXPECT_EQ(copy->GetMode(), 5);
    EXPECT_FALSE(copy->GetFlag());
    EXPECT_EQ(copy->texturescale[2], Vec2(2.0f, 3.0f));
    EXPECT_EQ(std::string(copy->properties["name"]), "brick");
    // Changing the copy's properties must leave the original's alone, so the copy needs a
    // container of its own.
    copy->properties["name"] = "stone";
    EXPECT_EQ(std::string(material->properties["name"]), "brick");
    EXPECT_TRUE(copy->path.empty());

    Run();
    const auto sent = twins.LinesOf(copy->rendermaterial.get());
    EXPECT_THAT(sent, testing::Contains("RenderMaterial::SetShadow false"));
    EXPECT_THAT(sent, testing::Contains("RenderMaterial::SetTextureTransform 2 (2,3,0,0) false"));
    // The texture transform has to be the copy's final command.
    EXPECT_EQ(sent.back(), "RenderMaterial::SetTextureTransform 2 (2,3,0,0) false");
}

TEST_F(MaterialTest, TheTextureSizeIsTheFirstTexturesOr1024)
{
    auto material = CreateMaterial();
    EXPECT_EQ(material->GetTextureSize(), iVec3(1024, 1024, 1));
    // Slots 0 to 2 are empty, so the search passes over them and takes the size from slot 3.
    material->SetTexture(CreateTexture(TEXTURE_2D, 64, 32), 3);
    EXPECT_EQ(material->GetTextureSize(), iVec3(64, 32, 1));
}

TEST_F(MaterialTest, ReleasesItsTwinAndSaysSoWhenItHasAPath)
{
    auto material = CreateMaterial();
    // The address is taken while the material still exists. Afterwards it serves as a key for the
    // recorded lines and is not dereferenced.
    const void* twin = material->rendermaterial.get();
    material->path = RealPath(u"walls/brick.mat");
    material.reset();
    // The twin's retirement is a command like the others and shows up after this run.
    Run();
    EXPECT_EQ(twins.LinesOf(twin).back(), "RenderMaterial::Retire");
    EXPECT_TRUE(PrintedLines::Contains("Deleting material \"walls/brick.mat\""));
}
