// Entity churn and motion: making and dropping pivots, moving many top-level entities and a deep chain per frame.
#include "SceneBenchSupport.h"

#include "scene/Pivot.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Vornek;
using namespace Vornek::Benchmarks;

static void CreateAndDestroyPivots(benchmark::State& state)
{
    QuietRenderThread quiet;
    auto world = CreateWorld();
    const int count = int(state.range(0));
    std::vector<std::shared_ptr<Pivot>> pivots;
    pivots.reserve(count);
    for (auto _ : state)
    {
        for (int n = 0; n < count; ++n)
            pivots.push_back(CreatePivot(world));
        world->FlushOctree();
        pivots.clear();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(CreateAndDestroyPivots)->Arg(100000)->Unit(benchmark::kMillisecond);

// One frame: every top-level entity gets a new position, then the octree is flushed and the moves are sent.
static void MoveTopLevelEntities(benchmark::State& state)
{
    QuietRenderThread quiet;
    auto world = CreateWorld();
    const int count = int(state.range(0));
    std::vector<std::shared_ptr<Pivot>> pivots;
    for (int n = 0; n < count; ++n)
    {
        pivots.push_back(CreatePivot(world));
        pivots.back()->SetPosition(float(n % 100) * 8 - 400, 0, float(n / 100) * 8 - 400);
    }
    world->FlushOctree();
    float step = 0;
    for (auto _ : state)
    {
        step = step > 3 ? 0 : step + 1;
        for (const auto& pivot : pivots)
            pivot->Translate(0, step - 1.5f, 0);
        world->FlushOctree();
        world->SyncMovedEntities();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(MoveTopLevelEntities)->Arg(10000)->Unit(benchmark::kMillisecond);

// One frame: the root of a chain moves and turns; every link follows.
static void MoveDeepChain(benchmark::State& state)
{
    QuietRenderThread quiet;
    auto world = CreateWorld();
    const int depth = int(state.range(0));
    std::vector<std::shared_ptr<Pivot>> chain{CreatePivot(world)};
    for (int n = 1; n < depth; ++n)
    {
        auto link = CreatePivot(world);
        link->SetParent(chain.back(), false);
        link->SetPosition(0, 0, 0.25f);
        chain.push_back(link);
    }
    world->FlushOctree();
    float angle = 0;
    for (auto _ : state)
    {
        angle += 1;
        chain.front()->SetRotation(0, angle, 0);
        world->FlushOctree();
        world->SyncMovedEntities();
    }
    state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(MoveDeepChain)->Arg(1000)->Unit(benchmark::kMillisecond);
