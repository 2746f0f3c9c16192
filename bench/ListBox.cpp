// A list box of 10^4 and 10^5 items on a real window (run under xvfb-run -a): a full repaint of the list (blocks
// refreshed and painted into the back buffer), one scroll step by the wheel with its repaint, and a filter set and
// cleared again over every item.

#include "InterfaceBenchSupport.h"

#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/ListBox.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Vornek;

namespace
{
    constexpr int Width = 400;
    constexpr int Height = 600;

    struct Form : Benchmarks::BenchInterface
    {
        std::shared_ptr<ListBox> list;

        explicit Form(int count) : BenchInterface(Width, Height)
        {
            // Without a window the base class leaves ui empty, so ui->root must not be touched.
            // The benchmarks test form.ui for the same reason before they use the list.
            if (!window)
                return;
            list = CreateListBox(0, 0, Width, Height, ui->root);
            list->BeginUpdate();
            for (int i = 0; i < count; ++i)
                list->AddItem("Item number " + std::to_string(i));
            list->EndUpdate();
            list->SelectItem(count / 2);
            window->GetBackBuffer().Reserve(Width, Height);
            // Painted once here so that the first paint of the new list falls outside the timed
            // loops.
            Paint();
        }

        // Runs before the base destructor, so this handle to the list is gone before the interface
        // is released and the events are flushed.
        ~Form()
        {
            list.reset();
        }

        // Hands the event straight to the interface instead of queueing it, so the painting is
        // done inside the timed call. Needs a non-empty ui.
        void Paint() { ui->ProcessEvent(EVENT_WINDOWPAINT, window, 0, 0, 0, Width, Height); }
    };

    void Repaint(benchmark::State& state)
    {
        Form form(int(state.range(0)));
        if (!form.ui)
        {
            state.SkipWithError("no X server (run under xvfb-run -a)");
            return;
        }
        for (auto _ : state)
            form.Paint();
        // Reported so that the runs with 10^4 and 10^5 items show whether the number of blocks
        // grows with the list.
        state.counters["blocks"] = double(form.list->blocks.size());
    }

    void ScrollStep(benchmark::State& state)
    {
        Form form(int(state.range(0)));
        if (!form.ui)
        {
            state.SkipWithError("no X server (run under xvfb-run -a)");
            return;
        }
        int direction = 1;
        for (auto _ : state)
        {
            // Flipped before use, so the steps go -1, 1, -1 and so on. The list swings around one
            // place instead of running to an end, where a step would have nothing left to scroll.
            direction = -direction;
            form.list->MouseWheel(direction, Width / 2, Height / 2);
            form.Paint();
        }
    }

    void Filter(benchmark::State& state)
    {
        Form form(int(state.range(0)));
        if (!form.ui)
        {
            state.SkipWithError("no X server (run under xvfb-run -a)");
            return;
        }
        for (auto _ : state)
        {
            form.list->SetFilter("7");
            form.list->SetFilter("");
        }
        // Each iteration sets two filters, so 10,000 items count as 20,000 processed.
        state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
    }
}

BENCHMARK(Repaint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollStep)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Filter)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
