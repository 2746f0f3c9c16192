// Refraction through World::Render on the software driver under the validation layers: a camera that refracts
// draws its transparent surfaces into targets of their own and its refraction effect shows the scene behind them
// moved along their normal on the screen by their refraction strength, blurred as much as their roughness says. The
// scene drawn without the pane is the reference: the capture through the pane equals it moved (or blurred by the
// host's chain, BlurReference.h) and darkened as computed here on the host.

#include "BlurReference.h"
#include "WorldDrawFixture.h"

#include "../support/CheckerTexture.h"

#include "image/Material.h"
#include "image/Texture.h"
#include "image/Framebuffer.h"
#include "image/ShaderFamily.h"
#include "render/RenderCamera.h"
#include "render/frame/CameraPassTargets.h"
#include "render/frame/RenderBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUCommandPool.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderTexture.h"
#include "render/RenderingThreadManager.h"
#include "scene/ModelPrimitives.h"

#include <Imath/half.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Vornek;
using Testing::Height;
using Testing::Width;

namespace
{
    constexpr float PaneAlpha = 0.5f;

    class WorldRefractionDisplay : public Testing::WorldDrawFixture
    {
    protected:
        void SetUp() override
        {
            WorldDrawFixture::SetUp();
            if (HasFatalFailure())
                return;
            world->SetAmbientLight(1, 1, 1);
            // A wall of large checker cells far behind where the pane goes, filling the view.
            auto checker = Testing::CreateCheckerTexture(16, Vec4(0.9f, 0.7f, 0.1f, 1.0f), Vec4(0.1f, 0.3f, 0.8f, 1.0f));
            auto wallmaterial = CreateMaterial();
            wallmaterial->SetTexture(checker, 0);
            auto wall = CreateBox(world, 60.0f, 60.0f, 0.5f);
            wall->SetPosition(0.0f, 0.0f, 12.0f);
            wall->SetMaterial(wallmaterial);
            models.push_back(wall);
            held.insert(held.end(), {checker, wallmaterial});
        }

        // A black, half-transparent pane through the origin, wide enough to cover the view whatever it is turned by.
        void AddPane()
        {
            panematerial = CreateMaterial();
            panematerial->SetColor(0.0f, 0.0f, 0.0f, PaneAlpha);
            panematerial->SetTransparent(true);
            // Smooth: the scene behind is read sharp.
            panematerial->SetRoughness(0.0f);
            pane = CreateBox(world, 40.0f, 40.0f, 0.02f);
            pane->SetMaterial(panematerial);
            models.push_back(pane);
            held.push_back(panematerial);
        }

        // The capture a refracting pane should give: the reference moved by the pane's normal on the screen times
        // the strength, times what the black pane lets through. Pixels whose source falls outside are left out.
        int WorstAgainstHost(const Pixmap& reference, const Pixmap& refracted, float strength, int& compared) const
        {
            // The pane's face towards the camera looks along -k of the pane.
            const Vec3 facing = -pane->GetMatrix(true).k.xyz().Normalize();
            const Vec3 right = camera->GetMatrix(true).i.xyz().Normalize();
            const Vec3 up = camera->GetMatrix(true).j.xyz().Normalize();
            const float dx = facing.Dot(right) * strength * float(Width);
            const float dy = -facing.Dot(up) * strength * float(Height);
            const int sx = int(std::lround(dx)), sy = int(std::lround(dy));
            EXPECT_NEAR(dx, float(sx), 1e-3f) << "the case should move the scene by whole pixels";
            EXPECT_NEAR(dy, float(sy), 1e-3f) << "the case should move the scene by whole pixels";
            int worst = 0;
            compared = 0;
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x)
                {
                    const int fromx = x + sx, fromy = y + sy;
                    if (fromx < 0 || fromy < 0 || fromx >= Width || fromy >= Height)
                        continue;
                    const Testing::Colour behind = At(reference, fromx, fromy), shown = At(refracted, x, y);
                    const int expected[3] = {behind.r, behind.g, behind.b}, got[3] = {shown.r, shown.g, shown.b};
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(worst, std::abs(got[c] - int(std::lround(expected[c] * (1.0f - PaneAlpha)))));
                    ++compared;
                }
            return worst;
        }

        // A texture read back on the render thread goes back to the layout it rests in for the frames after.
        void ReturnToRest(const std::shared_ptr<Render::RenderTexture>& texture)
        {
            auto restore = std::make_shared<Render::GPUCommandBuffer>(manager->device->commandpool);
            restore->Begin();
            restore->TransitionLayout(texture, texture->GetRestLayout(), VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                      VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, 0, 0, 1);
            restore->End();
            manager->device->SubmitAndWait(restore);
        }

        std::shared_ptr<Material> panematerial;
        std::shared_ptr<Model> pane;
    };
}

// A table of turns and strengths: the scene behind moves across by a yaw, up or down by a pitch, both ways, by as
// much as the strength says, and not at all with no strength.
TEST_F(WorldRefractionDisplay, ARefractingPaneShowsTheSceneBehindMovedAsItsNormalAndStrengthSay)
{
    camera->SetRefraction(true);
    const auto reference = CaptureDrawnFrame();
    ASSERT_TRUE(reference) << "no drawn frame was captured";
    AddPane();
    struct Case
    {
        float pitch, yaw, strength;
        int moved; // the whole pixels the scene moves by, across or up and down
    };
    const Case cases[] = {
        {0.0f, 30.0f, 0.125f, 4},
        {0.0f, -30.0f, 0.125f, 4},
        {30.0f, 0.0f, 0.0625f, 2},
        {-30.0f, 0.0f, 0.0625f, 2},
        {0.0f, 30.0f, 0.0f, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE("pitch " + std::to_string(test.pitch) + ", yaw " + std::to_string(test.yaw) + ", strength " +
                     std::to_string(test.strength));
        pane->SetRotation(test.pitch, test.yaw, 0.0f);
        panematerial->SetRefraction(test.strength);
        const auto refracted = CaptureDrawnFrame(30);
        ASSERT_TRUE(refracted);
        int compared = 0;
        EXPECT_LE(WorstAgainstHost(*reference, *refracted, test.strength, compared), 2);
        EXPECT_GE(compared, (Width - test.moved) * (Height - test.moved));
        if (test.moved > 0)
        {
            // Unmoved, the pane's picture is another: the check above tells the moves apart.
            int unmoved = 0;
            EXPECT_GT(WorstAgainstHost(*reference, *refracted, 0.0f, unmoved), 40);
        }
    }

    // With the pane gone the camera draws straight into the window again, as before.
    pane->SetHidden(true);
    const auto plain = CaptureDrawnFrame(30);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pixels->GetSize(), reference->pixels->GetSize());
    EXPECT_EQ(std::memcmp(plain->pixels->Data(), reference->pixels->Data(), reference->pixels->GetSize()), 0);
}

// A camera that refracts but sees only opaque surfaces draws exactly what a camera that does not refract draws.
TEST_F(WorldRefractionDisplay, AnOpaqueSceneIsTheSameWithRefractionOn)
{
    const auto plain = CaptureDrawnFrame();
    ASSERT_TRUE(plain);
    camera->SetRefraction(true);
    const auto refracting = CaptureDrawnFrame(30);
    ASSERT_TRUE(refracting);
    ASSERT_EQ(plain->pixels->GetSize(), refracting->pixels->GetSize());
    EXPECT_EQ(std::memcmp(plain->pixels->Data(), refracting->pixels->Data(), plain->pixels->GetSize()), 0);
}

// On a device without refraction a camera asked to refract keeps drawing straight: the turned pane's picture is the
// one a camera that does not refract draws, pixel for pixel; on the same device with refraction it is another.
TEST_F(WorldRefractionDisplay, ADeviceWithoutRefractionKeepsACameraAskedToRefractDrawingStraight)
{
    AddPane();
    pane->SetRotation(0.0f, 30.0f, 0.0f);
    panematerial->SetRefraction(0.125f);
    const auto straight = CaptureDrawnFrame(30);
    ASSERT_TRUE(straight) << "no drawn frame was captured";
    RunOnRenderThread([&] { manager->device->refractionsupport = false; });
    camera->SetRefraction(true);
    const auto refused = CaptureDrawnFrame(30);
    ASSERT_TRUE(refused);
    ASSERT_EQ(refused->pixels->GetSize(), straight->pixels->GetSize());
    EXPECT_EQ(std::memcmp(refused->pixels->Data(), straight->pixels->Data(), straight->pixels->GetSize()), 0);

    RunOnRenderThread([&] { manager->device->refractionsupport = true; });
    camera->SetRefraction(true);
    const auto refracted = CaptureDrawnFrame(30);
    ASSERT_TRUE(refracted);
    EXPECT_NE(std::memcmp(refracted->pixels->Data(), straight->pixels->Data(), straight->pixels->GetSize()), 0);
}

// A camera drawing into a texture buffer refracts as the window's camera does: through a turned pane, the buffer's
// picture equals the window's (which the table above checks against the host) within a step of 8-bit colour.
TEST_F(WorldRefractionDisplay, ATextureBufferCameraRefractsAsTheWindowsCameraDoes)
{
    camera->SetRefraction(true);
    AddPane();
    pane->SetRotation(0.0f, 30.0f, 0.0f);
    panematerial->SetRefraction(0.125f);
    auto target = CreateTextureBuffer(Width, Height);
    ASSERT_TRUE(target);
    held.push_back(target);
    auto offscreen = HeadlessTwinCamera(target);
    offscreen->SetRefraction(true);
    entities.push_back(offscreen);
    const auto shown = CaptureDrawnFrame(30);
    ASSERT_TRUE(shown) << "no drawn frame was captured";
    const auto buffered = CaptureTarget(target);
    ASSERT_TRUE(buffered) << "no capture of the buffer";
    ASSERT_EQ(buffered->size, iVec2(Width, Height));
    const auto* halves = reinterpret_cast<const uint16_t*>(buffered->pixels->Data());
    int worst = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
        {
            const Testing::Colour window = At(*shown, x, y);
            const int expected[3] = {window.r, window.g, window.b};
            for (int c = 0; c < 3; ++c)
            {
                const uint16_t bits = halves[(size_t(y) * Width + size_t(x)) * 4 + size_t(c)];
                const float value = std::clamp(float(Imath::half(Imath::half::FromBits, bits)), 0.0f, 1.0f);
                worst = std::max(worst, std::abs(int(std::lround(value * 255.0f)) - expected[c]));
            }
        }
    EXPECT_LE(worst, 1);
    // Unrefracted, the window shows another picture: the pane moves the checker cells by four pixels.
    camera->SetRefraction(false);
    const auto straight = CaptureDrawnFrame(30);
    ASSERT_TRUE(straight);
    EXPECT_NE(std::memcmp(straight->pixels->Data(), shown->pixels->Data(), shown->pixels->GetSize()), 0);
}

// A rough pane facing the camera moves nothing but shows the scene behind it from the blurred chain of the camera's
// scene: roughness r reads level 4r (the window's chain has seven levels), each the host's box filter of the level
// above, sampled between its texels as a linear sampler does. A smooth pane shows the scene sharp.
TEST_F(WorldRefractionDisplay, ARoughPaneShowsTheSceneBehindFromTheBlurredLevelItsRoughnessPicks)
{
    camera->SetRefraction(true);
    const auto reference = CaptureDrawnFrame();
    ASSERT_TRUE(reference) << "no drawn frame was captured";
    Testing::BlurLevel scene{Width, Height, {}};
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
        {
            const Testing::Colour texel = At(*reference, x, y);
            scene.texels.push_back({float(texel.r) / 255.0f, float(texel.g) / 255.0f, float(texel.b) / 255.0f, 1.0f});
        }
    const auto chain = Testing::ExpectedBlurChain(scene);
    ASSERT_EQ(chain.size(), 7u);
    AddPane();
    panematerial->SetRefraction(0.125f);
    const auto worstagainst = [&](const Pixmap& shown, int level) {
        int worst = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
            {
                const Testing::Texel behind = Testing::Bilinear(chain[size_t(level)], (float(x) + 0.5f) / float(Width),
                                                                (float(y) + 0.5f) / float(Height));
                const Testing::Colour got = At(shown, x, y);
                const int values[3] = {got.r, got.g, got.b};
                for (size_t c = 0; c < 3; ++c)
                    worst = std::max(worst,
                                     std::abs(values[c] - int(std::lround(behind[c] * 255.0f * (1.0f - PaneAlpha)))));
            }
        return worst;
    };
    const struct
    {
        float roughness;
        int level;
    } cases[] = {{0.0f, 0}, {0.25f, 1}, {0.5f, 2}, {1.0f, 4}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE("roughness " + std::to_string(test.roughness));
        panematerial->SetRoughness(test.roughness);
        const auto shown = CaptureDrawnFrame(30);
        ASSERT_TRUE(shown);
        EXPECT_LE(worstagainst(*shown, test.level), 2);
        // The levels tell each other apart: the checker's edges are blurred away the further down the chain.
        if (test.level > 0)
        {
            EXPECT_GT(worstagainst(*shown, 0), 20);
            EXPECT_GT(worstagainst(*shown, test.level / 2), 4);
        }
    }
}

// A family written to the engine's pass numbers: the pane's blended batch, in a refracting camera, draws with its
// colour pass's transparent entry, whose stage writes the refraction pass's push words into the refraction target:
// byte 84 the slot of the window's depth texture (the target the camera's picture ends in), 88 and 92 -1.
TEST_F(WorldRefractionDisplay, TheRefractionPassDrawsWithTheTransparentEntryAndPushesTheOutputDepth)
{
    const std::filesystem::path family =
        std::filesystem::temp_directory_path() / ("vornek-refraction-" + std::to_string(::getpid()) + ".fam");
    std::ofstream(family) << R"({"shaderfamily": {"static": {"float": {"opaque": {"default": {"base": {)"
                             R"("vertex": "Shaders/Surface.vert.spv", "fragment": ")" VORNEK_RENDER_SHADER_DIR
                             R"(/FlatColour.frag.spv", "transparency": ")" VORNEK_RENDER_SHADER_DIR
                             R"(/ShowRefractionWords.frag.spv"}}}}}}})";
    camera->SetRefraction(true);
    AddPane();
    panematerial->SetShaderFamily(LoadShaderFamily(WString(family.string())));
    ASSERT_TRUE(CaptureDrawnFrame(30));
    std::filesystem::remove(family);
    std::array<float, 4> words{};
    int depthslot = -1;
    RunOnRenderThread([&, twin = camera->GetRenderCamera()] {
        const auto targets = twin ? twin->GetPassTargets() : nullptr;
        const auto& surfaces = targets ? targets->GetRefraction(0) : nullptr;
        if (!surfaces)
            return;
        depthslot = framebuffer->renderbuffer->GetDepthTexture()->GetSlot();
        const auto bytes = manager->device->ReadTexture(surfaces, 0, 0);
        const size_t centre = (size_t(Height / 2) * size_t(Width) + size_t(Width / 2)) * 8;
        for (size_t c = 0; c < 4; ++c)
        {
            Imath::half value;
            value.setBits(uint16_t(bytes[centre + 2 * c] | bytes[centre + 2 * c + 1] << 8));
            words[c] = float(value);
        }
        ReturnToRest(surfaces);
    });
    ASSERT_GT(depthslot, 0) << "no refraction target or window depth";
    EXPECT_EQ(words[0], float(depthslot));
    EXPECT_EQ(words[1], -1.0f);
    EXPECT_EQ(words[2], -1.0f);
    EXPECT_EQ(words[3], 1.0f);
    // The family's pipelines go with the pane's material, before the device is shut down.
    pane.reset();
    panematerial.reset();
}

// The refraction pass draws its surfaces against a copy of the scene's depth and writes their depth into it. A small
// pane in the middle of the view: in the copy, the middle holds the pane's depth (what the window's depth holds when
// the same pane is drawn opaque, without refraction) and a corner the wall's, as the scene's own depth does; the
// scene's depth holds the wall's in the middle too (the pane is not in it).
TEST_F(WorldRefractionDisplay, TheRefractionPassWritesItsSurfacesDepthIntoACopyOfTheScenesDepth)
{
    const auto depthAt = [&](const std::shared_ptr<Render::RenderTexture>& texture, int x, int y) {
        const auto bytes = manager->device->ReadTexture(texture, 0, 0);
        float value = 0.0f;
        std::memcpy(&value, bytes.data() + (size_t(y) * size_t(Width) + size_t(x)) * 4, 4);
        ReturnToRest(texture);
        return value;
    };
    auto glass = CreateMaterial();
    glass->SetColor(0.0f, 0.0f, 0.0f, 1.0f);
    auto small = CreateBox(world, 0.5f, 0.5f, 0.02f);
    small->SetMaterial(glass);
    models.push_back(small);
    held.push_back(glass);
    ASSERT_TRUE(CaptureDrawnFrame(4));
    float opaque = -1.0f;
    RunOnRenderThread([&] {
        const auto& depth = framebuffer->renderbuffer->GetDepthTexture();
        ASSERT_EQ(int(depth->GetFormat()), int(VK_FORMAT_D32_SFLOAT));
        opaque = depthAt(depth, Width / 2, Height / 2);
    });
    ASSERT_GT(opaque, 0.0f);
    ASSERT_LT(opaque, 1.0f);

    camera->SetRefraction(true);
    glass->SetColor(0.0f, 0.0f, 0.0f, PaneAlpha);
    glass->SetTransparent(true);
    ASSERT_TRUE(CaptureDrawnFrame(30));
    std::array<float, 4> read{-1.0f, -1.0f, -1.0f, -1.0f};
    RunOnRenderThread([&, twin = camera->GetRenderCamera()] {
        const auto targets = twin ? twin->GetPassTargets() : nullptr;
        if (!targets || !targets->GetRefractionDepth())
            return;
        read = {depthAt(targets->GetRefractionDepth(), Width / 2, Height / 2),
                depthAt(targets->GetRefractionDepth(), 2, 2), depthAt(targets->GetSceneDepth(), Width / 2, Height / 2),
                depthAt(targets->GetSceneDepth(), 2, 2)};
    });
    ASSERT_GE(read[0], 0.0f) << "the camera did not refract";
    EXPECT_NEAR(read[0], opaque, 1e-6f) << "the pane's depth in the copy";
    EXPECT_EQ(read[1], read[3]) << "a corner of the copy holds the scene's depth";
    EXPECT_GT(read[2], opaque) << "the scene's depth does not hold the pane";
    EXPECT_NEAR(read[2], read[3], 1e-5f) << "the scene's depth holds the wall in the middle too";
}

// A camera drawing with four samples refracts as with one: its pass is resolved before the refraction pass (drawn
// with one sample over a copy of the resolved depth) and the effect. Nothing in this view has an outline (the wall
// and the pane fill it), so the two pictures agree within a step of 8-bit colour.
TEST_F(WorldRefractionDisplay, ACameraWithSamplesRefractsAsWithOne)
{
    camera->SetRefraction(true);
    AddPane();
    pane->SetRotation(0.0f, 30.0f, 0.0f);
    panematerial->SetRefraction(0.125f);
    const auto single = CaptureDrawnFrame(30);
    ASSERT_TRUE(single) << "no drawn frame was captured";
    RunOnRenderThread([&] { camera->GetRenderCamera()->SetSamples(4); });
    const auto multi = CaptureDrawnFrame(30);
    ASSERT_TRUE(multi);
    int drawn = 0;
    RunOnRenderThread([&] {
        const auto& targets = camera->GetRenderCamera()->GetPassTargets();
        drawn = targets && targets->IsRefracting() ? targets->GetSamples() : 0;
    });
    EXPECT_EQ(drawn, 4) << "the refracting camera drew single-sampled";
    int worst = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
        {
            const Testing::Colour a = At(*single, x, y), b = At(*multi, x, y);
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    EXPECT_LE(worst, 2);
    RunOnRenderThread([&] { camera->GetRenderCamera()->SetSamples(0); });
}
