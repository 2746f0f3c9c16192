// One textured cube turning in a 500 x 500 window on the X server (run under xvfb-run): the engine drawing the
// BoxTextured glTF sample through World::Render, against vkcube of the Vulkan tools, which draws its own textured
// cube. Both present without waiting for a refresh (immediate) at the same size, and the cube covers about the same
// part of the window (vkcube's camera: 45 degrees, eye at distance 5.8 from a cube of edge 2). vkcube's light casts
// no shadow, so neither does the engine's; the unlit row draws the sample with the unlit family (its texture alone),
// the closest the engine has to vkcube's shader.
//
// vkcube is started as a child with an argument vector and runs a fixed number of frames: its frames a second are
// the difference of two runs (a short one and one with 1000 frames more), so its start-up cancels out. The engine's
// frames are counted on the render thread. cpu_ms is processor time per frame of every thread (the driver's
// rasteriser threads included): of the vkcube child, and of this process for the engine; render_ms is the engine's
// render thread alone.
//
// Where the two sides' work differs (callgrind, one full turn): the engine clears and tests a 32-bit depth buffer
// where vkcube has a 16-bit one, which on lavapipe costs less (the engine made to take 16-bit depth spends 0.9M
// instructions a frame more, most of it in the tile clear); it copies its moved node record to the GPU through a
// staging buffer (a copy command each frame) and runs its culling and render threads (about 0.2M instructions a
// frame together); its cube covers about 4 % fewer 4x4 pixel blocks than vkcube's. The engine's pipelines are the
// shader variants any material and camera like these get (no fog, emission, tint, vertex colours or transparency to
// compute), chosen by the engine itself: the benchmark sets nothing for them.
#include "bench/WorldBenchSupport.h"
#include "assets/Plugin.h"
#include "platform/ChildProcess.h"
#include "image/Material.h"
#include "image/ShaderFamily.h"
#include "scene/DirectionalLight.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using namespace Vornek;

namespace
{
    constexpr int Size = 500;
    constexpr int MeasuredFrames = 1000;
    constexpr const char* Sample = "/usr/share/assimp/models/glTF2/BoxTextured-glTF/BoxTextured.gltf";
    constexpr const char* Vkcube = "/usr/bin/vkcube";

    // The glTF scene's meshes hang below its root, in the kids.
    void UseFamily(Entity& entity, const std::shared_ptr<ShaderFamily>& family)
    {
        if (const auto model = dynamic_cast<Model*>(&entity))
            for (const auto& lod : model->lods)
                for (const auto& mesh : lod->meshes)
                    if (const auto material = mesh->GetMaterial())
                        material->SetShaderFamily(family);
        for (const auto& kid : entity.kids)
            UseFamily(*kid, family);
    }

    // What a run of frames took: wall and processor time (all threads, and the render thread alone).
    struct EngineRun
    {
        double seconds = 0;
        double frames = 0;
        double cpuseconds = 0;
        double renderseconds = 0;
    };

    // The cube drawn by the engine's own threads: the sample at vkcube's size and view, with or without light.
    class EngineCube
    {
    public:
        // `unlit`: the sample's material draws with the unlit family (the texture alone) in place of its own.
        EngineCube(benchmark::State& state, bool unlit) : scene(Size, Size)
        {
            if (!scene.Ready())
            {
                state.SkipWithError("no window");
                return;
            }
            scene.world->SetAmbientLight(0.2f, 0.2f, 0.2f);
            scene.camera->SetFov(45.0f);
            scene.camera->SetPosition(0.0f, 3.0f, -5.0f);
            scene.camera->Point(0.0f, 0.0f, 0.0f);
            scene.camera->SetDepthPrepass(false); // vkcube draws no depth pre-pass, so the engine draws none either
            light = CreateDirectionalLight(scene.world);
            light->SetRotation(45.0f, 35.0f, 0.0f);
            // vkcube's light casts no shadow.
            light->SetShadows(false);
            // The sample's texture is a PNG.
            pictures = LoadPlugin(WString(std::string(VORNEK_PLUGIN_DIR) + "/FITextureLoader"), LOAD_QUIET);
            cube = LoadModel(scene.world, WString(Sample));
            if (!cube)
            {
                state.SkipWithError("the BoxTextured sample is missing (assimp-testmodels)");
                return;
            }
            // The sample's cube has edge 1; vkcube's has edge 2.
            cube->SetScale(2.0f);
            if (unlit)
                UseFamily(*cube, LoadShaderFamily(u"Shaders/Unlit.fam", LOAD_DEFAULT));
            // Until the culling thread's lists show the cube the frames are clears.
            while (scene.world->renderstats.instances == 0)
                Turn();
        }

        ~EngineCube()
        {
            cube.reset();
            light.reset();
        }

        EngineCube(const EngineCube&) = delete;
        EngineCube& operator=(const EngineCube&) = delete;

        bool Ready() const { return cube != nullptr; }

        // Draws the frames, turning the cube 4 degrees each, and reads what they took.
        EngineRun Measure(int frames)
        {
            const Bench::FrameReading first = scene.Read();
            while (scene.engine->renderingthread->framecount < first.frames + uint64_t(frames))
                Turn();
            const Bench::FrameReading last = scene.Read();
            EngineRun run;
            run.seconds = std::chrono::duration<double>(last.time - first.time).count();
            run.frames = double(last.frames - first.frames);
            run.cpuseconds = last.processseconds - first.processseconds;
            run.renderseconds = last.renderseconds - first.renderseconds;
            return run;
        }

        void Count(benchmark::State& state) const
        {
            state.counters["instances"] = scene.world->renderstats.instances;
            state.counters["polygons"] = scene.world->renderstats.polygons;
            state.counters["batches"] = scene.world->renderstats.meshbatches;
        }

    private:
        void Turn()
        {
            cube->Turn(0.0f, 4.0f, 0.0f);
            scene.Render();
        }

        Bench::WindowWorld scene;
        std::shared_ptr<DirectionalLight> light;
        std::shared_ptr<Plugin> pictures;
        std::shared_ptr<Model> cube;
    };

    void EngineTexturedCube(benchmark::State& state, bool unlit)
    {
        EngineCube cube(state, unlit);
        if (!cube.Ready())
            return;
        for (auto _ : state)
        {
            const EngineRun run = cube.Measure(MeasuredFrames);
            state.SetIterationTime(run.seconds / run.frames);
            state.counters["fps"] = run.frames / run.seconds;
            state.counters["cpu_ms"] = run.cpuseconds / run.frames * 1000.0;
            state.counters["render_ms"] = run.renderseconds / run.frames * 1000.0;
        }
        cube.Count(state);
    }
    BENCHMARK_CAPTURE(EngineTexturedCube, lit, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

    // vkcube's wall time and the processor time of its run, for a number of frames.
    struct VkcubeRun
    {
        double seconds = 0;
        double cpuseconds = 0;
        bool ran = false;
    };

    VkcubeRun RunVkcube(int frames)
    {
        const std::vector<std::string> arguments = {Vkcube, "--c", std::to_string(frames), "--width",
                                                    std::to_string(Size), "--height", std::to_string(Size),
                                                    "--present_mode", "0"};
        Platform::ChildOptions options;
        options.captureOutput = true;
        options.noInput = true;
        const double cpu = Bench::ChildrenSeconds();
        const auto start = std::chrono::steady_clock::now();
        const Platform::ChildResult result = Platform::RunChild(arguments, options);
        VkcubeRun run;
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.cpuseconds = Bench::ChildrenSeconds() - cpu;
        run.ran = result.started && result.exitCode == 0;
        return run;
    }

    // vkcube's frames a second over `frames` frames: two runs that many frames apart, so its start-up cancels out.
    VkcubeRun MeasureVkcube(int frames)
    {
        const VkcubeRun shortrun = RunVkcube(100);
        const VkcubeRun longrun = RunVkcube(100 + frames);
        VkcubeRun run;
        run.ran = shortrun.ran && longrun.ran;
        run.seconds = longrun.seconds - shortrun.seconds;
        run.cpuseconds = longrun.cpuseconds - shortrun.cpuseconds;
        return run;
    }

    // One repetition: the engine's unlit cube, vkcube, the engine again. The engine's rate over both of its runs
    // set against vkcube's between them is the repetition's `ratio`, so a change of load over the repetition
    // weighs on both sides alike.
    void UnlitAgainstVkcube(benchmark::State& state)
    {
        EngineCube cube(state, true);
        if (!cube.Ready())
            return;
        for (auto _ : state)
        {
            const EngineRun before = cube.Measure(MeasuredFrames);
            const VkcubeRun vkcube = MeasureVkcube(MeasuredFrames);
            const EngineRun after = cube.Measure(MeasuredFrames);
            if (!vkcube.ran)
            {
                state.SkipWithError("vkcube did not run (vulkan-tools)");
                return;
            }
            const double frames = before.frames + after.frames, seconds = before.seconds + after.seconds;
            const double enginefps = frames / seconds, vkcubefps = MeasuredFrames / vkcube.seconds;
            state.SetIterationTime(seconds / frames);
            state.counters["fps"] = enginefps;
            state.counters["vkcube_fps"] = vkcubefps;
            state.counters["ratio"] = enginefps / vkcubefps;
            state.counters["cpu_ms"] = (before.cpuseconds + after.cpuseconds) / frames * 1000.0;
            state.counters["vkcube_cpu_ms"] = vkcube.cpuseconds / MeasuredFrames * 1000.0;
            state.counters["render_ms"] = (before.renderseconds + after.renderseconds) / frames * 1000.0;
        }
        cube.Count(state);
    }
    BENCHMARK(UnlitAgainstVkcube)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}
