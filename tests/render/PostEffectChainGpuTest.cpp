// The post-effect files the engine ships, read the way the engine reads them and drawn on the software driver under
// the validation layers: a blur followed by a grade equals the same two effects computed on the host, the
// refraction effect covers the scene with the transparent surfaces, and effect textures never round to nothing.

#include "GpuFixture.h"
#include "EffectReference.h"
#include "FullscreenHarness.h"
#include "../support/FreshCoreState.h"
#include "../support/RecordingRenderThread.h"

#include "core/EventId.h"
#include "core/Events.h"
#include "core/Paths.h"
#include "image/PostEffect.h"
#include "render/RenderPostEffect.h"
#include "render/frame/PostEffectChain.h"

#include <algorithm>
#include <cmath>

using namespace Vornek;
using namespace Vornek::Testing;
using Render::RenderTexture;

namespace
{
    // Holds one entry per requested path, in the same order, with errors kept apart, so a test can
    // check the errors before it uses the effects.
    struct LoadedEffects
    {
        std::vector<std::shared_ptr<PostEffect>> effects;
        std::vector<std::string> errors;
    };

    // Reads effect files from the data folder as the engine does, with the render side's commands run; the lines
    // printed that start with "Error" are collected.
    LoadedEffects LoadEffects(const std::vector<std::string>& paths)
    {
        // Derives from Object so that it can travel as the listener's extra argument; the callback
        // captures nothing and reaches the list only through it.
        struct Printed : Object
        {
            std::vector<std::string> lines;
        };
        LoadedEffects loaded;
        FreshCoreState corestate;
        RecordingRenderThread renderthread;
        // The paths are relative to the data folder, so the working folder is switched for the
        // load and put back afterwards for later tests.
        const WString previousfolder = CurrentDir();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // to return one.
        EXPECT_TRUE(ChangeDir(WString(VORNEK_DATA_DIR)));
        auto printed = std::make_shared<Printed>();
        // Registered before the first load, since lines printed earlier would not be collected.
        ListenEvent(
            EVENT_PRINT, nullptr,
            [](const Event& event, std::shared_ptr<Object> extra) {
                static_cast<Printed&>(*extra).lines.push_back(event.text.ToUtf8String());
                return true;
            },
            printed);
        for (const std::string& path : paths)
            loaded.effects.push_back(LoadPostEffect(WString(path), LoadFlags(LOAD_QUIET | LOAD_UNMANAGED)));
        // Runs the recorded commands before the folder is switched back and the lines are
        // searched, so a command that opens a relative path or prints an error is still covered.
        renderthread.Run();
        ChangeDir(previousfolder);
        for (const std::string& line : printed->lines)
            if (line.rfind("Error", 0) == 0)
                loaded.errors.push_back(line);
        return loaded;
    }

    // Takes the render-side object of each effect. A null effect stays as a null entry, so
    // positions still match the order of the paths.
    std::vector<std::shared_ptr<Render::RenderPostEffect>> Twins(const LoadedEffects& loaded)
    {
        std::vector<std::shared_ptr<Render::RenderPostEffect>> twins;
        for (const auto& effect : loaded.effects)
            twins.push_back(effect ? effect->renderposteffect : nullptr);
        return twins;
    }

    // Gives each test its own harness and chain on the fixture's device. Tests upload their
    // inputs, then let Apply prepare, record and read back.
    class PostEffectChainGpu : public GpuFixture
    {
    protected:
        void SetUp() override
        {
            // The base goes first because the harness is built on its device, and the chain in
            // turn on the harness's pass.
            GpuFixture::SetUp();
            harness = std::make_unique<FullscreenHarness>(device);
            chain = std::make_shared<Render::PostEffectChain>(harness->pass);
        }

        void TearDown() override
        {
            // Released in the reverse order of creation, so that the chain and harness let go of
            // their resources while the device still exists.
            chain.reset();
            harness.reset();
            GpuFixture::TearDown();
        }

        // Expects four bytes per texel, width * height * 4 in all. Call it before Apply, which
        // flushes the texture work ahead of recording.
        std::shared_ptr<RenderTexture> Uploaded(const std::vector<uint8_t>& bytes, int width, int height)
        {
            auto texture = harness->Texture2D(width, height, TEXTURE_RGBA, false);
            texture->SetPixels(Bytes(bytes), 0, 0);
            return texture;
        }

        // Records the chain into a new target of the scene's size and reads the target back.
        std::vector<uint8_t> Apply(const std::vector<std::shared_ptr<Render::RenderPostEffect>>& effects,
                                   const Render::PostEffectInputs& inputs, int width, int height)
        {
            device->FlushTextureWork();
            auto target = harness->Texture2D(width, height, TEXTURE_RGBA, false);
            std::vector<std::shared_ptr<RenderTexture>> textures = chain->PrepareTargets(effects, width, height);
            for (const auto& texture : {inputs.scene, inputs.transparency, inputs.transparencynormal, target})
                if (texture)
                    textures.push_back(texture);
            harness->Run(textures, [&](Render::GPUCommandBuffer& commands) {
                // Record returns false when it had to skip a subpass, so this also checks that the
                // whole chain was drawn.
                EXPECT_TRUE(chain->Record(commands, inputs, effects, target));
            });
            return device->ReadTexture(target, 0, 0);
        }

        std::unique_ptr<FullscreenHarness> harness;
        std::shared_ptr<Render::PostEffectChain> chain;
    };
}

TEST_F(PostEffectChainGpu, ABlurThenAGradeEqualTheTwoEffectsComputedOnTheHost)
{
    const LoadedEffects loaded = LoadEffects({"Shaders/Blur.fx", "Shaders/Grade.fx"});
    // Stops here on a load error, before a missing effect could reach the chain.
    ASSERT_EQ(loaded.errors, std::vector<std::string>{});
    const int width = 48, height = 32;
    const auto noise = Noise(size_t(width) * height * 4, 11);
    Render::PostEffectInputs inputs;
    inputs.scene = Uploaded(noise, width, height);

    const auto bytes = Apply(Twins(loaded), inputs, width, height);

    // The host blurs along x, then along y, and grades last, matching the order in which the files
    // were listed.
    Image expected = Grade(Blur(Blur(FromBytes(noise, width, height), 1, 0), 0, 1));
    EXPECT_LE(WorstDifference(bytes, expected), 2);
    // The grade alone would leave the noise's edges: the chain really ran the blur first.
    Image gradeonly = Grade(FromBytes(noise, width, height));
    EXPECT_GT(WorstDifference(bytes, gradeonly), 20);
}

TEST_F(PostEffectChainGpu, RefractionCoversTheSceneWithTheTransparentSurfacesOrPassesItThrough)
{
    const LoadedEffects loaded = LoadEffects({"Shaders/Refraction.fx"});
    ASSERT_EQ(loaded.errors, std::vector<std::string>{});
    const int width = 24, height = 16;
    const auto scene = Noise(size_t(width) * height * 4, 3);
    // The loop moves one texel, four bytes, at a time: n % 8 is 0 for even texels and 4 for odd
    // ones, so alpha alternates between 128 and 255. No colour exceeds 60, so colours stay below
    // alpha, as premultiplied values must.
    std::vector<uint8_t> surfaces(scene.size()), normals(scene.size(), 0);
    for (size_t n = 0; n < surfaces.size(); n += 4)
        surfaces[n + 0] = 60, surfaces[n + 1] = 10, surfaces[n + 2] = 30, surfaces[n + 3] = n % 8 ? 255 : 128;

    // The first round leaves both transparency inputs null, and the effect must then return the
    // scene unchanged.
    for (const bool refracting : {false, true})
    {
        SCOPED_TRACE(refracting ? "with transparent surfaces" : "without");
        Render::PostEffectInputs inputs;
        inputs.scene = Uploaded(scene, width, height);
        if (refracting)
        {
            inputs.transparency = Uploaded(surfaces, width, height);
            inputs.transparencynormal = Uploaded(normals, width, height);
        }
        const auto bytes = Apply(Twins(loaded), inputs, width, height);
        // Surface colours are added without scaling by alpha. A scene red of 200 under alpha 128
        // becomes 200 * 127 / 255 + 60, about 160; under alpha 255 only the 60 remains. The
        // expected alpha channel keeps the scene's value.
        Image expected = FromBytes(scene, width, height);
        if (refracting)
            for (size_t n = 0; n < surfaces.size(); n += 4)
                for (size_t c = 0; c < 3; ++c)
                    expected.values[n + c] = expected.values[n + c] * (1.0f - float(surfaces[n + 3]) / 255.0f) +
                                             float(surfaces[n + c]) / 255.0f;
        EXPECT_LE(WorstDifference(bytes, expected), 1);
    }
}

TEST_F(PostEffectChainGpu, EffectTexturesAreAtLeastOneTexelAndFollowTheTargetSize)
{
    auto effect = std::make_shared<Render::RenderPostEffect>();
    effect->textures.resize(3);
    // Sizes are fractions of the target: 0.001 of 1920 is 1.92 and rounds to 2, while 0.001 of 640
    // is 0.64 and gives 1.
    effect->textures[0].size = Vec2(0.001f, 0.5f);
    effect->textures[1].size = Vec2(0.5f, 0.5f);
    // More levels than either size allows, so the count must be cut to the full chain: 10 for a
    // width of 960, 9 for 320.
    effect->textures[1].miplevels = 40;
    // A negative or not-a-number size must also end as one texel.
    effect->textures[2].size = Vec2(-2.0f, std::nanf(""));

    struct Expected
    {
        int width, height, levels;
    };
    const std::vector<std::pair<std::pair<int, int>, std::vector<Expected>>> cases = {
        {{1920, 1080}, {{2, 540, 1}, {960, 540, 10}, {1, 1, 1}}},
        {{640, 2}, {{1, 1, 1}, {320, 1, 9}, {1, 1, 1}}},
    };
    for (const auto& [size, wanted] : cases)
    {
        // The same chain and effect are prepared again at the second size, so textures kept from
        // the first would fail the checks.
        chain->PrepareTargets({effect}, size.first, size.second);
        for (size_t n = 0; n < wanted.size(); ++n)
        {
            const auto& texture = chain->GetTextures(*effect).at(n);
            // Must stop the test on null, since the next lines dereference the texture.
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->GetMipmapWidth(0), wanted[n].width) << n;
            EXPECT_EQ(texture->GetMipmapHeight(0), wanted[n].height) << n;
            EXPECT_EQ(texture->CountMipmaps(), wanted[n].levels) << n;
        }
        EXPECT_EQ(chain->GetPingPong()[0]->GetMipmapWidth(0), size.first);
    }
    // An empty target yields no textures at all, not ones raised to a single texel.
    EXPECT_TRUE(chain->PrepareTargets({effect}, 0, 0).empty());
}

// A subpass whose attachments differ in size is skipped with an error line; the rest of the chain still draws.
TEST_F(PostEffectChainGpu, ASubpassWithAttachmentsOfTwoSizesIsSkippedAndTheChainGoesOn)
{
    auto effect = std::make_shared<Render::RenderPostEffect>();
    effect->textures.resize(2);
    effect->textures[1].size = Vec2(0.5f, 0.5f);
    const auto grade = FullscreenHarness::Shader("EffectGrade.frag.spv");
    Render::RenderPostEffect::Subpass mismatched, last;
    mismatched.shaders[0] = last.shaders[0] = grade;
    // Texture 1 is half the target's size, so it cannot share a pass with texture 0. The -1
    // entries are unused slots.
    mismatched.colorattachments = {0, 1, -1, -1};
    mismatched.samplers[0] = last.samplers[0] = Render::RenderPostEffect::SAMPLER_PREVPASS;
    effect->subpasses = {mismatched, last};

    const int width = 16, height = 8;
    const auto noise = Noise(size_t(width) * height * 4, 21);
    Render::PostEffectInputs inputs;
    inputs.scene = Uploaded(noise, width, height);
    // Repeats the steps of Apply by hand, because Apply expects Record to return true.
    device->FlushTextureWork();
    auto target = harness->Texture2D(width, height, TEXTURE_RGBA, false);
    auto textures = chain->PrepareTargets({effect}, width, height);
    textures.push_back(inputs.scene);
    textures.push_back(target);
    harness->Run(textures, [&](Render::GPUCommandBuffer& commands) {
        // False reports the skipped subpass, although the last one is still drawn into the target.
        EXPECT_FALSE(chain->Record(commands, inputs, {effect}, target));
    });
    // Graded once only: with the first subpass skipped, the previous pass that the last one
    // samples is still the scene.
    Image expected = Grade(FromBytes(noise, width, height));
    EXPECT_LE(WorstDifference(device->ReadTexture(target, 0, 0), expected), 1);
}
