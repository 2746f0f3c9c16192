// Navigation: path queries on a city of 16 × 16 tiles (blocks of buildings on a floor) through NavMesh::PlotPath and
// through raw Detour (findNearestPoly, findPath, findStraightPath) on the very same dtNavMesh, with the same
// filter, extents and buffers, over the same list of start and end points; and full rebuilds of every tile, and
// rebuilds of one tile after an obstacle moved, through the engine.

#include "SceneBenchSupport.h"

#include "physics/Collider.h"
#include "physics/navigation/NavMesh.h"
#include "physics/navigation/NavTile.h"
#include "scene/ModelPrimitives.h"
#include "scene/Model.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace Vornek;
using Vornek::Benchmarks::QuietRenderThread;

namespace
{
    constexpr int Tiles = 16;
    constexpr float Extent = Tiles * 8.0f;

    std::shared_ptr<Model> Block(const std::shared_ptr<World>& world, const Vec3& size, const Vec3& position)
    {
        auto model = CreateBox(world, size.x, size.y, size.z);
        model->SetCollider(CreateBoxCollider(size.x, size.y, size.z));
        model->SetPosition(position, true);
        return model;
    }

    // A floor with a building in the middle of every 8-unit block but the streets between them.
    struct City
    {
        City()
        {
            blocks.push_back(Block(world, Vec3(Extent, 1, Extent), Vec3(0, -0.5f, 0)));
            for (int x = 0; x < Tiles; ++x)
                for (int z = 0; z < Tiles; ++z)
                    if ((x + z) % 3 != 0)
                        blocks.push_back(Block(world, Vec3(4, 6, 4), Vec3(float(x) * 8 - Extent / 2 + 4, 3,
                                                                          float(z) * 8 - Extent / 2 + 4)));
            mesh = CreateNavMesh(world, 20, Tiles, Tiles);
            world->Update(60);
            mesh->Build();
            std::mt19937 random(7);
            std::uniform_int_distribution<int> street(0, Tiles - 1);
            while (pairs.size() < 256)
            {
                // Street corners, where no building stands.
                const Vec3 a(float(street(random)) * 8 - Extent / 2, 0, float(street(random)) * 8 - Extent / 2);
                const Vec3 b(float(street(random)) * 8 - Extent / 2, 0, float(street(random)) * 8 - Extent / 2);
                if (!mesh->PlotPath(a, b).empty())
                    pairs.emplace_back(a, b);
            }
        }

        QuietRenderThread quiet;
        std::shared_ptr<World> world = CreateWorld();
        std::vector<std::shared_ptr<Model>> blocks;
        std::shared_ptr<NavMesh> mesh;
        std::vector<std::pair<Vec3, Vec3>> pairs;
    };

    City& TheCity()
    {
        static City city;
        return city;
    }

    void EnginePathQueries(benchmark::State& state)
    {
        City& city = TheCity();
        size_t n = 0, corners = 0;
        for (auto _ : state)
        {
            const auto& [a, b] = city.pairs[n++ % city.pairs.size()];
            corners += city.mesh->PlotPath(a, b).size();
        }
        benchmark::DoNotOptimize(corners);
        state.SetItemsProcessed(int64_t(state.iterations()));
    }

    void RawDetourPathQueries(benchmark::State& state)
    {
        City& city = TheCity();
        dtNavMeshQuery* query = city.mesh->query;
        dtQueryFilter filter;
        filter.setIncludeFlags(1);
        const float extents[3] = {0.4f * 2.01f, 1.8f * 2.01f, 0.4f * 2.01f};
        dtPolyRef polygons[256], straightpolygons[256];
        float straight[256 * 3];
        size_t n = 0, corners = 0;
        for (auto _ : state)
        {
            const auto& [a, b] = city.pairs[n++ % city.pairs.size()];
            dtPolyRef start = 0, end = 0;
            float near0[3], near1[3];
            query->findNearestPoly(&a.x, extents, &filter, &start, near0);
            query->findNearestPoly(&b.x, extents, &filter, &end, near1);
            int count = 0, found = 0;
            query->findPath(start, end, &a.x, &b.x, &filter, polygons, &count, 256);
            if (count > 0 && polygons[count - 1] == end)
                query->findStraightPath(&a.x, &b.x, polygons, count, straight, nullptr, straightpolygons, &found, 256,
                                        0);
            std::vector<Vec3> path;
            path.reserve(size_t(found));
            for (int c = 0; c < found; ++c)
                path.emplace_back(straight[c * 3], straight[c * 3 + 1], straight[c * 3 + 2]);
            corners += path.size();
        }
        benchmark::DoNotOptimize(corners);
        state.SetItemsProcessed(int64_t(state.iterations()));
    }

    // Every tile of the city rebuilt and added; items are tiles.
    void FullRebuild(benchmark::State& state)
    {
        City& city = TheCity();
        for (auto _ : state)
            city.mesh->Build();
        state.SetItemsProcessed(int64_t(state.iterations()) * Tiles * Tiles);
        state.counters["workers"] = double(city.mesh->MaxBuildWorkers());
    }

    // One building moved back and forth inside one tile: the world's step dirties the tiles around it and the
    // mesh rebuilds them; items are updates until the mesh has settled again.
    void MovedObstacleRebuild(benchmark::State& state)
    {
        City& city = TheCity();
        auto& building = city.blocks[1];
        const Vec3 home = building->GetPosition(true);
        bool away = false;
        for (auto _ : state)
        {
            away = !away;
            building->SetPosition(home + Vec3(away ? 1.0f : 0.0f, 0, 0), true);
            do
            {
                city.world->UpdateNavigation(60);
                if (city.mesh->IsBuilding())
                    std::this_thread::yield();
            } while (city.mesh->IsBuilding() || !city.mesh->dirtytiles.empty());
        }
        building->SetPosition(home, true);
        state.SetItemsProcessed(int64_t(state.iterations()));
    }
}

BENCHMARK(EnginePathQueries);
BENCHMARK(RawDetourPathQueries);
BENCHMARK(FullRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MovedObstacleRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
