// Convex hull against boxes: IntersectsAabb and ContainsAabb of a frustum-shaped hull over 10^6 random boxes, beside
// the usual six-plane frustum test (a box is out when its nearest corner lies in front of one plane), on the same
// boxes in the same run. The plane test is conservative (it keeps some boxes that miss the frustum near its edges);
// the hull test is exact. Items per second are box tests per second.
#include "scene/ConvexHull.h"
#include "scene/Face.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace Vornek;
using namespace Vornek::Core;

namespace
{
    constexpr int boxCount = 1000000;

    // A view frustum along +z: the near face (z = -10) a fifth the size of the far face (z = 10).
    std::shared_ptr<ConvexHull> Frustum()
    {
        auto hull = CreateBoxConvexHull(20, 20, 20);
        for (int corner : {0, 1, 4, 5})
        {
            const Vec3 p = hull->vertices[size_t(corner)];
            hull->SetVertexPosition(corner, Vec3(p.x * 0.2f, p.y * 0.2f, p.z), false);
        }
        hull->Update();
        hull->OrientFaces();
        return hull;
    }

    const std::vector<Aabb>& Boxes()
    {
        static const std::vector<Aabb> boxes = [] {
            std::vector<Aabb> made;
            std::mt19937 random(2611);
            std::uniform_real_distribution<float> place(-25, 25), half(0.1f, 3.0f);
            for (int n = 0; n < boxCount; ++n)
            {
                const Vec3 c(place(random), place(random), place(random));
                const Vec3 h(half(random), half(random), half(random));
                made.emplace_back(c - h, c + h);
            }
            return made;
        }();
        return boxes;
    }

    void HullIntersectsAabb(benchmark::State& state)
    {
        auto hull = Frustum();
        const auto& boxes = Boxes();
        int64_t hits = 0;
        for (auto _ : state)
            for (const Aabb& box : boxes)
                hits += hull->IntersectsAabb(box);
        benchmark::DoNotOptimize(hits);
        state.SetItemsProcessed(state.iterations() * boxCount);
        state.counters["hit fraction"] = double(hits) / double(state.iterations() * boxCount);
    }
    BENCHMARK(HullIntersectsAabb)->Unit(benchmark::kMillisecond);

    void HullContainsAabb(benchmark::State& state)
    {
        auto hull = Frustum();
        const auto& boxes = Boxes();
        int64_t inside = 0;
        for (auto _ : state)
            for (const Aabb& box : boxes)
                inside += hull->ContainsAabb(box);
        benchmark::DoNotOptimize(inside);
        state.SetItemsProcessed(state.iterations() * boxCount);
    }
    BENCHMARK(HullContainsAabb)->Unit(benchmark::kMillisecond);

    void SixPlaneBaseline(benchmark::State& state)
    {
        auto hull = Frustum();
        std::vector<Plane> planes;
        for (const auto& face : hull->faces)
            planes.push_back(face->plane);
        const auto& boxes = Boxes();
        int64_t kept = 0;
        for (auto _ : state)
            for (const Aabb& box : boxes)
            {
                bool out = false;
                for (const Plane& plane : planes)
                {
                    const Vec3 nearest(plane.x > 0 ? box.min.x : box.max.x, plane.y > 0 ? box.min.y : box.max.y,
                                       plane.z > 0 ? box.min.z : box.max.z);
                    if (plane.DistanceToPoint(nearest) > 0)
                    {
                        out = true;
                        break;
                    }
                }
                kept += !out;
            }
        benchmark::DoNotOptimize(kept);
        state.SetItemsProcessed(state.iterations() * boxCount);
        state.counters["hit fraction"] = double(kept) / double(state.iterations() * boxCount);
    }
    BENCHMARK(SixPlaneBaseline)->Unit(benchmark::kMillisecond);
}
