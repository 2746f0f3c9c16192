// A text area used as a log on a real window (run under xvfb-run -a): 10^4 lines appended one at a time, each
// followed by the widget's draw (lines laid out, blocks placed), with and without word wrap and scrolling to the
// end. Beside it, the same log kept by replacing the whole text on every line, which lays out everything each time
// (10^3 and 3 x 10^3 lines only: at 10^4 it takes minutes).

#include "InterfaceBenchSupport.h"

#include "core/CoreState.h"
#include "gui/Interface.h"
#include "gui/TextArea.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace Vornek;

namespace
{
    struct Log : Benchmarks::BenchInterface
    {
        std::vector<WString> lines;

        explicit Log(int count) : BenchInterface(640, 480)
        {
            for (int i = 0; i < count; ++i)
                lines.emplace_back("\n" + std::to_string(i) + ": downloading package part " + std::to_string(i * 7) +
                                   " of the archive, 64 KiB received");
        }
    };

    void Append(benchmark::State& state, int style)
    {
        const int count = int(state.range(0));
        Log log(count);
        if (!log.ui)
        {
            state.SkipWithError("needs an X server (run under xvfb-run -a)");
            return;
        }
        for (auto _ : state)
        {
            const auto area = CreateTextArea(0, 0, 600, 440, log.ui->root, style);
            for (const auto& line : log.lines)
            {
                area->AddText(line);
                area->Draw(0, 0, 600, 440);
            }
            benchmark::DoNotOptimize(area->lineCount);
            area->SetParent(nullptr);
        }
        state.SetItemsProcessed(state.iterations() * count);
    }

    void BM_AppendLines(benchmark::State& state)
    {
        Append(state, TEXTAREA_DEFAULT);
    }

    void BM_AppendLinesWrappedToEnd(benchmark::State& state)
    {
        Append(state, TEXTAREA_WORDWRAP | TEXTAREA_SCROLLTOEND);
    }

    // The whole text set anew for each line: what appending cost when every change laid out everything.
    void BM_ReplaceWholeText(benchmark::State& state)
    {
        const int count = int(state.range(0));
        Log log(count);
        if (!log.ui)
        {
            state.SkipWithError("needs an X server (run under xvfb-run -a)");
            return;
        }
        for (auto _ : state)
        {
            const auto area = CreateTextArea(0, 0, 600, 440, log.ui->root, TEXTAREA_DEFAULT);
            WString text;
            for (const auto& line : log.lines)
            {
                text += line;
                area->SetText(text);
                area->Draw(0, 0, 600, 440);
            }
            benchmark::DoNotOptimize(area->lineCount);
            area->SetParent(nullptr);
        }
        state.SetItemsProcessed(state.iterations() * count);
    }
}

BENCHMARK(BM_AppendLines)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendLinesWrappedToEnd)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceWholeText)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);
