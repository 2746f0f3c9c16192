#include "core/IDSystem.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace Vornek::Core;

namespace
{
    // Singles on an unfragmented pool: the high-water mark goes up and down.
    void AllocateReleaseSingle(benchmark::State& state)
    {
        IDSystem pool;
        for (auto _ : state)
        {
            const int32_t id = pool.Allocate(1);
            pool.Release(id);
        }
    }
    BENCHMARK(AllocateReleaseSingle);

    // A pool with `holes` free single identifiers between live ones. Allocating 1 takes the first hole; allocating
    // 2 must walk every hole (first fit) before it grows the pool.
    void AllocateReleaseFragmented(benchmark::State& state)
    {
        const auto holes = static_cast<int32_t>(state.range(0));
        const auto count = static_cast<int32_t>(state.range(1));
        IDSystem pool;
        for (int32_t i = 0; i < 2 * holes + 1; ++i)
            pool.Allocate(1);
        for (int32_t i = 0; i < 2 * holes; i += 2)
            pool.Release(i);
        for (auto _ : state)
        {
            const int32_t id = pool.Allocate(count);
            pool.Release(id);
        }
        state.counters["free runs"] = static_cast<double>(pool.GetFreeRuns().size());
    }
    BENCHMARK(AllocateReleaseFragmented)->Args({100, 1})->Args({100, 2})->Args({10000, 1})->Args({10000, 2});

    // A steady churn of runs of 1 to 64 identifiers (mesh ranges) released in random order.
    void RandomChurn(benchmark::State& state)
    {
        const auto live = static_cast<size_t>(state.range(0));
        IDSystem pool;
        std::mt19937 random(1);
        std::vector<int32_t> ids;
        for (size_t i = 0; i < live; ++i)
            ids.push_back(pool.Allocate(1 + static_cast<int32_t>(random() % 64)));
        for (auto _ : state)
        {
            const size_t pick = random() % ids.size();
            pool.Release(ids[pick]);
            ids[pick] = pool.Allocate(1 + static_cast<int32_t>(random() % 64));
        }
        state.counters["free runs"] = static_cast<double>(pool.GetFreeRuns().size());
        state.counters["next"] = pool.GetNext();
    }
    BENCHMARK(RandomChurn)->Arg(1000)->Arg(10000);
}
