// Cost of one EmitEvent as the number of listeners that hear it grows (native listeners that let it through).
#include "core/CoreState.h"
#include "core/Events.h"

#include <benchmark/benchmark.h>

using namespace Vornek;

namespace
{
    bool LetThrough(const Event&, std::shared_ptr<Object>)
    {
        return true;
    }

    // Listeners split between the id with the event's source, the id alone and every id, as a widget tree has them.
    void RegisterListeners(int count, const std::shared_ptr<Object>& source)
    {
        for (int i = 0; i < count; ++i)
        {
            switch (i % 3)
            {
            case 0:
                ListenEvent(EVENT_WIDGETACTION, source, LetThrough);
                break;
            case 1:
                ListenEvent(EVENT_WIDGETACTION, nullptr, LetThrough);
                break;
            default:
                ListenEvent(EVENT_NONE, nullptr, LetThrough);
                break;
            }
        }
    }

    void EmitToListeners(benchmark::State& state, bool post)
    {
        Core::ReplaceCoreState(nullptr);
        const auto source = std::make_shared<Object>();
        RegisterListeners(static_cast<int>(state.range(0)), source);
        // Unrelated listeners the event must not reach.
        for (int i = 0; i < 50; ++i)
            ListenEvent(EVENT_KEYDOWN, std::make_shared<Object>(), LetThrough);
        const Event event(EVENT_WIDGETACTION, source, 1);
        for (auto _ : state)
            benchmark::DoNotOptimize(EmitEvent(event, post));
        state.SetItemsProcessed(state.iterations());
    }

    void EmitWithoutPosting(benchmark::State& state)
    {
        EmitToListeners(state, false);
    }

    // With posting the queue sits at its 1000-event cap, so each emission also drops the oldest event.
    void EmitAndPost(benchmark::State& state)
    {
        EmitToListeners(state, true);
    }
}

BENCHMARK(EmitWithoutPosting)->Arg(0)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(EmitAndPost)->Arg(1)->Arg(10)->Arg(100);
