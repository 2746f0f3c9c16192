// Cameras drawing with several samples a pixel, on the software driver under the validation layers: a flat square
// over the background shows its outline's pixels blended by the part of each that the square covers (computed on
// the host from the square's corners), where one sample shows only the two colours; the targets the camera's pass
// draws into carry the samples and the textures the chain and the output read carry one; and an effect's
// multisampled shader reads the pass's multisampled buffers.

#include "WorldDrawFixture.h"

#include "image/Material.h"
#include "image/PostEffect.h"
#include "render/RenderCamera.h"
#include "render/frame/CameraPassTargets.h"
#include "render/frame/PostEffectChain.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderTexture.h"
#include "scene/ModelPrimitives.h"

#include <Imath/half.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace Vornek;
using Testing::Height;
using Testing::Width;

namespace
{
    // The four sample counts' masks of a device's limits, for UsableSamples.
    VkPhysicalDeviceLimits Limits(VkSampleCountFlags color, VkSampleCountFlags depth, VkSampleCountFlags sampledcolor,
                                  VkSampleCountFlags sampleddepth)
    {
        VkPhysicalDeviceLimits limits{};
        limits.framebufferColorSampleCounts = color;
        limits.framebufferDepthSampleCounts = depth;
        limits.sampledImageColorSampleCounts = sampledcolor;
        limits.sampledImageDepthSampleCounts = sampleddepth;
        return limits;
    }

    TEST(CameraSampleCount, IsTheLargestPowerOfTwoNotAboveTheAskedCountThatEveryMaskAndTheDeviceMaximumAllow)
    {
        struct Case
        {
            int wanted, maxsamples;
            VkSampleCountFlags color, depth, sampledcolor, sampleddepth;
            int expected;
        };
        const Case cases[] = {
            {0, 8, 0x0f, 0x0f, 0x0f, 0x0f, 0},   {1, 8, 0x0f, 0x0f, 0x0f, 0x0f, 0},
            {-4, 8, 0x0f, 0x0f, 0x0f, 0x0f, 0},  {2, 8, 0x0f, 0x0f, 0x0f, 0x0f, 2},
            {3, 8, 0x0f, 0x0f, 0x0f, 0x0f, 2},   {4, 8, 0x0f, 0x0f, 0x0f, 0x0f, 4},
            {64, 8, 0x7f, 0x7f, 0x7f, 0x7f, 8},  {16, 16, 0x1f, 0x1f, 0x1f, 0x05, 4},
            {8, 8, 0x0f, 0x05, 0x0f, 0x0f, 4},   {8, 8, 0x0b, 0x07, 0x0f, 0x0f, 2},
            {2, 8, 0x05, 0x05, 0x05, 0x05, 0},   {8, 8, 0x05, 0x05, 0x05, 0x05, 4},
            {4, 1, 0x0f, 0x0f, 0x0f, 0x0f, 0},   {100, 64, 0x7f, 0x7f, 0x7f, 0x7f, 64},
        };
        for (const Case& test : cases)
        {
            SCOPED_TRACE(std::to_string(test.wanted) + " of at most " + std::to_string(test.maxsamples));
            EXPECT_EQ(Render::CameraPassTargets::UsableSamples(
                          test.wanted, test.maxsamples,
                          Limits(test.color, test.depth, test.sampledcolor, test.sampleddepth)),
                      test.expected);
        }
    }

    // sRGB-encoded 0..1 to linear.
    float Linear(float encoded)
    {
        return encoded <= 0.04045f ? encoded / 12.92f : std::pow((encoded + 0.055f) / 1.055f, 2.4f);
    }

    class WorldMultisampleDisplay : public Testing::WorldDrawFixture
    {
    protected:
        void TearDown() override
        {
            std::filesystem::remove_all(EffectFolder());
            WorldDrawFixture::TearDown();
        }

        // A unit box of one unlit colour turned about the camera's axis, so that its front face's outline crosses
        // the pixels at every offset.
        void PlaceTurnedSquare()
        {
            auto material = CreateMaterial();
            material->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.fam"));
            held.push_back(material);
            models.push_back(CreateBox(world, 1.0f));
            models.back()->SetMaterial(material);
            models.back()->SetColor(1.0f, 1.0f, 0.0f);
            models.back()->SetRotation(0.0f, 0.0f, 27.0f);
        }

        // A unit sphere at the origin in full ambient light.
        void PlaceUnitSphere()
        {
            world->SetAmbientLight(1, 1, 1);
            models.push_back(CreateSphere(world, 1.0f, 32));
        }

        // Calls `check` for every pixel off the unit sphere's outline (where the samples of a pixel differ) with what
        // an effect showing the sphere's normals or surface points (the same on the unit sphere at the origin;
        // components from -1..1 as 0..1, zeros off the sphere) shows there. Returns how many pixels meet the sphere.
        int ForEachPixelOffTheOutline(const std::function<void(int x, int y, const Vec3& shown)>& check)
        {
            int inside = 0;
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x)
                {
                    Vec3 normal;
                    const float distance = UnitSphereRay(x, y, normal);
                    if (distance > 0.9f && distance < 1.1f)
                        continue;
                    inside += distance < 1.0f ? 1 : 0;
                    check(x, y, distance < 1.0f ? normal * 0.5f + Vec3(0.5f) : Vec3(0.5f));
                }
            return inside;
        }

        // The front face's corners on the screen, in order around it.
        std::array<Vec2, 4> SquareCorners()
        {
            const Mat4 matrix = models.back()->GetMatrix();
            const std::array<Vec2, 4> local = {Vec2(-0.5f, -0.5f), Vec2(0.5f, -0.5f), Vec2(0.5f, 0.5f),
                                               Vec2(-0.5f, 0.5f)};
            std::array<Vec2, 4> corners;
            for (size_t n = 0; n < 4; ++n)
            {
                const Vec3 screen = camera->Project(matrix * Vec3(local[n].x, local[n].y, -0.5f), framebuffer);
                corners[n] = Vec2(screen.x, screen.y);
            }
            return corners;
        }

        // The part of pixel (x, y) inside the convex quad, from a grid of 32 x 32 points over the pixel.
        static float Covered(const std::array<Vec2, 4>& quad, int x, int y)
        {
            constexpr int Grid = 32;
            int inside = 0;
            for (int j = 0; j < Grid; ++j)
                for (int i = 0; i < Grid; ++i)
                {
                    const Vec2 p(float(x) + (float(i) + 0.5f) / Grid, float(y) + (float(j) + 0.5f) / Grid);
                    int positive = 0, negative = 0;
                    for (size_t n = 0; n < 4; ++n)
                    {
                        const Vec2 a = quad[n], b = quad[(n + 1) % 4];
                        const float side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
                        ++(side >= 0.0f ? positive : negative);
                    }
                    inside += positive == 4 || negative == 4 ? 1 : 0;
                }
            return float(inside) / float(Grid * Grid);
        }

        bool SrgbWindow() const
        {
            const VkFormat format = manager->device->swapchaininfo.imageFormat;
            return format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_R8G8B8A8_SRGB;
        }

        // How far a pixel is from the background (blue) towards the square's yellow: red, green and the missing
        // blue averaged, in the space the samples are averaged in.
        float Fraction(const Pixmap& picture, int x, int y) const
        {
            const Testing::Colour c = At(picture, x, y);
            const auto value = [this](int channel) {
                const float encoded = float(channel) / 255.0f;
                return SrgbWindow() ? Linear(encoded) : encoded;
            };
            return (value(c.r) + value(c.g) + (1.0f - value(c.b))) / 3.0f;
        }

        static std::filesystem::path EffectFolder()
        {
            const std::filesystem::path folder =
                std::filesystem::temp_directory_path() / ("vornek-multisample-" + std::to_string(::getpid()));
            std::filesystem::create_directories(folder);
            return folder;
        }

        // An effect of one subpass reading `sampler`, written into the folder: the plain shader shows it (components
        // from -1..1 as 0..1), and so does the multisampled one, from the average of its samples, when
        // `multisampled`.
        static std::shared_ptr<PostEffect> LoadShowBuffer(const char* sampler, bool multisampled)
        {
            const std::filesystem::path path =
                EffectFolder() / (std::string("Show") + sampler + (multisampled ? "MS" : "") + ".fx");
            std::ofstream file(path);
            file << R"({"posteffect": {"subpasses": [{"samplers": [")" << sampler
                 << R"("], "shader": {"float32": {"fragment": ")" VORNEK_RENDER_SHADER_DIR R"(/ShowBuffer.frag.spv")";
            if (multisampled)
                file << R"(, "fragmentMS": ")" VORNEK_RENDER_SHADER_DIR R"(/ShowBufferMultisampled.frag.spv")";
            file << "}}}]}}";
            file.close();
            return LoadPostEffect(WString(path.string()), LOAD_DEFAULT);
        }

        // An effect weighing the scene by its values 0 to 2 and adding the texture of slot value 4 weighted by
        // value 5: given weights 1 and no texture, it passes the scene through.
        static std::shared_ptr<PostEffect> LoadPassThrough()
        {
            const std::filesystem::path path = EffectFolder() / "PassThrough.fx";
            std::ofstream(path) << R"({"posteffect": {"subpasses": [{"samplers": ["PREVPASS"], )"
                                   R"("shader": {"float32": {"fragment": ")" VORNEK_RENDER_SHADER_DIR
                                   R"(/WeighByValues.frag.spv"}}}]}})";
            return LoadPostEffect(WString(path.string()), LOAD_DEFAULT);
        }

        void SetSamples(int count)
        {
            RunOnRenderThread([&] { camera->GetRenderCamera()->SetSamples(count); });
        }
    };
}

// Drawn with four samples, the square's outline pixels take the blend of the two colours by the part of each pixel
// the square covers (the host's count over a fine grid; four sample positions estimate it to within about a
// quarter), through the camera's own drawing, through a chain reading the resolved scene and into a texture buffer;
// with none, every pixel shows one of the two colours.
TEST_F(WorldMultisampleDisplay, FourSamplesBlendTheOutlinePixelsByTheirCoveredPart)
{
    PlaceTurnedSquare();
    const auto passthrough = LoadPassThrough();
    ASSERT_TRUE(passthrough);
    auto target = CreateTextureBuffer(Width, Height);
    ASSERT_TRUE(target);
    held.push_back(target);
    enum class Route
    {
        Straight,
        Chain,
        TextureBuffer,
    };
    for (const Route route : {Route::Straight, Route::Chain, Route::TextureBuffer})
    {
        SCOPED_TRACE(route == Route::Straight ? "without effects" : route == Route::Chain ? "through a chain"
                                                                                          : "into a texture buffer");
        camera->ClearPostEffects();
        if (route == Route::Chain)
        {
            camera->AddPostEffect(passthrough);
            for (int n = 0; n < 3; ++n)
                camera->SetPostEffectParameter(0, n, 1.0f);
            camera->SetPostEffectParameter(0, 4, int32_t(-1));
            camera->SetPostEffectParameter(0, 5, 0.0f);
        }
        std::shared_ptr<Camera> drawing = camera;
        if (route == Route::TextureBuffer)
        {
            drawing = HeadlessTwinCamera(target);
            entities.push_back(drawing);
        }
        // The part of the way from the background to the square's colour, as the route's picture shows it.
        const auto capture = [&](int samples) -> std::function<float(int, int)> {
            RunOnRenderThread([&] { drawing->GetRenderCamera()->SetSamples(samples); });
            if (route != Route::TextureBuffer)
            {
                std::shared_ptr<Pixmap> picture = CaptureDrawnFrame(2);
                EXPECT_TRUE(picture);
                if (!picture)
                    return {};
                return [this, picture](int x, int y) { return Fraction(*picture, x, y); };
            }
            const std::shared_ptr<Pixmap> picture = CaptureTarget(target);
            EXPECT_TRUE(picture && int(picture->format) == int(TEXTURE_RGBA16));
            if (!picture || int(picture->format) != int(TEXTURE_RGBA16))
                return {};
            return [picture](int x, int y) {
                const auto* halves = reinterpret_cast<const uint16_t*>(picture->pixels->Data()) +
                                     (size_t(y) * size_t(picture->size.x) + size_t(x)) * 4;
                std::array<float, 3> rgb{};
                for (size_t c = 0; c < 3; ++c)
                    rgb[c] = float(Imath::half(Imath::half::FromBits, halves[c]));
                return (rgb[0] + rgb[1] + (1.0f - rgb[2])) / 3.0f;
            };
        };
        const auto single = capture(0);
        ASSERT_TRUE(single);
        const auto corners = SquareCorners();
        int mixed = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
            {
                const float f = single(x, y);
                if (f > 0.02f && f < 0.98f)
                    ++mixed;
            }
        EXPECT_EQ(mixed, 0) << "one sample shows only the square's colour and the background";

        const auto multi = capture(4);
        ASSERT_TRUE(multi);
        int outline = 0, blended = 0;
        float total = 0.0f;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
            {
                const float covered = Covered(corners, x, y);
                const float shown = multi(x, y);
                if (covered <= 0.0f || covered >= 1.0f)
                {
                    EXPECT_NEAR(shown, covered, 0.02f) << "at " << x << ", " << y;
                    continue;
                }
                ++outline;
                total += std::abs(shown - covered);
                blended += shown > 0.1f && shown < 0.9f ? 1 : 0;
                EXPECT_NEAR(shown, covered, 0.375f) << "at " << x << ", " << y;
            }
        ASSERT_GT(outline, 60);
        EXPECT_LE(total / float(outline), 0.12f) << "the outline's blends against the parts covered, on average";
        EXPECT_GE(blended, outline / 2) << "most outline pixels show a blend";
        RunOnRenderThread([&] { drawing->GetRenderCamera()->SetSamples(0); });
    }
    camera->ClearPostEffects();
}

// The pass of a camera with samples draws into attachments of that many samples (colour, depth, the buffers its
// effects sample, the extra buffer and its depth textures), resolved into a scene colour and depth of one sample,
// which the chain and the output read as its own textures do. A count the device cannot draw is lowered to one it
// can (or none), and none gives one-sample targets only.
TEST_F(WorldMultisampleDisplay, ThePassTargetsCarryTheCamerasSamplesAndWhatTheChainReadsCarriesOne)
{
    PlaceUnitSphere();
    const auto effect = LoadShowBuffer("NORMAL", true);
    ASSERT_TRUE(effect);
    camera->AddPostEffect(effect);
    camera->SetExtraBuffers(true);
    // The device is made with the first frame.
    ASSERT_TRUE(CaptureDrawnFrame());
    const auto& limits = manager->device->limits;
    const VkSampleCountFlags mask = limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts &
                                    limits.sampledImageColorSampleCounts & limits.sampledImageDepthSampleCounts;
    // The device's choice for each count asked, worked out from its masks alone.
    const auto drawn = [&](int wanted) {
        int best = 1;
        for (int count = 2; count <= std::min(wanted, manager->device->maxsamples); count *= 2)
            if (mask & VkSampleCountFlags(count))
                best = count;
        return best;
    };
    for (const int wanted : {4, 0, 2, 64, 4})
    {
        SCOPED_TRACE("samples " + std::to_string(wanted));
        SetSamples(wanted);
        ASSERT_TRUE(CaptureDrawnFrame(2));
        const int expected = drawn(wanted);
        RunOnRenderThread([&] {
            const auto& targets = camera->GetRenderCamera()->GetPassTargets();
            ASSERT_TRUE(targets);
            ASSERT_TRUE(targets->IsActive());
            EXPECT_EQ(targets->GetSamples(), expected);
            const auto samples = [](const std::shared_ptr<Render::RenderTexture>& texture) {
                return texture ? texture->GetSamples() : -1;
            };
            if (expected > 1)
            {
                EXPECT_EQ(samples(targets->GetMultisampledColor()), expected);
                EXPECT_EQ(samples(targets->GetMultisampledDepth()), expected);
            }
            else
            {
                EXPECT_FALSE(targets->GetMultisampledColor());
                EXPECT_FALSE(targets->GetMultisampledDepth());
            }
            EXPECT_EQ(samples(targets->GetExtra(Render::CameraPassTargets::EXTRA_NORMAL)), expected);
            for (const auto& texture : targets->GetExtraBuffers())
            {
                EXPECT_EQ(samples(texture), expected);
                // Multisampled images have one level.
                EXPECT_EQ(texture ? texture->CountMipmaps() : 0, expected > 1 ? 1 : 7);
            }
            for (const auto& texture : targets->GetExtraDepths())
                EXPECT_EQ(samples(texture), expected);
            EXPECT_EQ(samples(targets->GetSceneColor()), 1);
            EXPECT_EQ(samples(targets->GetSceneDepth()), 1);
            EXPECT_EQ(samples(targets->GetOutput()), 1);
            for (const auto& texture : targets->GetPostEffectChain().GetPingPong())
                EXPECT_EQ(samples(texture), 1);
        });
    }
    SetSamples(0);
    camera->ClearPostEffects();
    camera->SetExtraBuffers(false);
}

// With four samples an effect's multisampled shader reads the pass's multisampled buffers: the average of the
// samples of a sphere's normals and surface points shows them as a ray meets the sphere (as one sample shows them
// through the plain shader), and its depth shows what the scene's resolved depth shows with one sample.
TEST_F(WorldMultisampleDisplay, AnEffectsMultisampledShaderReadsThePassesMultisampledBuffers)
{
    PlaceUnitSphere();
    for (const char* sampler : {"NORMAL", "ZPOSITION", "DEPTH"})
    {
        SCOPED_TRACE(sampler);
        const auto effect = LoadShowBuffer(sampler, true);
        ASSERT_TRUE(effect);
        camera->ClearPostEffects();
        camera->AddPostEffect(effect);
        SetSamples(0);
        const auto single = CaptureDrawnFrame(2);
        ASSERT_TRUE(single);
        SetSamples(4);
        const auto multi = CaptureDrawnFrame(2);
        ASSERT_TRUE(multi);
        const bool depth = std::string(sampler) == "DEPTH";
        const int inside = ForEachPixelOffTheOutline([&](int x, int y, const Vec3& value) {
            const Testing::Colour shown = At(*multi, x, y);
            const Testing::Colour expected =
                depth ? At(*single, x, y)
                      : Testing::Colour{int(std::lround(value.x * 255.0f)), int(std::lround(value.y * 255.0f)),
                                        int(std::lround(value.z * 255.0f)), 255};
            const int worst = std::max({std::abs(shown.r - expected.r), std::abs(shown.g - expected.g),
                                        std::abs(shown.b - expected.b)});
            EXPECT_LE(worst, 2) << "at " << x << ", " << y << ": " << shown.r << " " << shown.g << " " << shown.b;
        });
        EXPECT_GE(inside, 200);
    }
    SetSamples(0);
    camera->ClearPostEffects();
}

// Cameras asking for more multisampled targets than the shaders' array of them holds: those that find too few slots
// left draw with one sample instead of stopping the engine, and every camera's picture still shows the sphere's
// surface points as a ray meets it (each camera's effect reads its z-position buffer, multisampled or not).
TEST_F(WorldMultisampleDisplay, CamerasBeyondTheMultisampledSlotsDrawWithOneSample)
{
    PlaceUnitSphere();
    const auto effect = LoadShowBuffer("ZPOSITION", true);
    ASSERT_TRUE(effect);
    // Each holds eleven: colour, depth, the four sampled buffers, three extra buffers and two extra depths.
    constexpr int PerCamera = 11;
    std::vector<std::shared_ptr<TextureBuffer>> targets;
    std::vector<std::shared_ptr<Camera>> viewers;
    for (int n = 0; n < Render::MultisampleTextureCount / PerCamera + 1; ++n)
    {
        targets.push_back(CreateTextureBuffer(Width, Height));
        ASSERT_TRUE(targets.back());
        held.push_back(targets.back());
        viewers.push_back(HeadlessTwinCamera(targets.back()));
        entities.push_back(viewers.back());
        viewers.back()->AddPostEffect(effect);
        viewers.back()->SetExtraBuffers(true);
        RunOnRenderThread([&] { viewers.back()->GetRenderCamera()->SetSamples(4); });
    }
    ASSERT_TRUE(CaptureDrawnFrame(2));
    for (size_t n = 0; n < targets.size(); ++n)
    {
        SCOPED_TRACE("camera " + std::to_string(n));
        const auto picture = CaptureTarget(targets[n], 10);
        ASSERT_TRUE(picture && int(picture->format) == int(TEXTURE_RGBA16));
        const auto* halves = reinterpret_cast<const uint16_t*>(picture->pixels->Data());
        float worst = 0.0f;
        EXPECT_GE(ForEachPixelOffTheOutline([&](int x, int y, const Vec3& expected) {
                      const uint16_t* texel = halves + (size_t(y) * size_t(Width) + size_t(x)) * 4;
                      const float shown[3] = {float(Imath::half(Imath::half::FromBits, texel[0])),
                                              float(Imath::half(Imath::half::FromBits, texel[1])),
                                              float(Imath::half(Imath::half::FromBits, texel[2]))};
                      worst = std::max({worst, std::abs(shown[0] - expected.x), std::abs(shown[1] - expected.y),
                                        std::abs(shown[2] - expected.z)});
                  }),
                  200);
        EXPECT_LE(worst, 0.01f);
    }
    int multisampled = 0, single = 0;
    RunOnRenderThread([&] {
        for (const auto& viewer : viewers)
        {
            const auto& passtargets = viewer->GetRenderCamera()->GetPassTargets();
            if (passtargets && passtargets->IsActive())
                ++(passtargets->GetSamples() == 4 ? multisampled : single);
        }
    });
    EXPECT_GE(multisampled, 1);
    EXPECT_GE(single, 1) << "every camera found slots enough";
    EXPECT_EQ(multisampled + single, int(viewers.size()));
}
