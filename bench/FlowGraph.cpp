// A flow graph canvas on a real window (run under xvfb-run -a): a full repaint at 800 x 600 and at 1920 x 1080,
// where the grid tile is drawn 6 and 40 times. The canvas has no nodes or links yet, so there is no drag to time.

#include "InterfaceBenchSupport.h"

#include "core/Events.h"
#include "gui/FlowGraph.h"
#include "gui/Interface.h"

#include <benchmark/benchmark.h>

using namespace Vornek;

namespace
{
    void Repaint(benchmark::State& state)
    {
        const int width = int(state.range(0)), height = int(state.range(1));
        Benchmarks::BenchInterface form(width, height);
        if (!form.ui)
        {
            state.SkipWithError("no X server (run under xvfb-run -a)");
            return;
        }
        auto graph = CreateFlowGraph(0, 0, width, height, form.ui->root);
        form.window->GetBackBuffer().Reserve(width, height);
        for (auto _ : state)
        {
            graph->Redraw();
            form.ui->ProcessEvent(EVENT_WINDOWPAINT, form.window, 0, 0, 0, width, height);
        }
        state.counters["blocks"] = double(graph->blocks.size());
        graph->SetParent(nullptr);
    }
}

BENCHMARK(Repaint)->Args({800, 600})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
