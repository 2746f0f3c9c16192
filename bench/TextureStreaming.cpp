// Texels streamed into textures a world draws, on the software driver in a 1280 x 720 window on the X server (run
// under xvfb-run): 64 unlit boxes, each with its own RGBA texture of Side x Side texels, drawn by the engine's own
// threads through World::Render. Each repetition is a round of the same scene twice, one after the other: frames
// in which every texture receives new texels (the main thread's Texture::SetPixels, 64 uploads a frame), and frames
// without uploads. `ratio` is the streaming frame time over the still one within a round, so load that comes and
// goes on the shared machine weighs on both sides of one ratio; the median of `ratio` is the figure to quote.
// Frames are counted on the render thread; cpu_ms is processor time per frame of every thread of the process (the
// driver's rasteriser threads included).
#include "bench/WorldBenchSupport.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>
#include <vector>

using namespace Vornek;

namespace
{
    constexpr int Grid = 8;              // Grid x Grid boxes, one texture each
    constexpr int MeasuredFrames = 300;  // frames of each side in a round

    struct Run
    {
        double seconds = 0;
        double frames = 0;
        double cpuseconds = 0;
    };

    // The scene: the boxes fill the window's middle, seen from the front.
    class StreamingScene
    {
    public:
        StreamingScene(benchmark::State& state, int side) : scene(Bench::SceneWidth, Bench::SceneHeight)
        {
            if (!scene.Ready())
            {
                state.SkipWithError("no window");
                return;
            }
            scene.camera->SetPosition(0.0f, 0.0f, -9.0f);
            const auto family = LoadShaderFamily(u"Shaders/Unlit.fam", LOAD_DEFAULT);
            for (int t = 0; t < Grid * Grid; ++t)
            {
                // Two pictures a texture, shown in turn while streaming.
                for (int picture = 0; picture < 2; ++picture)
                {
                    auto pixmap = CreatePixmap(side, side, TEXTURE_RGBA);
                    std::memset(pixmap->pixels->Data(), (t * 37 + picture * 101) & 0xff, pixmap->pixels->GetSize());
                    pictures[size_t(picture)].push_back(pixmap);
                }
                auto texture = CreateTexture(TEXTURE_2D, side, side, TEXTURE_RGBA, {pictures[0].back()}, 1,
                                             TEXTURE_DEFAULT, TEXTURE_NEAREST);
                auto material = CreateMaterial();
                material->SetShaderFamily(family);
                material->SetTexture(texture, 0);
                auto box = CreateBox(scene.world);
                box->SetMaterial(material);
                box->SetPosition(float(t % Grid) - 3.5f, float(t / Grid) - 3.5f, 0.0f);
                box->SetScale(0.8f);
                textures.push_back(texture);
                materials.push_back(material);
                boxes.push_back(box);
            }
            // Until the culling thread's lists show the boxes the frames are clears; then the first uploads are
            // done, the buffers grown and the pipelines made.
            while (scene.world->renderstats.instances == 0)
                scene.Render();
            Measure(Bench::SceneWarmFrames, true);
        }

        ~StreamingScene()
        {
            boxes.clear();
            materials.clear();
            textures.clear();
        }

        StreamingScene(const StreamingScene&) = delete;
        StreamingScene& operator=(const StreamingScene&) = delete;

        bool Ready() const { return !boxes.empty(); }

        Run Measure(int frames, bool streaming)
        {
            const Bench::FrameReading first = scene.Read();
            while (scene.engine->renderingthread->framecount < first.frames + uint64_t(frames))
            {
                if (streaming)
                    Stream();
                scene.Render();
            }
            const Bench::FrameReading last = scene.Read();
            Run run;
            run.seconds = std::chrono::duration<double>(last.time - first.time).count();
            run.frames = double(last.frames - first.frames);
            run.cpuseconds = last.processseconds - first.processseconds;
            return run;
        }

        void Count(benchmark::State& state) const
        {
            state.counters["instances"] = scene.world->renderstats.instances;
            state.counters["batches"] = scene.world->renderstats.meshbatches;
        }

    private:
        void Stream()
        {
            const auto& next = pictures[size_t(++streamed % 2)];
            for (size_t t = 0; t < textures.size(); ++t)
                textures[t]->SetPixels(next[t]);
        }

        Bench::WindowWorld scene;
        std::array<std::vector<std::shared_ptr<Pixmap>>, 2> pictures;
        std::vector<std::shared_ptr<Texture>> textures;
        std::vector<std::shared_ptr<Material>> materials;
        std::vector<std::shared_ptr<Model>> boxes;
        uint64_t streamed = 0;
    };

    void StreamingAgainstStill(benchmark::State& state)
    {
        const int side = int(state.range(0));
        StreamingScene scene(state, side);
        if (!scene.Ready())
            return;
        for (auto _ : state)
        {
            const Run streaming = scene.Measure(MeasuredFrames, true);
            const Run still = scene.Measure(MeasuredFrames, false);
            const double streamingframe = streaming.seconds / streaming.frames;
            const double stillframe = still.seconds / still.frames;
            state.SetIterationTime(streamingframe);
            state.counters["streaming_fps"] = 1.0 / streamingframe;
            state.counters["still_fps"] = 1.0 / stillframe;
            state.counters["ratio"] = streamingframe / stillframe;
            state.counters["streaming_cpu_ms"] = streaming.cpuseconds / streaming.frames * 1000.0;
            state.counters["still_cpu_ms"] = still.cpuseconds / still.frames * 1000.0;
            state.counters["upload_MiB"] = double(Grid * Grid) * side * side * 4 / double(1 << 20);
        }
        scene.Count(state);
    }
    BENCHMARK(StreamingAgainstStill)->ArgName("side")->Arg(64)->Arg(128)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
}
