// Frame time of the full-screen reference scenes at 1280 x 720 in a window on the X server, drawn through
// World::Render by the engine's own render and culling threads (each frame waits until the render thread took the
// one before): three boxes through a camera's Blur then Grade chain, and a box lit by the image-based lighting a
// six-colour background cube is filtered into in the frame. Each runs beside the same frame without its full-screen
// work (no effects; no background, the same box under a plain ambient light) as the reference. Run under xvfb-run
// with LP_NUM_THREADS fixed.
#include "bench/WorldBenchSupport.h"
#include "tests/support/FaceColourCube.h"
#include "image/PostEffect.h"
#include "image/Texture.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

using namespace Vornek;

namespace
{
    using Kept = std::vector<std::shared_ptr<Object>>;

    void Run(benchmark::State& state, Bench::WindowWorld& window)
    {
        for (int n = 0; n < Bench::SceneWarmFrames; ++n)
            window.Render();
        for (auto _ : state)
            window.Render();
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }

    void BM_EffectChainScene(benchmark::State& state)
    {
        Bench::WindowWorld window(Bench::SceneWidth, Bench::SceneHeight);
        if (!window.Ready())
        {
            state.SkipWithError("no window");
            return;
        }
        window.world->SetAmbientLight(1, 1, 1);
        window.camera->SetPosition(0, 0, -3);
        Kept kept;
        const std::array<std::array<float, 4>, 3> boxes = {{{-1.0f, 0.3f, 1, 0}, {1.0f, -0.2f, 0, 1}, {0.0f, 1.2f, 1, 1}}};
        for (const auto& box : boxes)
        {
            auto model = CreateBox(window.world, 0.6f);
            model->SetPosition(box[0], box[1], 0.0f);
            model->SetColor(box[2], box[3], 0.5f);
            kept.push_back(model);
        }
        if (state.range(0) != 0)
            for (const char* path : {"Shaders/Blur.fx", "Shaders/Grade.fx"})
            {
                auto effect = LoadPostEffect(WString(path), LOAD_DEFAULT);
                if (!effect)
                {
                    state.SkipWithError("no effect");
                    return;
                }
                window.camera->AddPostEffect(effect);
                kept.push_back(effect);
            }
        Run(state, window);
    }

    void BM_ImageLightingScene(benchmark::State& state)
    {
        Bench::WindowWorld window(Bench::SceneWidth, Bench::SceneHeight);
        if (!window.Ready())
        {
            state.SkipWithError("no window");
            return;
        }
        window.camera->SetPosition(0, 0, -3);
        Kept kept;
        auto box = CreateBox(window.world, 1.5f);
        box->SetRotation(30.0f, 40.0f, 0.0f);
        kept.push_back(box);
        if (state.range(0) != 0)
        {
            window.world->SetAmbientLight(0, 0, 0);
            auto background = Testing::CreateFaceColourCube(Testing::DistinctFaces);
            window.world->SetEnvironmentMap(background, 0);
            kept.push_back(background);
        }
        else
            window.world->SetAmbientLight(0.5f, 0.5f, 0.5f);
        Run(state, window);
    }
}

BENCHMARK(BM_EffectChainScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(Bench::SceneRepetitionSeconds);
BENCHMARK(BM_ImageLightingScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(Bench::SceneRepetitionSeconds);
