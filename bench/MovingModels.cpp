// 10^4 models that all turn every frame, drawn through World::Render in a 640 x 360 window on the X server (run
// under xvfb-run): the processor time the render thread and the culling thread spend per frame, each read from the
// thread's own clock. The models are instances of one box (one mesh), in a 100 x 100 grid that the camera sees
// whole. The culling thread runs a pass at most every 30 ms, so several render frames draw one list: its time is
// given per render frame and per pass. The clear-only frame of the same window is the floor of the render thread.
#include "bench/WorldBenchSupport.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

using namespace Vornek;

namespace
{
    constexpr int Width = 640, Height = 360;
    constexpr int Side = 100;
    constexpr int MeasuredFrames = 200;

    // Frames through the scene, every model turned before each; the threads' times over the measured frames.
    void Measure(benchmark::State& state, Bench::WindowWorld& scene, std::vector<std::shared_ptr<Model>>& models,
                 const std::atomic<uint64_t>& passes)
    {
        auto frame = [&] {
            for (const auto& model : models)
                model->Turn(0.0f, 1.0f, 0.0f);
            scene.Render();
        };
        for (int n = 0; n < 20; ++n)
            frame();
        for (auto _ : state)
        {
            const uint64_t passesbefore = passes.load();
            const Bench::FrameReading first = scene.Read();
            while (scene.engine->renderingthread->framecount < first.frames + MeasuredFrames)
                frame();
            const Bench::FrameReading last = scene.Read();
            const double frames = double(last.frames - first.frames);
            const double culled = double(std::max<uint64_t>(passes.load() - passesbefore, 1));
            const double render = (last.renderseconds - first.renderseconds) * 1000.0;
            const double culling = (last.cullingseconds - first.cullingseconds) * 1000.0;
            state.SetIterationTime((render + culling) / frames / 1000.0);
            state.counters["render_ms"] = render / frames;
            state.counters["culling_ms"] = culling / frames;
            state.counters["culling_ms_per_pass"] = culling / culled;
            state.counters["passes_per_frame"] = culled / frames;
            state.counters["fps"] = frames / std::chrono::duration<double>(last.time - first.time).count();
            state.counters["instances"] = scene.world->renderstats.instances;
        }
    }

    void Scene(benchmark::State& state, int count)
    {
        Bench::WindowWorld scene(Width, Height);
        if (!scene.Ready())
        {
            state.SkipWithError("no window");
            return;
        }
        // The culling thread counts its passes; the hook is set and taken away on that thread.
        auto passes = std::make_shared<std::atomic<uint64_t>>(0);
        scene.engine->cullingthread->AddCommand([culling = scene.engine->cullingthread.get(), passes] {
            culling->SetPassHook([passes] { passes->fetch_add(1); });
        });
        scene.world->SetAmbientLight(1.0f, 1.0f, 1.0f);
        scene.camera->SetPosition(0.0f, 0.0f, -20.0f);
        std::vector<std::shared_ptr<Model>> models;
        if (count > 0)
        {
            auto box = CreateBox(scene.world, 1.0f);
            for (int n = 0; n < count; ++n)
            {
                auto model = n == 0 ? box : std::static_pointer_cast<Model>(box->Instantiate());
                model->SetPosition(float(n % Side) * 2.0f - float(Side), float(n / Side) * 1.2f - 60.0f, 160.0f);
                models.push_back(model);
            }
        }
        Measure(state, scene, models, *passes);
        scene.engine->cullingthread->AddCommand(
            [culling = scene.engine->cullingthread.get()] { culling->SetPassHook(nullptr); });
        models.clear();
        for (int n = 0; n < 3; ++n)
            scene.Render();
    }

    void MovingModels(benchmark::State& state)
    {
        Scene(state, Side * Side);
    }
    BENCHMARK(MovingModels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

    void ClearOnlyFrames(benchmark::State& state)
    {
        Scene(state, 0);
    }
    BENCHMARK(ClearOnlyFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}
