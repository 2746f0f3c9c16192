// One textured cube turning in a 500 x 500 window on the X server (run under xvfb-run): the engine drawing the
// BoxTextured glTF sample through World::Render, against vkcube of the Vulkan tools, which draws its own textured cube.
// Both present without waiting for a refresh (immediate) at the same size, into three swap-chain images in
// B8G8R8A8_UNORM, and the cube covers about the same part of the window (vkcube's camera: 45 degrees, eye at distance
// 5.8 from a cube of edge 2). vkcube's light casts no shadow, so neither does the engine's.
//
// UnlitAgainstVkcube draws what vkcube draws: the sample with the unlit family (its texture alone, the closest the
// engine has to vkcube's shader), its texture read with vkcube's sampling (nearest, one level) in place of the
// sample's own (linear magnification), set through the texture's filter as a game would. Each repetition is a round of
// the engine's unlit cube, then vkcube, then the engine again, one after the other in this process's window and a
// child's. `ratio` is the engine's rate over both of its runs divided by vkcube's between them, so load that comes and
// goes on the shared machine weighs on both sides of one ratio; the rows of a run are rounds, and the median of
// `ratio` is the figure to quote (from round to round the rates alone swing more than the ratio). vkcube is started
// with an argument vector and runs a fixed number of frames; a clock preloaded into it (bench/presentclock) notes the
// time of two of its presentations PairedFrames apart, after its first 100, so its start-up and exit are not in its
// rate. The engine's frames are counted on the render thread. cpu_ms is processor time per frame of every thread (the
// driver's rasteriser threads included), of this process for the engine and of the child for vkcube (vkcube_cpu_ms);
// render_ms is the engine's render thread alone. The lit row draws the sample as it is lit, with its own sampling.
//
// Where the two sides' work still differs: the engine clears and tests a 32-bit depth buffer (the first depth format
// the device offers) where vkcube has a 16-bit one; on lavapipe the engine's depth clear takes about twice the
// rasteriser time of vkcube's (sampled with perf: 1.5-1.9 against 0.8-1.0 samples at 3 kHz a frame). vkcube submits
// command buffers it recorded once; the engine records each frame and runs its culling and render threads. Its cube
// covers about 4 % fewer 4x4 pixel blocks than vkcube's. The engine's pipelines are the shader variants any material
// and camera like these get (no fog, emission, tint, vertex colours or transparency to compute), chosen by the engine
// itself: the benchmark sets nothing for them.
#include "bench/WorldBenchSupport.h"
#include "assets/Plugin.h"
#include "platform/ChildProcess.h"
#include "image/Material.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"
#include "scene/DirectionalLight.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace Vornek;

namespace
{
    constexpr int Size = 500;
    constexpr int MeasuredFrames = 1000;
    // Each side's frames in a round of the paired measure.
    constexpr int PairedFrames = 2000;
    constexpr const char* Sample = "/usr/share/assimp/models/glTF2/BoxTextured-glTF/BoxTextured.gltf";
    constexpr const char* Vkcube = "/usr/bin/vkcube";

    // vkcube's look: the family in place of the sample's own, and its texture read with vkcube's nearest filter.
    // The glTF scene's meshes hang below its root, in the kids.
    void DrawLikeVkcube(Entity& entity, const std::shared_ptr<ShaderFamily>& family)
    {
        if (const auto model = dynamic_cast<Model*>(&entity))
            for (const auto& lod : model->lods)
                for (const auto& mesh : lod->meshes)
                    if (const auto material = mesh->GetMaterial())
                    {
                        material->SetShaderFamily(family);
                        if (const auto texture = material->GetTexture(0))
                            texture->SetFilter(TEXTURE_NEAREST);
                    }
        for (const auto& kid : entity.kids)
            DrawLikeVkcube(*kid, family);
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
        // `unlit`: the sample draws as vkcube draws its cube (the unlit family, nearest sampling).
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
                DrawLikeVkcube(*cube, LoadShaderFamily(u"Shaders/Unlit.fam", LOAD_DEFAULT));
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

    // vkcube's wall and processor time between two of its frames.
    struct VkcubeRun
    {
        double seconds = 0;
        double cpuseconds = 0;
        bool ran = false;
    };

    // The times of the clock's "present-clock <count> <wall> <processor>" line for that count.
    bool ReadMark(const std::string& output, long count, double& wall, double& processor)
    {
        const std::string key = "present-clock " + std::to_string(count) + " ";
        const size_t at = output.find(key);
        return at != std::string::npos &&
               std::sscanf(output.c_str() + at + key.size(), "%lf %lf", &wall, &processor) == 2;
    }

    // vkcube over `frames` frames, timed from its frame WarmFrames to the one `frames` later by the clock preloaded
    // into it, so neither its start-up nor its exit is in the figure.
    VkcubeRun MeasureVkcube(int frames)
    {
        constexpr long WarmFrames = 100;
        const long first = WarmFrames, last = WarmFrames + frames;
        const std::vector<std::string> arguments = {
            "/usr/bin/env", std::string("LD_PRELOAD=") + VORNEK_PRESENT_CLOCK,
            "VORNEK_PRESENT_MARKS=" + std::to_string(first) + "," + std::to_string(last), Vkcube, "--c",
            std::to_string(last + 10), "--width", std::to_string(Size), "--height", std::to_string(Size),
            "--present_mode", "0"};
        Platform::ChildOptions options;
        options.captureOutput = true;
        options.noInput = true;
        const Platform::ChildResult result = Platform::RunChild(arguments, options);
        VkcubeRun run;
        double firstwall = 0, firstcpu = 0, lastwall = 0, lastcpu = 0;
        run.ran = result.started && result.exitCode == 0 && ReadMark(result.output, first, firstwall, firstcpu) &&
                  ReadMark(result.output, last, lastwall, lastcpu);
        run.seconds = lastwall - firstwall;
        run.cpuseconds = lastcpu - firstcpu;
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
            const EngineRun before = cube.Measure(PairedFrames);
            const VkcubeRun vkcube = MeasureVkcube(PairedFrames);
            const EngineRun after = cube.Measure(PairedFrames);
            if (!vkcube.ran)
            {
                state.SkipWithError("vkcube did not run (vulkan-tools)");
                return;
            }
            const double frames = before.frames + after.frames, seconds = before.seconds + after.seconds;
            const double enginefps = frames / seconds, vkcubefps = PairedFrames / vkcube.seconds;
            state.SetIterationTime(seconds / frames);
            state.counters["fps"] = enginefps;
            state.counters["vkcube_fps"] = vkcubefps;
            state.counters["ratio"] = enginefps / vkcubefps;
            state.counters["cpu_ms"] = (before.cpuseconds + after.cpuseconds) / frames * 1000.0;
            state.counters["vkcube_cpu_ms"] = vkcube.cpuseconds / PairedFrames * 1000.0;
            state.counters["render_ms"] = (before.renderseconds + after.renderseconds) / frames * 1000.0;
        }
        cube.Count(state);
    }
    BENCHMARK(UnlitAgainstVkcube)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}
