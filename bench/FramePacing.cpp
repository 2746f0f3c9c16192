// Frame pacing of the render thread against a bare sleep_until loop: 600 frames at 60 and at 144 frames a second,
// the error of each frame interval against the period (p50, p99 in microseconds) and the drift of the whole run.
// The engine side is the rendering thread manager run on the calling thread with a frame-rate limit and no world
// (each submit runs the batch, the frame and the wait); the peer sleeps until absolute deadlines and does nothing.
#include "assets/GameEngine.h"
#include "render/RenderingThreadManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace Vornek;
using Clock = std::chrono::steady_clock;

namespace
{
    constexpr int Frames = 600;

    void Report(benchmark::State& state, const std::vector<Clock::time_point>& ends, int frequency)
    {
        const double period = 1e6 / frequency;
        std::vector<double> errors;
        for (size_t n = 1; n < ends.size(); ++n)
            errors.push_back(std::abs(std::chrono::duration<double, std::micro>(ends[n] - ends[n - 1]).count() -
                                      period));
        std::sort(errors.begin(), errors.end());
        state.counters["p50_us"] = errors[errors.size() / 2];
        state.counters["p99_us"] = errors[errors.size() * 99 / 100];
        const double whole = std::chrono::duration<double, std::micro>(ends.back() - ends.front()).count();
        state.counters["drift_us"] = whole - period * double(ends.size() - 1);
    }

    void BM_RenderThreadPacing(benchmark::State& state)
    {
        const int frequency = int(state.range(0));
        auto manager = std::make_shared<Core::RenderingThreadManager>();
        manager->SetInline(true);
        manager->makesdevice = false;
        std::vector<Clock::time_point> ends;
        for (auto _ : state)
        {
            ends.clear();
            for (int n = 0; n < Frames; ++n)
            {
                manager->AddCommand([m = manager.get(), frequency] { m->SetFrameParameters(frequency, {}, 0); });
                manager->Submit();
                ends.push_back(Clock::now());
            }
        }
        Report(state, ends, frequency);
    }

    void BM_BareSleepUntil(benchmark::State& state)
    {
        const int frequency = int(state.range(0));
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / frequency));
        std::vector<Clock::time_point> ends;
        for (auto _ : state)
        {
            ends.clear();
            Clock::time_point deadline = Clock::now();
            for (int n = 0; n < Frames; ++n)
            {
                deadline += period;
                std::this_thread::sleep_until(deadline);
                ends.push_back(Clock::now());
            }
        }
        Report(state, ends, frequency);
    }
}

BENCHMARK(BM_RenderThreadPacing)->Arg(60)->Arg(144)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSleepUntil)->Arg(60)->Arg(144)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
