// 10^4 models that all turn every frame, drawn through World::Render in a 640 x 360 window on the X server (run
// under xvfb-run): the processor time the render thread and the culling thread spend per frame, each read from the
// thread's own clock. The models are instances of one box (one mesh), in a 100 x 100 grid that the camera sees
// whole. The culling thread runs a pass at most every 30 ms, so several render frames draw one list: its time is
// given per render frame and per pass. The clear-only frame of the same window is the floor of the render thread;
// StillModels draws the same models without turning them.
// PlainCullingLoop is the culling thread's share of one such frame done the short way over straight arrays of the
// same 10^4 boxes: the frame's matrices and boxes taken in (the previous transform kept), each box checked against
// its octree cell (filed again when it left it) and the cells' content boxes joined, every sphere tested against
// the view's six planes, and the visible ones recorded and put in one batch sorted nearest first.
// PlainRenderLoop is the render thread's share of such a frame done the same short way: the frame's transforms
// (matrix, position, rotation, scale, colour) and two boxes per model taken in (the newest kept as the previous at
// a model's first change of the frame), each model drawn at the frame's tween and its 64-byte instance record
// written into one array, and each new matrix and box passed on to a list for the culling side. The render thread
// draws its frames at tween 1 (the newest transform); PlainRenderLoop/50 shows the cost of drawing half way.
#include "bench/WorldBenchSupport.h"
#include "math/Aabb.h"
#include "math/Mat4.h"
#include "math/Plane.h"
#include "math/Transform.h"
#include "render/NodeRecordPacking.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

using namespace Vornek;

namespace
{
    constexpr int Width = 640, Height = 360;
    constexpr int Side = 100;
    constexpr int MeasuredFrames = 200;

    // Frames through the scene, every model turned before each; the threads' times over the measured frames.
    void Measure(benchmark::State& state, Bench::WindowWorld& scene, std::vector<std::shared_ptr<Model>>& models,
                 const std::atomic<uint64_t>& passes, bool turning)
    {
        auto frame = [&] {
            if (turning)
                for (const auto& model : models)
                    model->Turn(0.0f, 1.0f, 0.0f);
            scene.Render();
        };
        // Frames before the first visibility list draw and present nothing (and wait for nothing): the measured
        // frames start once the models are drawn.
        for (int n = 0; n < 20 || (scene.world->renderstats.instances == 0 && n < 1000000); ++n)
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

    void Scene(benchmark::State& state, int count, bool turning)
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
        Measure(state, scene, models, *passes, turning);
        scene.engine->cullingthread->AddCommand(
            [culling = scene.engine->cullingthread.get()] { culling->SetPassHook(nullptr); });
        models.clear();
        for (int n = 0; n < 3; ++n)
            scene.Render();
    }

    // The change records the culling thread is sent for one frame: a matrix and three boxes per model.
    struct FrameChanges
    {
        std::vector<Mat4> matrices;
        std::vector<std::array<Aabb, 3>> boxes;
    };

    FrameChanges ChangesOf(int frame)
    {
        FrameChanges changes;
        const Aabb local(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
        for (int n = 0; n < Side * Side; ++n)
        {
            Mat4 m;
            const Vec3 at(float(n % Side) * 2.0f - float(Side), float(n / Side) * 1.2f - 60.0f, 160.0f);
            const float half = float(frame) * 0.5f * 3.14159265f / 180.0f;
            m.MakeTransform(at, Quat(0.0f, std::sin(half), 0.0f, std::cos(half)), Vec3(1.0f));
            const Aabb global = TransformAabb(local, m, Mat4(), true);
            changes.matrices.push_back(m);
            changes.boxes.push_back({global, global, local});
        }
        return changes;
    }

    // The culling side of the models as straight arrays.
    struct PlainModels
    {
        static constexpr int Levels = 6;
        std::vector<Mat4> matrix, prevmatrix;
        std::vector<Vec3> position, prevposition;
        std::vector<std::array<Aabb, 3>> bounds;
        std::vector<int64_t> movedframe;
        // Each model's octree cell: level (6 the root, 0 the smallest, 16 units) and integer place.
        std::vector<std::array<int32_t, 4>> cell;
        std::vector<Aabb> cellcontent;
        std::vector<const void*> recorded;
        std::vector<std::pair<float, int32_t>> batch;
        std::vector<uint16_t> ids;

        explicit PlainModels(size_t count)
            : matrix(count), prevmatrix(count), position(count), prevposition(count), bounds(count),
              movedframe(count, -1), cell(count, {-1, 0, 0, 0}), cellcontent(count)
        {
        }

        // The deepest cell of a 1024-unit root at (-512, -522, -512) whose box holds the box whole.
        static std::array<int32_t, 4> CellOf(const Aabb& box)
        {
            const Vec3 origin(-512.0f, -522.0f, -512.0f);
            for (int level = 0; level < Levels; ++level)
            {
                const float size = 16.0f * float(1 << level);
                std::array<int32_t, 4> low{level}, high{level};
                for (int axis = 0; axis < 3; ++axis)
                {
                    low[size_t(axis) + 1] = int32_t(std::floor((box.min[axis] - origin[axis]) / size));
                    high[size_t(axis) + 1] = int32_t(std::floor((box.max[axis] - origin[axis]) / size));
                }
                if (low == high)
                    return low;
            }
            return {Levels, 0, 0, 0};
        }

        void Take(const FrameChanges& changes, int64_t frame)
        {
            for (size_t n = 0; n < matrix.size(); ++n)
            {
                if (movedframe[n] != frame)
                {
                    prevmatrix[n] = matrix[n];
                    prevposition[n] = position[n];
                    movedframe[n] = frame;
                }
                matrix[n] = changes.matrices[n];
                position[n] = matrix[n].GetTranslation();
                bounds[n] = changes.boxes[n];
            }
        }

        // Files each box in its cell again when it left it, and joins each cell's content box (cells by the
        // first model filed in them: the models of one cell lie side by side here).
        void File()
        {
            size_t first = 0;
            for (size_t n = 0; n < matrix.size(); ++n)
            {
                const std::array<int32_t, 4> now = CellOf(bounds[n][1]);
                if (now != cell[n])
                    cell[n] = now;
                if (n == 0 || cell[n] != cell[first])
                {
                    first = n;
                    cellcontent[first] = bounds[n][1];
                }
                else
                    cellcontent[first].Merge(bounds[n][1]);
            }
        }

        void Cull(const std::array<Plane, 6>& planes, const Vec3& viewer)
        {
            recorded.clear();
            batch.clear();
            for (size_t n = 0; n < matrix.size(); ++n)
            {
                const Aabb& box = bounds[n][1];
                bool outside = false;
                for (const Plane& p : planes)
                    outside = outside || p.x * box.center.x + p.y * box.center.y + p.z * box.center.z + p.d > box.radius;
                if (outside)
                    continue;
                recorded.push_back(&bounds[n]);
                batch.emplace_back(viewer.DistanceToPoint(bounds[n][0].center), int32_t(n + 2));
            }
            std::sort(batch.begin(), batch.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            ids.resize(batch.size());
            for (size_t n = 0; n < batch.size(); ++n)
                ids[n] = uint16_t(batch[n].second);
        }
    };

    // A view from (0, 0, -20) along +z, 0.8 wide and 0.5 high per unit of depth, from 0.1 to 1000.
    std::array<Plane, 6> PlainViewPlanes()
    {
        const Vec3 eye(0.0f, 0.0f, -20.0f);
        const auto side = [&eye](float nx, float ny, float nz) {
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            return Plane(eye, Vec3(nx / length, ny / length, nz / length));
        };
        return {side(1.0f, 0.0f, -0.8f), side(-1.0f, 0.0f, -0.8f), side(0.0f, 1.0f, -0.5f), side(0.0f, -1.0f, -0.5f),
                Plane(Vec3(0.0f, 0.0f, -19.9f), Vec3(0.0f, 0.0f, -1.0f)),
                Plane(Vec3(0.0f, 0.0f, 980.0f), Vec3(0.0f, 0.0f, 1.0f))};
    }

    void PlainCullingLoop(benchmark::State& state)
    {
        const std::array<FrameChanges, 2> frames{ChangesOf(1), ChangesOf(2)};
        const std::array<Plane, 6> planes = PlainViewPlanes();
        PlainModels models(size_t(Side * Side));
        int64_t frame = 0;
        for (auto _ : state)
        {
            models.Take(frames[size_t(frame % 2)], frame);
            models.File();
            models.Cull(planes, Vec3(0.0f, 0.0f, -20.0f));
            benchmark::DoNotOptimize(models.ids.data());
            ++frame;
        }
        state.counters["instances"] = double(models.ids.size());
    }
    BENCHMARK(PlainCullingLoop)->Unit(benchmark::kMillisecond);

    // The transforms and boxes the render thread is sent for one frame, one per model.
    struct RenderFrameChanges
    {
        std::vector<Mat4> matrices;
        std::vector<Vec3> positions, scales;
        std::vector<Quat> rotations;
        std::vector<Vec4> colours;
        std::vector<std::array<Aabb, 2>> boxes;
    };

    RenderFrameChanges RenderChangesOf(int frame)
    {
        const FrameChanges culling = ChangesOf(frame);
        RenderFrameChanges changes;
        const float half = float(frame) * 0.5f * 3.14159265f / 180.0f;
        for (size_t n = 0; n < culling.matrices.size(); ++n)
        {
            changes.matrices.push_back(culling.matrices[n]);
            changes.positions.push_back(culling.matrices[n].GetTranslation());
            changes.rotations.push_back(Quat(0.0f, std::sin(half), 0.0f, std::cos(half)));
            changes.scales.push_back(Vec3(1.0f));
            changes.colours.push_back(Vec4(1.0f));
            changes.boxes.push_back({culling.boxes[n][0], culling.boxes[n][1]});
        }
        return changes;
    }

    // The render side of the models as straight arrays; model n's record at n + 2.
    struct PlainRenderModels
    {
        static constexpr size_t RecordWords = 16;
        std::vector<Mat4> target;
        std::vector<Vec3> position, prevposition, scale, prevscale;
        std::vector<Quat> rotation, prevrotation;
        std::vector<Vec4> colour, prevcolour;
        std::vector<std::array<Aabb, 2>> bounds;
        std::vector<int64_t> movedframe;
        // Words 9, 10, 11 and 15 of each record, set when the record was built.
        std::vector<std::array<uint32_t, 4>> fixedwords;
        std::vector<uint32_t> records;
        // What the culling side is passed: each new matrix, each new box with its kind.
        std::vector<std::pair<uint32_t, Mat4>> cullingmatrices;
        std::vector<std::tuple<uint32_t, int, Aabb>> cullingboxes;

        explicit PlainRenderModels(size_t count)
            : target(count), position(count), prevposition(count), scale(count, Vec3(1.0f)),
              prevscale(count, Vec3(1.0f)), rotation(count), prevrotation(count), colour(count, Vec4(1.0f)),
              prevcolour(count, Vec4(1.0f)), bounds(count), movedframe(count, -1),
              fixedwords(count, {uint32_t(-1), 15u << 16 | 15u << 24, 0, 0}), records((count + 2) * RecordWords)
        {
            cullingmatrices.reserve(count);
            cullingboxes.reserve(count * 2);
        }

        void Take(const RenderFrameChanges& changes, int64_t frame)
        {
            cullingmatrices.clear();
            cullingboxes.clear();
            for (size_t n = 0; n < target.size(); ++n)
            {
                if (movedframe[n] != frame)
                {
                    prevposition[n] = position[n];
                    prevrotation[n] = rotation[n];
                    prevscale[n] = scale[n];
                    prevcolour[n] = colour[n];
                    movedframe[n] = frame;
                }
                target[n] = changes.matrices[n];
                position[n] = changes.positions[n];
                rotation[n] = changes.rotations[n];
                scale[n] = changes.scales[n];
                colour[n] = changes.colours[n];
                cullingmatrices.emplace_back(uint32_t(n), target[n]);
            }
            for (size_t n = 0; n < target.size(); ++n)
                for (int kind = 0; kind < 2; ++kind)
                {
                    bounds[n][size_t(kind)] = changes.boxes[n][size_t(kind)];
                    cullingboxes.emplace_back(uint32_t(n), kind, bounds[n][size_t(kind)]);
                }
        }

        // Each model drawn at `tween` of the way from its previous transform to the newest, its record written.
        void Draw(float tween)
        {
            const float rest = 1.0f - tween;
            for (size_t n = 0; n < target.size(); ++n)
            {
                uint32_t* const words = records.data() + (n + 2) * RecordWords;
                words[9] = fixedwords[n][0];
                words[10] = fixedwords[n][1];
                words[11] = fixedwords[n][2];
                words[15] = fixedwords[n][3];
                if (tween == 1.0f)
                {
                    Render::PlacePlainRecord(words, target[n], colour[n]);
                    continue;
                }
                Quat q;
                prevrotation[n].Slerp(rotation[n], tween, q);
                Mat4 m;
                m.MakeTransform(position[n] * tween + prevposition[n] * rest, q, scale[n] * tween + prevscale[n] * rest);
                Render::PlacePlainRecord(words, m, colour[n] * tween + prevcolour[n] * rest);
            }
        }
    };

    // The argument is the tween in hundredths.
    void PlainRenderLoop(benchmark::State& state)
    {
        const std::array<RenderFrameChanges, 2> frames{RenderChangesOf(1), RenderChangesOf(2)};
        PlainRenderModels models(size_t(Side * Side));
        const float tween = float(state.range(0)) / 100.0f;
        int64_t frame = 0;
        for (auto _ : state)
        {
            models.Take(frames[size_t(frame % 2)], frame);
            models.Draw(tween);
            benchmark::DoNotOptimize(models.records.data());
            benchmark::DoNotOptimize(models.cullingmatrices.data());
            benchmark::DoNotOptimize(models.cullingboxes.data());
            ++frame;
        }
    }
    BENCHMARK(PlainRenderLoop)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);

    void MovingModels(benchmark::State& state)
    {
        Scene(state, Side * Side, true);
    }
    BENCHMARK(MovingModels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

    // The same 10^4 models standing still: what the threads spend on drawing and culling them without motion, so
    // that MovingModels less StillModels is the motion's own share, the work the plain loops do.
    void StillModels(benchmark::State& state)
    {
        Scene(state, Side * Side, false);
    }
    BENCHMARK(StillModels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

    void ClearOnlyFrames(benchmark::State& state)
    {
        Scene(state, 0, false);
    }
    BENCHMARK(ClearOnlyFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}
