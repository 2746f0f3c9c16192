// The render flags of a camera's push block by kind of camera: what its culling mask leaves out, an empty list,
// post effects and the buffers they sample, a depth pyramid, its render mode, a light's shadow map.

#include "../support/RecordingRenderThread.h"

#include "culling/CameraVisibilityList.h"
#include "render/RenderCamera.h"
#include "render/RenderPostEffect.h"
#include "render/frame/CameraPushBlock.h"
#include "render/frame/CameraRenderFlags.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Vornek;
using namespace Vornek::Render;

namespace
{
    // Puts codes[n] into sampler slot n of one subpass. The codes are the SAMPLER_ constants or
    // plain ints such as -2. The default subpass goes in first and the sampling one second, so a
    // gatherer that stopped at the first subpass would miss them.
    std::shared_ptr<RenderPostEffect> EffectSampling(std::vector<int> codes)
    {
        auto effect = std::make_shared<RenderPostEffect>();
        RenderPostEffect::Subpass subpass;
        for (size_t n = 0; n < codes.size(); ++n)
            subpass.samplers[n] = codes[n];
        // A second subpass that samples nothing of the pass: the flags gather every subpass.
        effect->subpasses = {RenderPostEffect::Subpass{}, subpass};
        return effect;
    }

    // With batches false nothing is put into shaderbatches, which is the state the "empty list"
    // case needs. With true a single default batch under default pipeline settings is enough to
    // keep RENDER_EMPTY away.
    Culling::CameraVisibilityList ListWith(int rendermode, bool batches)
    {
        Culling::CameraVisibilityList list;
        list.rendermode = rendermode;
        if (batches)
            list.shaderbatches[0][RenderPipelineSettings{}] = Culling::ShaderBatch{};
        return list;
    }
}

TEST(CameraRenderFlags, EachKindOfCameraGetsItsBits)
{
    // Declared ahead of the cameras, so it outlives each one the loop makes.
    Testing::RecordingRenderThread renderthread;
    struct Case
    {
        const char* name;
        std::function<void(RenderCamera&)> setup;
        // The list's render mode, set apart from the camera's own. The mode 7 case keeps the list
        // at 15, and the culling mask case keeps the camera at 15 with the list at 1. That case
        // expects no RENDER_NO_MODE8, so that bit must follow the camera's mode and not the
        // list's.
        int listmode;
        bool batches;
        bool light;
        // Compared for equality, so a bit too many fails a case just as a missing one does.
        uint32_t expected;
    };
    const auto mode15 = [](RenderCamera& camera) { camera.SetRenderMode(15); };
    const Case cases[] = {
        {"new camera: render mode 15", [](RenderCamera&) {}, 15, true, false, RENDER_NO_POSTEFFECTS},
        {"plain camera, render mode 15", mode15, 15, true, false, RENDER_NO_POSTEFFECTS},
        {"plain camera, render mode 7 (no bit 8)", [](RenderCamera& camera) { camera.SetRenderMode(7); }, 15, true,
         false, RENDER_NO_POSTEFFECTS | RENDER_NO_MODE8},
        {"culling mask without lights and shadows", mode15, 1, true, false,
         RENDER_NO_POSTEFFECTS | RENDER_NO_LIGHTS | RENDER_NO_SHADOWS},
        {"empty list", mode15, 15, false, false, RENDER_NO_POSTEFFECTS | RENDER_EMPTY},
        {"light's shadow map", mode15, 15, true, true, RENDER_NO_POSTEFFECTS | RENDER_NO_LIGHTS},
        {"effect sampling only depth and the previous pass",
         [&](RenderCamera& camera) {
             mode15(camera);
             // Having an effect takes RENDER_NO_POSTEFFECTS away, and neither of these codes adds
             // a sampled bit, hence the expected 0.
             camera.SetPostEffects({EffectSampling({RenderPostEffect::SAMPLER_DEPTH, -2})});
         },
         15, true, false, 0},
        {"effect sampling normals",
         [&](RenderCamera& camera) {
             mode15(camera);
             camera.SetPostEffects({EffectSampling({RenderPostEffect::SAMPLER_NORMAL})});
         },
         15, true, false, RENDER_SAMPLED_NORMAL},
        {"effect sampling transparent normals",
         [&](RenderCamera& camera) {
             mode15(camera);
             // Shares its flag with SAMPLER_NORMAL: both codes must end in RENDER_SAMPLED_NORMAL.
             camera.SetPostEffects({EffectSampling({RenderPostEffect::SAMPLER_TRANSPARENCY_NORMAL})});
         },
         15, true, false, RENDER_SAMPLED_NORMAL},
        {"two effects sampling metallic-roughness, albedo and z-position",
         [&](RenderCamera& camera) {
             mode15(camera);
             // The three codes are split over two effects, so the bits have to be joined across
             // effects as well as across the slots of one subpass.
             camera.SetPostEffects({EffectSampling({RenderPostEffect::SAMPLER_METALLICROUGHNESS}),
                                    EffectSampling({RenderPostEffect::SAMPLER_ALBEDO,
                                                    RenderPostEffect::SAMPLER_ZPOSITION})});
         },
         15, true, false, RENDER_SAMPLED_METALLICROUGHNESS | RENDER_SAMPLED_ALBEDO | RENDER_SAMPLED_ZPOSITION},
        {"depth pyramid",
         [&](RenderCamera& camera) {
             mode15(camera);
             // No effect is set here, so RENDER_NO_POSTEFFECTS stays next to the pyramid bit.
             camera.SetPyramid(true);
         },
         15, true, false, RENDER_NO_POSTEFFECTS | RENDER_PYRAMID},
    };
    for (const Case& entry : cases)
    {
        // A new camera for each case, so effects or a pyramid set by one case can't reach the
        // next.
        auto camera = std::make_shared<RenderCamera>();
        entry.setup(*camera);
        const auto list = ListWith(entry.listmode, entry.batches);
        EXPECT_EQ(CameraRenderFlags(list, camera.get(), entry.light), entry.expected) << entry.name;
    }
    // A pass without a camera of its own.
    EXPECT_EQ(CameraRenderFlags(ListWith(15, true), nullptr, false), uint32_t(RENDER_NO_POSTEFFECTS));
}
