// Light binning: 10^3 point and spot lights filed into the cells of one camera's 16 x 9 x 24 cluster grid per frame,
// with the cell hulls built once per frame (a new generation), and with the hulls cached (the same generation).
// The baseline is brute force: every light's sphere against the bounding box of every cell, no projection.
#include "culling/CullingCamera.h"
#include "scene/LightDescriptor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace Vornek;

namespace
{
    constexpr int lightCount = 1000;
    const iVec2 target(1920, 1080);
    const iVec3 grid(16, 9, 24);

    // One fixed set of inputs for the three benchmarks. The generator is seeded with a constant,
    // so repeated runs of one build bin the same lights and their timings can be compared.
    struct Frame
    {
        std::shared_ptr<Culling::CullingCamera> camera = std::make_shared<Culling::CullingCamera>();
        std::vector<LightDescriptor> lights;

        Frame()
        {
            camera->projection.range = Vec2(0.1f, 200.0f);
            std::mt19937 random(1801);
            std::uniform_real_distribution<float> across(-60.0f, 60.0f), depth(1.0f, 190.0f), reach(1.0f, 12.0f);
            for (int n = 0; n < lightCount; ++n)
            {
                LightDescriptor light;
                // Every fourth light gets type 1 and the rest type 4, which makes 250 and 750 out
                // of 1000.
                light.type = n % 4 == 0 ? 1 : 4;
                light.index = n;
                const Vec3 centre(across(random), across(random) * 0.5f, depth(random));
                const float r = reach(random);
                // range.y is the full reach, and the brute-force test uses it as the sphere's
                // radius. The bounds below are the cube around that same sphere, so the two must
                // be changed together.
                light.range = Vec2(r * 0.01f, r);
                light.bounds = Aabb(centre - Vec3(r), centre + Vec3(r));
                light.matrix.t = Vec4(centre.x, centre.y, centre.z, 1.0f);
                lights.push_back(light);
            }
        }
    };

    // Built on the first call and then shared, so making the lights stays outside every timed
    // loop.
    const Frame& SharedFrame()
    {
        static const Frame frame;
        return frame;
    }

    void BinEveryFrame(benchmark::State& state)
    {
        const Frame& frame = SharedFrame();
        for (auto _ : state)
        {
            // This has to stay inside the loop: a new generation makes the hulls of the previous
            // iteration stale, and without it the benchmark would measure the cached case.
            LightDescriptor::AdvanceClusterGeneration();
            ClusterCells cells;
            for (const LightDescriptor& light : frame.lights)
                light.AddToClusters(frame.camera, target, cells, grid);
            benchmark::DoNotOptimize(cells);
        }
        state.SetItemsProcessed(state.iterations() * lightCount);
    }

    void BinWithCachedCells(benchmark::State& state)
    {
        const Frame& frame = SharedFrame();
        // Advanced once, before timing: the first iteration of a run still builds the hulls, and
        // the later ones reuse them.
        LightDescriptor::AdvanceClusterGeneration();
        for (auto _ : state)
        {
            ClusterCells cells;
            for (const LightDescriptor& light : frame.lights)
                light.AddToClusters(frame.camera, target, cells, grid);
            benchmark::DoNotOptimize(cells);
        }
        state.SetItemsProcessed(state.iterations() * lightCount);
    }

    // Every light against every cell's bounding box, the cells unprojected once.
    void BruteForceBoxes(benchmark::State& state)
    {
        const Frame& frame = SharedFrame();
        // Filled before the timed loop, so only the distance tests and the filing are measured.
        // The grid gives 16 * 9 * 24 = 3456 boxes.
        std::vector<std::pair<iVec3, Aabb>> boxes;
        for (int k = 0; k < grid.z; ++k)
            for (int j = 0; j < grid.y; ++j)
                for (int i = 0; i < grid.x; ++i)
                {
                    Aabb box;
                    bool first = true;
                    for (int corner = 0; corner < 8; ++corner)
                    {
                        // The bits of corner choose the near or far side on x, y and depth: corner
                        // 5 (binary 101) is i + 1, j, k + 1. The power spaces the slices unevenly,
                        // so slice 12 of 24 starts at 0.5^1.818, about 0.28, instead of 0.5.
                        const Vec3 fractions(float(i + (corner & 1)) / float(grid.x), float(j + ((corner >> 1) & 1)) / float(grid.y),
                                             std::pow(float(k + ((corner >> 2) & 1)) / float(grid.z), 1.8181819f));
                        const Vec3 p = frame.camera->UnProject(fractions, target);
                        // The first corner replaces the default box, so whatever extents that one
                        // starts with never enter the merge.
                        box = first ? Aabb(p, p) : box;
                        box.Merge(p);
                        first = false;
                    }
                    // The key runs slice, row, column: the cell i = 3, j = 2, k = 7 is stored as
                    // (7, 2, 3).
                    boxes.push_back({iVec3(k, j, i), box});
                }
        for (auto _ : state)
        {
            ClusterCells cells;
            // No light is rejected early, so each iteration makes 1000 * 3456 = 3,456,000 distance
            // tests.
            for (const LightDescriptor& light : frame.lights)
                for (const auto& [key, box] : boxes)
                    if (box.DistanceToPoint(light.bounds.center) <= light.range.y)
                        cells[key][size_t(light.type)].push_back(light.index);
            benchmark::DoNotOptimize(cells);
        }
        state.SetItemsProcessed(state.iterations() * lightCount);
    }
}

BENCHMARK(BinEveryFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BinWithCachedCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BruteForceBoxes)->Unit(benchmark::kMillisecond);
