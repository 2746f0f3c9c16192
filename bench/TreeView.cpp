// A tree view of 10^5 nodes (1,000 top-level nodes of 99 children each) on a real window (run under xvfb-run -a):
// opening every branch and laying the tree out once, and one scroll step (a scroll-bar action and the layout it
// causes) near the top and near the bottom of the fully open tree.

#include "InterfaceBenchSupport.h"

#include "core/CoreState.h"
#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/Slider.h"
#include "gui/TreeView.h"
#include "gui/TreeViewNode.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Vornek;

namespace
{
    constexpr int Branches = 1000;
    constexpr int Leaves = 99;

    // Without a window the constructor stops early and `tree` stays null, which is what each
    // benchmark tests before it touches the forest.
    struct Forest : Benchmarks::BenchInterface
    {
        std::shared_ptr<TreeView> tree;
        std::vector<std::shared_ptr<TreeViewNode>> branches;

        Forest() : BenchInterface(400, 600)
        {
            if (!window)
                return;
            tree = CreateTreeView(0, 0, 400, 600, ui->root);
            for (int b = 0; b < Branches; ++b)
            {
                // The handle is kept because SetAll opens and closes these top-level nodes through
                // it; the leaves are added and not stored.
                auto branch = std::static_pointer_cast<TreeViewNode>(tree->root->AddNode(WString("Branch " + std::to_string(b))));
                for (int l = 0; l < Leaves; ++l)
                    branch->AddNode(WString("Leaf " + std::to_string(l)));
                branches.push_back(branch);
            }
            // One layout with the branches as they were created, so building the forest is
            // finished before a benchmark starts its loop.
            tree->Draw(0, 0, 400, 600);
        }

        ~Forest()
        {
            branches.clear();
            tree.reset();
        }

        void SetAll(bool open)
        {
            for (const auto& branch : branches)
            {
                if (open)
                    branch->Expand();
                else
                    branch->Collapse();
            }
        }

        // Setting the value is followed by the widget event, sent here by hand with the value read
        // back from the bar, and then by a direct Draw, so the layout is part of the measured step
        // and does not wait for an event loop.
        void ScrollTo(int row)
        {
            tree->verticalScrollbar->SetValue(row);
            EmitEvent(EVENT_WIDGETACTION, tree->verticalScrollbar, int(tree->verticalScrollbar->GetValue()));
            tree->Draw(0, 0, 400, 600);
        }
    };

    void ExpandAll(benchmark::State& state)
    {
        Forest forest;
        if (!forest.tree)
        {
            state.SkipWithError("no X server (run under xvfb-run -a)");
            return;
        }
        for (auto _ : state)
        {
            // Closing the branches and laying out the closed tree stay off the clock; every
            // iteration therefore times the same change, from all closed to all open.
            state.PauseTiming();
            forest.SetAll(false);
            forest.tree->Draw(0, 0, 400, 600);
            state.ResumeTiming();
            forest.SetAll(true);
            forest.tree->Draw(0, 0, 400, 600);
        }
        state.counters["rows"] = double(forest.tree->rowCount);
    }

    void ScrollStep(benchmark::State& state)
    {
        Forest forest;
        if (!forest.tree)
        {
            state.SkipWithError("no X server (run under xvfb-run -a)");
            return;
        }
        forest.SetAll(true);
        forest.tree->Draw(0, 0, 400, 600);
        const int last = int(forest.tree->verticalScrollbar->GetRange().y - forest.tree->verticalScrollbar->GetRange().x);
        // Argument 0 scrolls near row 0. Otherwise the base is two below the length of the bar's
        // range, so base + 1 still lies inside it: with a length of 500 the steps go to 499 and
        // 498.
        const int base = state.range(0) == 0 ? 0 : last - 2;
        int step = 0;
        for (auto _ : state)
        {
            // The step alternates 1, 0, 1, so each iteration asks for another row than the one
            // before.
            step = 1 - step;
            forest.ScrollTo(base + step);
        }
        state.counters["blocks"] = double(forest.tree->blocks.size());
    }

    // Children added one by one under one node of a sorted tree, in reverse order of their texts.
    void SortedAdd(benchmark::State& state)
    {
        Forest forest;
        if (!forest.tree)
        {
            state.SkipWithError("no X server (run under xvfb-run -a)");
            return;
        }
        const int count = int(state.range(0));
        for (auto _ : state)
        {
            state.PauseTiming();
            // A new empty tree for each iteration, made off the clock, so the cost of an insertion
            // always grows from zero nodes up to `count`.
            const auto sorted = CreateTreeView(0, 0, 400, 600, forest.ui->root, TREEVIEW_SORT);
            state.ResumeTiming();
            for (int i = count; i > 0; --i)
                sorted->root->AddNode(WString("Item " + std::to_string(i)));
            state.PauseTiming();
            // Takes the newest tree off the root so that trees do not pile up there; this counts
            // on it being the last kid, after the forest's own tree.
            forest.ui->root->kids.pop_back();
            state.ResumeTiming();
        }
    }
}

BENCHMARK(ExpandAll)->Unit(benchmark::kMillisecond);
BENCHMARK(SortedAdd)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollStep)->Arg(0)->Arg(1)->ArgNames({"atBottom"})->Unit(benchmark::kMillisecond);
