// A property grid of 1,000 rows (100 groups of 10 rows of mixed kinds) on a real window (run under xvfb-run -a):
// building it, one arrangement pass, a full repaint, and one edit (a spinner stepped, the grid's action emitted).

#include "InterfaceBenchSupport.h"

#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/KeyCode.h"
#include "gui/Property.h"
#include "gui/PropertyGrid.h"
#include "gui/PropertyGroup.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Vornek;

namespace
{
    constexpr int Width = 400;
    constexpr int Height = 600;
    constexpr int Groups = 100;
    constexpr int RowsPerGroup = 10;

    // Row r of every group has kind kinds[r]. Edit uses the editor of row 0 as a Spinner, so the
    // first entry must stay a kind that has one.
    const int kinds[RowsPerGroup] = {PROPERTY_NUMBER, PROPERTY_VEC3,  PROPERTY_TEXT,   PROPERTY_COLOR,
                                     PROPERTY_BOOLEAN, PROPERTY_CHOICE, PROPERTY_PATH, PROPERTY_LABEL,
                                     PROPERTY_VEC2,   PROPERTY_NUMBER};

    // Makes 100 groups of 10 rows under the interface's root. The closing Arrange is part of the
    // work, so the Build row times construction together with the first arrangement.
    std::shared_ptr<PropertyGrid> BuildGrid(Interface& ui)
    {
        auto grid = CreatePropertyGrid(0, 0, Width, Height, ui.root, 0, true);
        for (int g = 0; g < Groups; ++g)
        {
            const auto group = grid->AddGroup(WString("Group " + std::to_string(g)));
            for (int r = 0; r < RowsPerGroup; ++r)
                group->AddProperty(WString("Property " + std::to_string(r)), kinds[r], 1);
        }
        grid->Arrange();
        return grid;
    }

    struct Form : Benchmarks::BenchInterface
    {
        std::shared_ptr<PropertyGrid> grid;

        Form() : BenchInterface(Width, Height)
        {
            // Without a window the constructor stops here and grid stays null, which the
            // destructor allows for.
            if (!window)
                return;
            grid = BuildGrid(*ui);
            // The back buffer is reserved and painted once here, so the cost of first use falls
            // outside the timed loops.
            window->GetBackBuffer().Reserve(Width, Height);
            Paint();
        }

        // This body runs before the base class is destroyed, so the grid leaves its parent while
        // the interface it belongs to still exists.
        ~Form()
        {
            if (grid)
                grid->SetParent(nullptr);
            grid.reset();
        }

        // Hands the paint event straight to the interface with the whole window as its rectangle,
        // 0, 0 to 400, 600, so the painting happens within the call.
        void Paint() { ui->ProcessEvent(EVENT_WINDOWPAINT, window, 0, 0, 0, Width, Height); }
    };

    // Uses the bare interface and not Form, because the grid itself is what the loop makes.
    void Build(benchmark::State& state)
    {
        Benchmarks::BenchInterface form(Width, Height);
        if (!form.ui)
        {
            state.SkipWithError("no X server (run under xvfb-run -a)");
            return;
        }
        for (auto _ : state)
        {
            auto grid = BuildGrid(*form.ui);
            // Teardown is kept off the clock. The grid must also leave the root each time, or the
            // window would gain another 1,000 rows per iteration, and the flush keeps queued
            // events from piling up.
            state.PauseTiming();
            grid->SetParent(nullptr);
            grid.reset();
            FlushEvents();
            state.ResumeTiming();
        }
    }

    void Arrange(benchmark::State& state)
    {
        Form form;
        if (!form.ui)
        {
            state.SkipWithError("no X server (run under xvfb-run -a)");
            return;
        }
        // The grid was arranged when it was built and nothing changes between passes, so this is
        // the cost of a pass over a settled layout.
        for (auto _ : state)
            form.grid->Arrange();
    }

    void Repaint(benchmark::State& state)
    {
        Form form;
        if (!form.ui)
        {
            state.SkipWithError("no X server (run under xvfb-run -a)");
            return;
        }
        for (auto _ : state)
            form.Paint();
    }

    // One step of a spinner in view: the spinner's action, the grid's own action with its "group:property" text.
    void Edit(benchmark::State& state)
    {
        Form form;
        if (!form.ui)
        {
            state.SkipWithError("no X server (run under xvfb-run -a)");
            return;
        }
        const auto spinner = std::dynamic_pointer_cast<Spinner>(form.grid->groups[0]->properties[0]->editor);
        // Clicks alternate between the stepper's top edge (y = 2) and its bottom edge (for a
        // height of 20, y = 18), so successive steps go opposite ways and the value does not run
        // off in one direction.
        int direction = 1;
        for (auto _ : state)
        {
            // Move, press and release all land on one point, which makes a complete click.
            spinner->stepper->MouseMove(5, direction > 0 ? 2 : spinner->stepper->size.y - 2);
            spinner->stepper->MouseDown(MOUSE_LEFT, 5, direction > 0 ? 2 : spinner->stepper->size.y - 2);
            spinner->stepper->MouseUp(MOUSE_LEFT, 5, direction > 0 ? 2 : spinner->stepper->size.y - 2);
            direction = -direction;
            // Events left by the step are cleared off the clock, so the queue is as short for the
            // last iteration as for the first.
            state.PauseTiming();
            FlushEvents();
            state.ResumeTiming();
        }
    }
}

BENCHMARK(Build)->Unit(benchmark::kMillisecond);
BENCHMARK(Arrange)->Unit(benchmark::kMillisecond);
BENCHMARK(Repaint)->Unit(benchmark::kMillisecond);
BENCHMARK(Edit)->Unit(benchmark::kMicrosecond);
