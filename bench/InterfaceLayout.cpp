// Forms of 100 and 1,000 widgets on a real window (run under xvfb-run -a): laying them out after the window grows or
// shrinks, and a full redraw (every widget's blocks refreshed and painted into the back buffer). A last run sends
// 10^5 synthetic mouse moves with a colour transition on each and reports how resident memory and the listener table
// changed.

#include "InterfaceBenchSupport.h"

#include "core/CoreState.h"
#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/Label.h"
#include "gui/Panel.h"
#include "platform/ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Vornek;

namespace
{
    constexpr int Width = 960;
    constexpr int Height = 600;

    struct Form : Benchmarks::BenchInterface
    {
        std::vector<std::shared_ptr<Widget>> cells;

        // Rows of bordered cells, each a panel holding a label: `count` widgets in all, half of them stretching with
        // the window.
        explicit Form(int count) : BenchInterface(Width, Height)
        {
            if (!window)
                return;
            ui->root->SetShape(0, 0, Width, Height);
            const int cellsAcross = 20;
            const int cellWidth = Width / cellsAcross, cellHeight = 22;
            for (int i = 0; i < count / 2; ++i)
            {
                const int x = (i % cellsAcross) * cellWidth, y = (i / cellsAcross) * cellHeight;
                auto cell = CreatePanel(x, y % (Height - cellHeight), cellWidth - 2, cellHeight - 2, ui->root, PANEL_BORDER);
                auto label = CreateLabel("Item " + std::to_string(i), 2, 2, cellWidth - 8, cellHeight - 6, cell,
                                         LABEL_CENTER | LABEL_MIDDLE);
                if (i % 2 == 0)
                    label->SetLayout(1, 1, 1, 1);
                cells.push_back(cell);
            }
            window->GetBackBuffer().Reserve(Width, Height);
        }
    };

    void LayoutForm(benchmark::State& state)
    {
        Form form(int(state.range(0)));
        if (!form.ui)
        {
            state.SkipWithError("no X server (run under xvfb-run -a)");
            return;
        }
        bool wide = false;
        for (auto _ : state)
        {
            // Every cell is resized, so every label is laid out again against its new client area.
            wide = !wide;
            for (const auto& cell : form.cells)
                cell->SetShape(cell->position.x, cell->position.y, cell->size.x + (wide ? 4 : -4), cell->size.y);
            form.ui->UpdateLayout();
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
        FlushEvents();
    }

    void RedrawForm(benchmark::State& state)
    {
        Form form(int(state.range(0)));
        if (!form.ui)
        {
            state.SkipWithError("no X server (run under xvfb-run -a)");
            return;
        }
        for (auto _ : state)
            form.ui->ProcessEvent(EVENT_WINDOWPAINT, form.window, 0, 0, 0, Width, Height);
        state.SetItemsProcessed(state.iterations() * state.range(0));
        FlushEvents();
    }

    // 10^5 mouse moves over the form, each starting a colour transition on the cell under the pointer and the
    // next one ending it; listeners, queue and timers must not pile up.
    void MouseMovesAndTransitions(benchmark::State& state)
    {
        Form form(1000);
        if (!form.ui)
        {
            state.SkipWithError("no X server (run under xvfb-run -a)");
            return;
        }
        const auto moveAll = [&](int count) {
            for (int i = 0; i < count; ++i)
            {
                const int x = (i * 37) % Width, y = (i * 11) % (Height / 2);
                form.ui->ProcessEvent(EVENT_MOUSEMOVE, form.window, 0, x, y, 0, 0);
                if (const auto under = form.ui->GetHoverWidget())
                    under->SetColor(float(i % 2), 0.5f, 0.5f, 1.0f, WIDGETCOLOR_HIGHLIGHT, 100);
                if (i % 64 == 0)
                {
                    PeekEvent();
                    FlushEvents();
                }
            }
        };
        moveAll(10000);
        const uint64_t before = Platform::GetResidentMemory();
        const std::size_t listenersBefore = Core::GetCoreState().listeners.Count();
        for (auto _ : state)
            moveAll(100000);
        const uint64_t after = Platform::GetResidentMemory();
        const std::size_t listenersAfter = Core::GetCoreState().listeners.Count();
        state.counters["rss_before_MiB"] = double(before) / (1024.0 * 1024.0);
        state.counters["rss_growth_KiB"] = (double(after) - double(before)) / 1024.0;
        state.counters["listeners_before"] = double(listenersBefore);
        state.counters["listeners_after"] = double(listenersAfter);
    }
}

BENCHMARK(LayoutForm)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RedrawForm)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(MouseMovesAndTransitions)->Iterations(1)->Unit(benchmark::kMillisecond);
