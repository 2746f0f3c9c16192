// The culling thread's two hot loops beside plain peers doing the same work on the same data:
// - Octree: one camera's cull over 10^5 static boxes (a level: a 1024 by 1024 ground, 30 units high) filed in a
//   culling octree (six levels below a 1024-unit root, as a world files them), into a fresh list as each pass
//   makes one; beside a flat AVX2 loop that, per pass as well, updates the camera's projection, tests the same
//   nodes' spheres (centre and radius of each box, structure of arrays) against its six planes, the test the walk
//   makes of a held node, and writes the render twin of each one it keeps into a fresh list sized like the last.
//   Run with the view taking about 25 % and 100 % of the boxes; both report how many they kept. Both sides use
//   one tree, one set of boxes and the same camera, and run at least half a second a repetition after a warm-up.
// - Build: turning 10^5 instances in 10^3 surface batches into instance words and indirect draw records, beside a
//   plain loop that writes the same words and records from the same ids and ranges into fresh arrays. Run with
//   the batches lying close together (0) and spread over the heap the tree has fragmented (1). Both time
//   that work and the freeing of those arrays; the lists to build are made (and the rest of them freed) outside
//   the timing, four at a time. The plain loop does only that: the list's grouping by pipeline key, statistics
//   and mesh lists stay on the list's side.
#include "culling/CameraVisibilityList.h"
#include "culling/CullingBuffer.h"
#include "culling/CullingCamera.h"
#include "culling/CullingMaterial.h"
#include "culling/CullingNode.h"
#include "culling/CullingOctreeNode.h"
#include "culling/CullingSurface.h"
#include "culling/CullingWorld.h"
#include "culling/SurfaceBatch.h"
#include "culling/VisibilityList.h"
#include "core/IDHandle.h"
#include "core/IDSystem.h"
#include "math/HalfPairs.h"
#include "render/RenderCamera.h"
#include "render/RenderMaterial.h"
#include "render/RenderMesh.h"
#include "render/RenderNode.h"
#include "render/RenderShaderFamily.h"
#include "scene/ConvexHull.h"
#include "scene/Face.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <malloc.h>

#include <random>
#include <vector>

using namespace Vornek;
using namespace Vornek::Culling;

namespace
{
    // The heap's policy fixed for every benchmark here: large arrays come from the heap (never from their own
    // mappings, whose first touch faults pages in) and the heap is never given back, so that a pass's arrays cost
    // the same on both sides of a pair whatever ran before.
    const bool heapfixed = [] {
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        return true;
    }();

    // Joins the heap's freed small blocks now (as the first large request after frees does), outside the timing.
    void SettleHeap()
    {
        void* large = std::malloc(1 << 20);
        benchmark::DoNotOptimize(large);
        std::free(large);
    }

    constexpr int BoxCount = 100000;
    constexpr float Half = 512.0f;

    struct Boxes
    {
        std::vector<Aabb> boxes;
        // Structure of arrays for the flat loop: each box's sphere and render twin.
        std::vector<float> cx, cy, cz, radius;
        std::vector<Render::RenderNode*> twins;
    };

    Boxes& TheBoxes()
    {
        static Boxes made = [] {
            Boxes b;
            std::mt19937 random(4301);
            // A game level: boxes over a 1024 by 1024 ground, up to 30 units high.
            std::uniform_real_distribution<float> place(-Half + 2.0f, Half - 2.0f), height(-5.0f, 25.0f),
                size(0.25f, 2.0f);
            for (int n = 0; n < BoxCount; ++n)
            {
                const Vec3 c(place(random), height(random), place(random));
                const Vec3 e(size(random), size(random), size(random));
                Aabb box(c - e, c + e);
                box.Update();
                b.boxes.push_back(box);
                b.cx.push_back(box.center.x);
                b.cy.push_back(box.center.y);
                b.cz.push_back(box.center.z);
                b.radius.push_back(box.radius);
            }
            return b;
        }();
        return made;
    }

    // A culling octree over the boxes, filed as the scene does: each box in the deepest cell (six levels below a
    // 1024-unit root) that contains it, a cell's twin given its parent's box, band counts per subtree.
    struct Tree
    {
        std::shared_ptr<CullingOctreeNode> root;
        std::vector<std::shared_ptr<Render::RenderNode>> twins;
        std::vector<std::shared_ptr<CullingNode>> nodes;
        std::shared_ptr<Core::IDSystem> ids = Core::CreateIDSystem();
        int cells = 1;
        std::vector<std::shared_ptr<Core::IDHandle>> handles;

        struct Cell
        {
            Aabb box;
            std::shared_ptr<CullingOctreeNode> twin;
            std::array<std::unique_ptr<Cell>, 8> children;
            std::vector<std::shared_ptr<CullingNode>> held;
            int count = 0;
        };

        Tree()
        {
            Cell top;
            top.box = Aabb(Vec3(-Half), Vec3(Half));
            top.box.Update();
            top.twin = std::make_shared<CullingOctreeNode>();
            top.twin->SetBounds(top.box);
            ids->Allocate(2);
            Boxes& boxes = TheBoxes();
            for (const Aabb& box : boxes.boxes)
            {
                // A plain scene node's twins, as a render node makes its culling twin.
                auto twin = std::make_shared<Render::RenderNode>(1);
                auto node = twin->cullingnode;
                node->rendernode = twin;
                boxes.twins.push_back(twin.get());
                twins.push_back(twin);
                handles.push_back(ids->AllocateHandle(1));
                node->SetIDHandle(handles.back());
                node->SetBounds(box, 0);
                node->SetBounds(box, 1);
                nodes.push_back(node);
                File(top, node, 6);
            }
            Send(top);
            root = top.twin;
        }

        void File(Cell& cell, const std::shared_ptr<CullingNode>& node, int level)
        {
            ++cell.count;
            if (level > 0)
                for (int octant = 0; octant < 8; ++octant)
                {
                    const Vec3 half = cell.box.size * 0.5f;
                    Vec3 low = cell.box.min;
                    if (octant & 4)
                        low.x += half.x;
                    if (octant & 2)
                        low.y += half.y;
                    if (octant & 1)
                        low.z += half.z;
                    Aabb box(low, low + half);
                    box.Update();
                    if (!box.ContainsAabb(node->bounds[1]))
                        continue;
                    auto& child = cell.children[size_t(octant)];
                    if (!child)
                    {
                        child = std::make_unique<Cell>();
                        ++cells;
                        child->box = box;
                        child->twin = std::make_shared<CullingOctreeNode>();
                        child->twin->SetBounds(cell.box);
                        cell.twin->SetChild(octant >> 2, (octant >> 1) & 1, octant & 1, child->twin);
                    }
                    File(*child, node, level - 1);
                    return;
                }
            cell.held.push_back(node);
        }

        static void Send(Cell& cell)
        {
            CullingOctreeNode::Contents lists;
            lists[3] = cell.held;
            std::array<int32_t, 8> counts{};
            counts[3] = cell.count;
            cell.twin->SetContents(counts, lists);
            for (auto& child : cell.children)
                if (child)
                    Send(*child);
        }
    };

    // A camera at a place looking along +z with a zoom, into a square target.
    struct View
    {
        std::shared_ptr<Render::RenderCamera> twin = std::make_shared<Render::RenderCamera>();
        std::shared_ptr<CullingCamera> camera = std::static_pointer_cast<CullingCamera>(twin->cullingnode);
        std::shared_ptr<CullingWorld> world = std::make_shared<CullingWorld>();
        std::shared_ptr<CullingBuffer> buffer = std::make_shared<CullingBuffer>(1000, 1000);

        View(const std::shared_ptr<CullingOctreeNode>& root, float z, float zoom, float far)
        {
            camera->SetRenderCamera(twin);
            camera->SetWorld(world);
            camera->SetActive(false);
            camera->SetZoom(zoom);
            camera->SetRange(0.1f, far);
            Mat4 m;
            m.t = Vec4(0.0f, 10.0f, z, 1.0f);
            camera->SetMatrix(m, true);
            world->SetOctree(root);
            world->SetDetailDistances({15.0, 30.0, 100.0, 1000.0});
        }
    };

    // One tree for both sides, so that both read the twins made with it.
    const Tree& TheTree();

    // Each repetition long enough to hold thousands of passes, after a warm-up that brings the data into the
    // caches as a running game would have it.
    constexpr double RepetitionSeconds = 0.5;
    constexpr double WarmUpSeconds = 0.2;

    // 25 %: from the edge of the ground along it with a narrow view; 100 %: from far behind, all of it in view.
    View MakeView(const Tree& tree, int share)
    {
        return share == 25 ? View(tree.root, -Half - 1.0f, 4.0f, 2000.0f) : View(tree.root, -3000.0f, 2.0f, 5000.0f);
    }

    __attribute__((target("avx2,fma"))) void FlatPlanes(const Boxes& b, const std::array<Plane, 6>& planes,
                                                        std::vector<Render::RenderNode*>& out)
    {
        const size_t count = b.cx.size();
        for (size_t n = 0; n + 8 <= count; n += 8)
        {
            const __m256 cx = _mm256_loadu_ps(&b.cx[n]), cy = _mm256_loadu_ps(&b.cy[n]), cz = _mm256_loadu_ps(&b.cz[n]);
            const __m256 r = _mm256_loadu_ps(&b.radius[n]);
            __m256 outside = _mm256_setzero_ps();
            for (const Plane& p : planes)
            {
                const __m256 d = _mm256_fmadd_ps(_mm256_set1_ps(p.x), cx,
                                                 _mm256_fmadd_ps(_mm256_set1_ps(p.y), cy,
                                                                 _mm256_fmadd_ps(_mm256_set1_ps(p.z), cz, _mm256_set1_ps(p.d))));
                outside = _mm256_or_ps(outside, _mm256_cmp_ps(d, r, _CMP_GT_OQ));
            }
            unsigned keep = ~unsigned(_mm256_movemask_ps(outside)) & 0xFFu;
            while (keep)
            {
                out.push_back(b.twins[n + size_t(__builtin_ctz(keep))]);
                keep &= keep - 1;
            }
        }
    }

    void OctreePass(benchmark::State& state)
    {
        const Tree& tree = TheTree();
        View view = MakeView(tree, int(state.range(0)));
        size_t seen = 0;
        for (auto _ : state)
        {
            // A fresh list, as each pass makes one and hands it over.
            VisibilityList visibility;
            auto list = view.camera->Cull(view.world, view.buffer, visibility);
            seen = list->nodes.size();
            benchmark::DoNotOptimize(list->nodes.data());
        }
        state.counters["visible"] = double(seen);
        state.counters["cells"] = double(tree.cells);
        state.SetItemsProcessed(int64_t(state.iterations()) * BoxCount);
    }
    BENCHMARK(OctreePass)
        ->Arg(25)
        ->Arg(100)
        ->MinTime(RepetitionSeconds)
        ->MinWarmUpTime(WarmUpSeconds)
        ->Unit(benchmark::kMicrosecond);

    void FlatLoop(benchmark::State& state)
    {
        if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        {
            state.SkipWithError("no AVX2");
            return;
        }
        const Tree& tree = TheTree();
        View view = MakeView(tree, int(state.range(0)));
        size_t seen = 0;
        for (auto _ : state)
        {
            view.camera->UpdateProjection(view.buffer);
            std::array<Plane, 6> planes;
            for (size_t n = 0; n < 6; ++n)
                planes[n] = view.camera->frustum->faces[n]->plane;
            std::vector<Render::RenderNode*> out;
            out.reserve(seen);
            FlatPlanes(TheBoxes(), planes, out);
            seen = out.size();
            benchmark::DoNotOptimize(out.data());
        }
        state.counters["visible"] = double(seen);
        state.SetItemsProcessed(int64_t(state.iterations()) * BoxCount);
    }
    BENCHMARK(FlatLoop)
        ->Arg(25)
        ->Arg(100)
        ->MinTime(RepetitionSeconds)
        ->MinWarmUpTime(WarmUpSeconds)
        ->Unit(benchmark::kMicrosecond);

    // 10^3 meshes with 100 instances each, filed in one camera's list.
    struct Filing
    {
        std::shared_ptr<Render::RenderMaterial> rendermaterial = std::make_shared<Render::RenderMaterial>();
        std::shared_ptr<Render::RenderShaderFamily> family = std::make_shared<Render::RenderShaderFamily>();
        std::shared_ptr<CullingMaterial> material = std::make_shared<CullingMaterial>();
        std::shared_ptr<Render::RenderCamera> twin = std::make_shared<Render::RenderCamera>();
        std::shared_ptr<CullingCamera> camera = std::static_pointer_cast<CullingCamera>(twin->cullingnode);
        std::shared_ptr<CullingWorld> world = std::make_shared<CullingWorld>();
        std::vector<std::shared_ptr<Render::RenderMesh>> meshes;
        std::vector<std::shared_ptr<SurfaceBatch>> batches;

        Filing()
        {
            material->rendertwin = rendermaterial;
            material->pipelinesettings.SetShaderFamily(family);
            material->materialindex = 3;
            camera->SetWorld(world);
            camera->clearmode = 0;
            std::mt19937 random(77);
            for (int m = 0; m < 1000; ++m)
            {
                auto mesh = std::make_shared<Render::RenderMesh>();
                mesh->cullingsurface->SetRenderTwin(mesh);
                mesh->cullingsurface->SetMaterial(material);
                SurfaceDrawRange range;
                range.indexcount = 36 + uint32_t(m % 7) * 3;
                range.indexstart = uint32_t(m) * 64;
                range.vertexstart = m * 24;
                range.vertexcount = 24;
                range.boundsmin = Vec3(-1.0f, -float(m % 5), -0.5f);
                range.boundsmax = Vec3(1.0f, float(m % 5), 0.5f);
                mesh->cullingsurface->SetDrawRange(range);
                auto batch = std::make_shared<SurfaceBatch>();
                batch->mesh = mesh;
                batch->surface = mesh->cullingsurface;
                for (int i = 0; i < 100; ++i)
                    batch->AddInstance(2 + m * 100 + i, float(random() % 1000));
                batch->Sort();
                meshes.push_back(mesh);
                batches.push_back(batch);
            }
        }

        std::shared_ptr<VisibilityList> List() const
        {
            auto visibility = std::make_shared<VisibilityList>();
            auto list = std::make_shared<CameraVisibilityList>();
            list->camera = camera;
            for (const auto& batch : batches)
                list->batchmaps[0][batch->surface->serial] = batch;
            visibility->cameralists[CameraListKey{camera->serial, twin}] = list;
            return visibility;
        }
    };

    // A filing made first, on a fresh heap, then the tree, then a second filing, whichever benchmark asks first
    // (random interleaving changes which that is): the first filing's meshes, surfaces and batches lie close
    // together, the second's in the heap the tree has fragmented, as a game's lie among its scene's nodes. Made in
    // whatever order the benchmarks came, one filing lay together in one run and apart in the next.
    struct Made
    {
        Filing together;
        Tree tree;
        Filing spread;
    };

    const Made& TheMade()
    {
        static const Made made;
        return made;
    }

    const Tree& TheTree()
    {
        return TheMade().tree;
    }

    // One filing for both sides, so that both read the same batches, ids and ranges: 0 the one lying together,
    // 1 the spread one.
    const Filing& TheFiling(int64_t spread)
    {
        return spread ? TheMade().spread : TheMade().together;
    }

    // Lists made at a time outside the timing: stopping the clock then costs the build next to nothing.
    constexpr size_t PreparedLists = 4;

    void ListBuild(benchmark::State& state)
    {
        const Filing& filing = TheFiling(state.range(0));
        std::vector<std::shared_ptr<VisibilityList>> ready, built;
        for (auto _ : state)
        {
            if (ready.empty())
            {
                state.PauseTiming();
                built.clear();
                for (size_t n = 0; n < PreparedLists; ++n)
                    ready.push_back(filing.List());
                SettleHeap();
                state.ResumeTiming();
            }
            auto visibility = std::move(ready.back());
            ready.pop_back();
            visibility->Build();
            benchmark::DoNotOptimize(visibility->instancedata.data());
            // The arrays go here, as the plain loop's do; the rest of the list with the next batch.
            {
                const auto words = std::move(visibility->instancedata);
                const auto records = std::move(visibility->drawcommands);
            }
            built.push_back(std::move(visibility));
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
    }
    BENCHMARK(ListBuild)->Arg(0)->Arg(1)->MinTime(RepetitionSeconds)->MinWarmUpTime(WarmUpSeconds)->Unit(benchmark::kMicrosecond);

    // The same words and records from the same ids and ranges, one batch after another.
    void PlainWords(benchmark::State& state)
    {
        const Filing& filing = TheFiling(state.range(0));
        // The same lists made and dropped outside the timing as beside the list build, so both run with the
        // caches in the same state.
        std::vector<std::shared_ptr<VisibilityList>> made;
        size_t left = 0;
        for (auto _ : state)
        {
            if (left == 0)
            {
                state.PauseTiming();
                made.clear();
                for (size_t n = 0; n < PreparedLists; ++n)
                    made.push_back(filing.List());
                left = PreparedLists;
                SettleHeap();
                state.ResumeTiming();
            }
            --left;
            // Fresh arrays each pass, as a pass's list is handed over; sized once like the list's.
            std::vector<uint16_t> words;
            std::vector<DrawCommand> records;
            size_t size = 0;
            for (const auto& batch : filing.batches)
                size += batch->ids.size() + 23;
            words.reserve(size);
            records.reserve(filing.batches.size());
            for (const auto& batch : filing.batches)
            {
                const SurfaceDrawRange& range = batch->surface->drawrange;
                const uint32_t offset = uint32_t(words.size());
                words.push_back(uint16_t(filing.material->materialindex));
                words.push_back(uint16_t(batch->surface->flags));
                // The same conversion as the list's: the six bounds at once, read where they lie.
                uint16_t halves[8];
                HalfSix(&range.boundsmin.x, halves);
                words.insert(words.end(), halves, halves + 6);
                words.push_back(uint16_t(range.primitivestart & 0xFFFFu));
                words.push_back(uint16_t(range.primitivestart >> 16));
                words.insert(words.end(), 6, uint16_t(0));
                words.insert(words.end(), batch->ids.begin(), batch->ids.end());
                while (words.size() % 8 != 0)
                    words.push_back(0);
                records.push_back(DrawCommand{range.indexcount, uint32_t(batch->count), range.indexstart,
                                              range.vertexstart, offset});
            }
            benchmark::DoNotOptimize(words.data());
            benchmark::DoNotOptimize(records.data());
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
    }
    BENCHMARK(PlainWords)->Arg(0)->Arg(1)->MinTime(RepetitionSeconds)->MinWarmUpTime(WarmUpSeconds)->Unit(benchmark::kMicrosecond);
}
