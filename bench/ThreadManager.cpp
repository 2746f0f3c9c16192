#include "core/ThreadManager.h"

#include <benchmark/benchmark.h>

#include <atomic>

using namespace Vornek;
using namespace Vornek::Core;

namespace
{
    class WaitedManager : public ThreadManager
    {
    public:
        WaitedManager() { mode = WaitedResults; }
    };

    // One command submitted and its result waited for: the main thread's cost of a worker round trip.
    void RoundTrip(benchmark::State& state)
    {
        auto manager = std::make_shared<WaitedManager>();
        auto result = std::make_shared<Object>();
        for (auto _ : state)
        {
            manager->AddCommand([raw = manager.get(), result] { raw->PostResult(result); });
            manager->Submit();
            benchmark::DoNotOptimize(manager->WaitResult());
        }
        manager->Finish();
    }
    BENCHMARK(RoundTrip)->UseRealTime();

    // Batches of small commands through the worker; each batch ends with a result the main thread waits for.
    void CommandsPerSecond(benchmark::State& state)
    {
        const auto perBatch = state.range(0);
        auto manager = std::make_shared<WaitedManager>();
        std::atomic<int64_t> counter = 0;
        for (auto _ : state)
        {
            for (int64_t i = 0; i < perBatch; ++i)
                manager->AddCommand([&counter] { counter.fetch_add(1, std::memory_order_relaxed); });
            manager->AddCommand([raw = manager.get()] { raw->PostResult(nullptr); });
            manager->Submit();
            manager->WaitResult();
        }
        manager->Finish();
        state.SetItemsProcessed(state.iterations() * perBatch);
    }
    BENCHMARK(CommandsPerSecond)->Arg(1)->Arg(100)->Arg(10000)->UseRealTime();

    // Batches submitted without waiting, as a render frame does; the worker drains them concurrently.
    void PipelinedCommands(benchmark::State& state)
    {
        const auto perBatch = state.range(0);
        auto manager = CreateThreadManager();
        std::atomic<int64_t> counter = 0;
        for (auto _ : state)
        {
            for (int64_t i = 0; i < perBatch; ++i)
                manager->AddCommand([&counter] { counter.fetch_add(1, std::memory_order_relaxed); });
            manager->Submit();
        }
        manager->Finish();
        state.SetItemsProcessed(state.iterations() * perBatch);
    }
    BENCHMARK(PipelinedCommands)->Arg(100)->Arg(10000)->UseRealTime();
}
