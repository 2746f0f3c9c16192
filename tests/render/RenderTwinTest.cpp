/*
 * Checks render twins without a graphics device: what they report, what they keep and which
 * arguments they refuse. A TwinRecorder gathers one text line per reported command from the moment
 * it is constructed, and ElementsAre compares the whole list in order, so setup calls must either
 * come before the recorder or appear in the expected lines. Refused arguments surface as
 * std::runtime_error. The small helpers build textures, texel images and shader modules with just
 * enough content for these checks.
 */
#include "../support/RecordingRenderThread.h"
#include "../support/TwinRecorder.h"

#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "math/Vec4.h"
#include "render/RenderMaterial.h"
#include "render/RenderPostEffect.h"
#include "render/RenderShader.h"
#include "render/RenderShaderFamily.h"
#include "render/frame/RenderBuffer.h"
#include "render/frame/RenderContext.h"
#include "render/vulkan/RenderShaderModule.h"
#include "render/vulkan/RenderTexture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace Vornek;
using Render::TwinText;
using Testing::TwinRecorder;
using testing::ElementsAre;

namespace
{
    // Gives a 2D texture with one face and, unless the caller asks for more, one mip level, so any
    // other face or level is out of range in the tests below.
    std::shared_ptr<Render::RenderTexture> InitializedTexture(int width, int height, TextureFormat format,
                                                              int mipcount = 1)
    {
        auto twin = std::make_shared<Render::RenderTexture>();
        twin->Initialize(TEXTURE_2D, format, width, height, 1, 0, false, 1, TEXTURE_DEFAULT, TEXTURE_NEAREST,
                         mipcount);
        return twin;
    }

    // The texels of a new pixmap, as the texture hands them over.
    Render::TexelImage Texels(int width, int height, TextureFormat format)
    {
        const auto pixmap = CreatePixmap(width, height, format);
        return {pixmap->pixels, pixmap->format, pixmap->size.x, pixmap->size.y};
    }

    std::shared_ptr<Render::RenderShaderModule> ModuleOfStage(int stage)
    {
        auto module = std::make_shared<Render::RenderShaderModule>();
        // The eight bytes only stand in for shader code. What the tests look at is the stage
        // stored with them.
        auto code = CreateBuffer(8);
        module->SetCode(code, stage);
        return module;
    }
}

TEST(RenderTextureTwin, ReportsItsDescriptionAndRefusesASecondInitialize)
{
    TwinRecorder recorder;
    Render::RenderTexture twin;
    EXPECT_TRUE(twin.Initialize(TEXTURE_CUBE, TEXTURE_BC1, 64, 32, 1, 0, true, 6,
                                TextureFlags(TEXTURE_MIPMAPS | TEXTURE_CLAMP_U), TEXTURE_LINEAR_FILTER, 0));
    // Enum values are reported as numbers. Of the two sixes in a row, the first is the face count
    // and the second the combined texture flags; the closing 0 is the requested mip count, which
    // asks for the full chain.
    EXPECT_THAT(recorder.Lines(), ElementsAre("RenderTexture::Initialize 3 131 64 32 1 0 true 6 6 1 0"));
    // A full chain of a block format counts blocks: 16 x 8 blocks give 5 levels.
    EXPECT_EQ(twin.CountMipmaps(), 5);
    EXPECT_EQ(twin.CountFaces(), 6);
    // The arguments are valid in themselves, so the throw comes from the twin having been
    // initialized already.
    EXPECT_THROW(twin.Initialize(TEXTURE_2D, TEXTURE_RGBA, 4, 4, 1, 0, false, 1, TEXTURE_DEFAULT, TEXTURE_NEAREST, 0),
                 std::runtime_error);
}

TEST(RenderTextureTwin, UploadsNeedAnInitializedImageALevelAndFaceInRangeAndEnoughBytes)
{
    Render::RenderTexture uninitialized;
    EXPECT_THROW(uninitialized.SetPixels(CreateBuffer(16), 0, 0), std::runtime_error);

    // RGBA takes 4 bytes a texel, so level 0 needs 4 x 4 x 4 = 64 bytes and level 1 needs 2 x 2 x
    // 4 = 16. The failing calls each break one rule: 63 bytes is one short, level 2 is past the
    // last of two levels, and face 1 is past the only face.
    auto twin = InitializedTexture(4, 4, TEXTURE_RGBA, 2);
    EXPECT_TRUE(twin->SetPixels(CreateBuffer(64), 0, 0));
    EXPECT_TRUE(twin->SetPixels(CreateBuffer(16), 1, 0));
    EXPECT_THROW(twin->SetPixels(CreateBuffer(63), 0, 0), std::runtime_error);
    EXPECT_THROW(twin->SetPixels(CreateBuffer(64), 2, 0), std::runtime_error);
    EXPECT_THROW(twin->SetPixels(CreateBuffer(64), 0, 1), std::runtime_error);
    EXPECT_THROW(twin->SetPixels(nullptr, 0, 0), std::runtime_error);
}

TEST(RenderTextureTwin, SubPixelsMustMatchTheFormatAndLieInsideBothImages)
{
    auto twin = InitializedTexture(8, 8, TEXTURE_RGBA);
    // Constructed after the texture, so the Initialize line stays out of the list compared below.
    TwinRecorder recorder;
    // The rectangle's corner and size in the source come first, then its place in the texture.
    // Here 4 + 4 = 8 just reaches the texture's edge, which is still allowed.
    twin->SetSubPixels(Texels(4, 4, TEXTURE_RGBA), 0, 0, 4, 4, 4, 4, 0, 0);
    EXPECT_THAT(recorder.Lines(), ElementsAre("RenderTexture::SetSubPixels 0 0 4 4 4 4 0 0"));

    // Caught by hand because EXPECT_THROW would check only the exception's type, and the exact
    // message matters here.
    try
    {
        twin->SetSubPixels(Texels(4, 4, TEXTURE_BGRA), 0, 0, 4, 4, 0, 0, 0, 0);
        ADD_FAILURE() << "a format mismatch was accepted";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Error: Pixmap format in Texture::SetSubPixels() must match texture.");
    }
    // The first call leaves the texture, as 5 + 4 = 9 is past its width of 8. The second leaves
    // the source image, as 1 + 4 = 5 is past its width of 4.
    EXPECT_THROW(twin->SetSubPixels(Texels(4, 4, TEXTURE_RGBA), 0, 0, 4, 4, 5, 0, 0, 0), std::runtime_error);
    EXPECT_THROW(twin->SetSubPixels(Texels(4, 4, TEXTURE_RGBA), 1, 0, 4, 4, 0, 0, 0, 0), std::runtime_error);
}

TEST(RenderShaderTwin, TakesAModuleOnlyAtTheModulesOwnStage)
{
    Render::RenderShader shader;
    auto fragment = ModuleOfStage(4);
    EXPECT_THROW(shader.SetModule(fragment, 0), std::runtime_error);
    // The refused module must not have been stored before the throw.
    EXPECT_EQ(shader.GetModule(0), nullptr);

    shader.SetModule(fragment, 4);
    EXPECT_EQ(shader.GetModule(4), fragment);
    EXPECT_FALSE(shader.IsTessellated());
    // A module at stage 2 is enough to make the shader count as tessellated; the one at stage 4
    // alone was not.
    shader.SetModule(ModuleOfStage(2), 2);
    EXPECT_TRUE(shader.IsTessellated());
    // Null clears a stage and skips the check against the module's own stage, but the stage number
    // must still be in range, so 6 throws even with null.
    shader.SetModule(nullptr, 4);
    EXPECT_EQ(shader.GetModule(4), nullptr);
    EXPECT_THROW(shader.SetModule(nullptr, 6), std::runtime_error);
}

TEST(RenderShaderFamilyTwin, KeepsOneEntryPerMaskPrimitivePassAnimationTransparencyAndGroup)
{
    Render::RenderShaderFamily family;
    auto a = std::make_shared<Render::RenderShader>();
    auto b = std::make_shared<Render::RenderShader>();
    family.SetShader(a, false, 1, 0, 0, 0, 0);
    // This key differs from the previous one only in the mask flag, so both shaders must be found
    // afterwards, neither replacing the other.
    family.SetShader(b, true, 1, 0, 0, 0, 0);
    family.SetShader(b, false, 5, 3, 1, 1, 1);
    EXPECT_EQ(family.GetShader(false, 1, 0, 0, 0, 0), a);
    EXPECT_EQ(family.GetShader(true, 1, 0, 0, 0, 0), b);
    EXPECT_EQ(family.GetShader(false, 5, 3, 1, 1, 1), b);
    // A valid key that was never set gives null instead of throwing.
    EXPECT_EQ(family.GetShader(false, 3, 0, 0, 0, 0), nullptr);

    family.SetShader(nullptr, false, 1, 0, 0, 0, 0);
    EXPECT_EQ(family.GetShader(false, 1, 0, 0, 0, 0), nullptr);
    // Each of these calls has one number out of range. The first number starts at 1, so 0 is
    // refused; the second accepts 3 above but not 4; the third accepts 1 but not 2.
    EXPECT_THROW(family.SetShader(a, false, 0, 0, 0, 0, 0), std::runtime_error);
    EXPECT_THROW(family.SetShader(a, false, 1, 4, 0, 0, 0), std::runtime_error);
    EXPECT_THROW(family.SetShader(a, false, 1, 0, 2, 0, 0), std::runtime_error);
}

TEST(RenderMaterialTwin, ReportsEveryCommandWithItsValues)
{
    TwinRecorder recorder;
    // Twins live in shared pointers: a change schedules the twin itself for the next upload.
    auto twin = std::make_shared<Render::RenderMaterial>();
    Render::RenderMaterial& material = *twin;
    auto texture = std::make_shared<Render::RenderTexture>();
    material.Initialize();
    material.SetColor(Vec4(1.0f, 0.5f, 0.25f, 1.0f));
    material.SetTexture(texture, 4);
    material.SetTexture(texture, 40);
    // A plain field write reports nothing by itself. The 0.5 shows up only in the line that
    // MarkDirty writes next.
    material.metalness = 0.5f;
    material.MarkDirty();
    material.Retire();
    EXPECT_THAT(recorder.Lines(),
                ElementsAre("RenderMaterial::Initialize", "RenderMaterial::SetColor (1,0.5,0.25,1)",
                            "RenderMaterial::SetTexture " + TwinText(texture.get()) + " 4",
                            "RenderMaterial::SetTexture " + TwinText(texture.get()) + " 40",
                            "RenderMaterial::MarkDirty 0.5 1", "RenderMaterial::Retire"));
}

TEST(RenderContextTwin, PostsOnlyItsCommandsWithoutADevice)
{
    TwinRecorder recorder;
    // Only the commands: a render thread that records opens no device for the context.
    Testing::RecordingRenderThread thread;
    Render::RenderContext context;
    context.Initialize(nullptr, 0, 640, 480, false);
    context.Release();
    EXPECT_THAT(recorder.Lines(),
                ElementsAre("RenderContext::Initialize null 0 640 480 false", "RenderContext::Release"));
}

TEST(RenderPostEffectTwin, StartsWithoutRecordsAndDefaultsEachRecord)
{
    Render::RenderPostEffect effect;
    EXPECT_FALSE(effect.deferindirectlighting);
    EXPECT_TRUE(effect.textures.empty());
    // The records are default-constructed, so these checks pin the values a loader gets for
    // whatever it leaves unset; -1 fills all four colour attachments.
    const Render::RenderPostEffect::TextureRecord texture;
    EXPECT_EQ(texture.format, 97);
    EXPECT_EQ(texture.miplevels, 1);
    const Render::RenderPostEffect::Subpass subpass;
    EXPECT_THAT(subpass.colorattachments, ElementsAre(-1, -1, -1, -1));
    EXPECT_EQ(subpass.miplevel, 0);

    TwinRecorder recorder;
    effect.Release();
    EXPECT_THAT(recorder.Lines(), ElementsAre("RenderPostEffect::Release"));
}
