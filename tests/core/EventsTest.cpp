/*
 * Checks the path of an event through the core state: EmitEvent offers it to the matching
 * listeners, newest first, and puts it in the queue only if none of them answers false. PeekEvent
 * and WaitEvent then look at that queue and also deal with waiting platform messages, such as the
 * request to quit. Listeners and queue both live in the core state, which the fixture replaces
 * before each test. Most tests register named listeners that write to one shared log, and compare
 * the log and the queue length with what they expect.
 */
#include "core/CoreState.h"
#include "core/Events.h"
#include "platform/MessagePump.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Vornek;

namespace
{
    // Collects the names of the listeners in the order they are called.
    struct CallLog : Object
    {
        std::vector<std::string> calls;
    };

    // A named listener that records itself in the log and returns its answer.
    struct Named : Object
    {
        Named(std::shared_ptr<CallLog> log, std::string name, bool answer)
            : log(std::move(log)), name(std::move(name)), answer(answer)
        {
        }
        std::shared_ptr<CallLog> log;
        std::string name;
        bool answer;
    };

    // The cast is unchecked; Listen is what guarantees that the extra object is a Named.
    bool RecordNamed(const Event&, std::shared_ptr<Object> extra)
    {
        auto& named = static_cast<Named&>(*extra);
        named.log->calls.push_back(named.name);
        return named.answer;
    }

    class Events : public ::testing::Test
    {
    protected:
        // Passing null installs a fresh state, so listeners and events left by an earlier test
        // cannot show up in this one.
        void SetUp() override { Core::ReplaceCoreState(nullptr); }

        void Listen(EventId id, std::shared_ptr<Object> source, const std::string& name, bool answer = true)
        {
            // The listener shares ownership of the log, because it stays registered after the
            // fixture is gone, until the state is replaced.
            ListenEvent(id, std::move(source), RecordNamed, std::make_shared<Named>(log, name, answer));
        }

        // Counts the queue directly. PeekEvent would handle waiting messages first and might
        // change what is being measured.
        std::size_t Queued() const { return Core::GetCoreState().queue.Count(); }

        std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    };

    // Keeps the data of each event it receives, so a test can tell which events got this far; an
    // answer of false vetoes.
    class ScriptLike : public ScriptEventListener
    {
    public:
        explicit ScriptLike(bool answer) : answer(answer) {}
        bool Invoke(const Event& event) override
        {
            seen.push_back(event.data);
            return answer;
        }
        bool answer;
        std::vector<int> seen;
    };
}

TEST_F(Events, NewestListenerIsCalledFirstAndAVetoStopsTheEvent)
{
    Listen(EVENT_WIDGETACTION, nullptr, "older");
    Listen(EVENT_WIDGETACTION, nullptr, "newer", false);
    EXPECT_FALSE(EmitEvent(EVENT_WIDGETACTION));
    EXPECT_EQ(log->calls, std::vector<std::string>{"newer"});
    // A vetoed event is not queued either, so WaitEvent would not deliver it.
    EXPECT_EQ(Queued(), 0u);
}

TEST_F(Events, ListenersOfEveryKindOfKeyAreCalledNewestFirst)
{
    const auto widget = std::make_shared<Object>();
    // EVENT_NONE matches every id and a null source every source, which gives four kinds of key.
    // The calls follow the order of registration across all four, not how specific the key is: the
    // fourth listener comes first, the first one last.
    Listen(EVENT_NONE, nullptr, "every id, every source");
    Listen(EVENT_WIDGETACTION, widget, "id and source");
    Listen(EVENT_NONE, widget, "every id, this source");
    Listen(EVENT_WIDGETACTION, nullptr, "id, every source");
    Listen(EVENT_WIDGETSELECT, nullptr, "another id");
    EXPECT_TRUE(EmitEvent(EVENT_WIDGETACTION, widget));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"id, every source", "every id, this source", "id and source",
                                                    "every id, every source"}));
    EXPECT_EQ(Queued(), 1u);
}

TEST_F(Events, ASourceBoundListenerHearsOnlyItsSource)
{
    const auto a = std::make_shared<Object>();
    const auto b = std::make_shared<Object>();
    Listen(EVENT_WIDGETACTION, a, "a");
    EmitEvent(EVENT_WIDGETACTION, b);
    // An event without a source does not match a listener bound to one.
    EmitEvent(EVENT_WIDGETACTION);
    EXPECT_TRUE(log->calls.empty());
    EmitEvent(EVENT_WIDGETACTION, a);
    EXPECT_EQ(log->calls, std::vector<std::string>{"a"});
}

TEST_F(Events, AListenerForEveryIdAndSourceHearsEverything)
{
    const auto widget = std::make_shared<Object>();
    Listen(EVENT_NONE, nullptr, "all");
    EmitEvent(EVENT_KEYDOWN);
    EmitEvent(EVENT_WIDGETACTION, widget);
    EXPECT_EQ(log->calls.size(), 2u);
}

TEST_F(Events, BoundListenersCannotVeto)
{
    int calls = 0;
    // A callable that returns nothing has no answer to give, so the event goes on to the queue.
    ListenEvent(EVENT_KEYDOWN, nullptr, [&calls] { ++calls; });
    EXPECT_TRUE(EmitEvent(EVENT_KEYDOWN));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Queued(), 1u);
}

TEST_F(Events, ScriptListenersGetTheEventAndMayVeto)
{
    auto letThrough = std::make_shared<ScriptLike>(true);
    auto veto = std::make_shared<ScriptLike>(false);
    ListenEvent(EVENT_KEYDOWN, nullptr, letThrough);
    EXPECT_TRUE(EmitEvent(EVENT_KEYDOWN, nullptr, 7));
    // The veto is newer and is asked first, so the older listener never sees 8, and only the event
    // with 7 is queued.
    ListenEvent(EVENT_KEYDOWN, nullptr, veto);
    EXPECT_FALSE(EmitEvent(EVENT_KEYDOWN, nullptr, 8));
    EXPECT_EQ(letThrough->seen, std::vector<int>{7});
    EXPECT_EQ(veto->seen, std::vector<int>{8});
    EXPECT_EQ(Queued(), 1u);
}

TEST_F(Events, ListenersAddedDuringDispatchWaitForTheNextEvent)
{
    int inner = 0;
    // The outer listener adds a new inner one on every event. The second event runs the one added
    // by the first, while the one it adds itself has to wait, so the count is 1 and not 2.
    ListenEvent(EVENT_KEYDOWN, nullptr, [&inner] { ListenEvent(EVENT_KEYDOWN, nullptr, [&inner] { ++inner; }); });
    EmitEvent(EVENT_KEYDOWN);
    EXPECT_EQ(inner, 0);
    EmitEvent(EVENT_KEYDOWN);
    EXPECT_EQ(inner, 1);
}

TEST_F(Events, ADestroyedSourceIsNeverReachedAgain)
{
    auto source = std::make_shared<Object>();
    Listen(EVENT_WIDGETACTION, source, "gone");
    const std::weak_ptr<Object> weak = source;
    source.reset();
    // A new object, possibly at the same address, is not the old source.
    const auto newcomer = std::make_shared<Object>();
    EmitEvent(EVENT_WIDGETACTION, newcomer);
    EXPECT_TRUE(log->calls.empty());
}

TEST_F(Events, ListenersOfDestroyedSourcesAreSweptButLiveOnesStay)
{
    const auto keeper = std::make_shared<Object>();
    Listen(EVENT_WIDGETACTION, keeper, "keeper");
    // Each source dies as soon as its listener is registered. No event is emitted before the
    // count, so the sweep must happen while listeners are being added. The limit of 200 leaves
    // room for sweeping in batches.
    for (int i = 0; i < 1000; ++i)
        Listen(EVENT_WIDGETACTION, std::make_shared<Object>(), "transient");
    EXPECT_LT(Core::GetCoreState().listeners.Count(), 200u);
    EmitEvent(EVENT_WIDGETACTION, keeper);
    EXPECT_EQ(log->calls, std::vector<std::string>{"keeper"});
}

TEST_F(Events, AnExceptionOfANativeListenerReachesTheCaller)
{
    ListenEvent(EVENT_KEYDOWN, nullptr, [] { throw std::logic_error("listener failed"); });
    EXPECT_THROW(EmitEvent(EVENT_KEYDOWN), std::logic_error);
    // The exception leaves EmitEvent before the event is queued.
    EXPECT_EQ(Queued(), 0u);
    // The table is usable afterwards.
    Listen(EVENT_KEYUP, nullptr, "after");
    EmitEvent(EVENT_KEYUP);
    EXPECT_EQ(log->calls, std::vector<std::string>{"after"});
}

TEST_F(Events, TheQueueKeepsTheNewestThousand)
{
    // The data runs from 0 to 1000. The last event pushes out the oldest, so the first one read is
    // 1, and 999 remain.
    for (int i = 0; i < 1001; ++i)
        EmitEvent(EVENT_KEYDOWN, nullptr, i);
    EXPECT_EQ(Queued(), 1000u);
    EXPECT_EQ(WaitEvent().data, 1);
    EXPECT_EQ(Queued(), 999u);
}

TEST_F(Events, AnUnpostedEventReachesListenersOnly)
{
    Listen(EVENT_KEYDOWN, nullptr, "heard");
    // The second argument keeps the event out of the queue; listeners are still called.
    EXPECT_TRUE(EmitEvent(Event(EVENT_KEYDOWN, nullptr), false));
    EXPECT_EQ(log->calls.size(), 1u);
    EXPECT_EQ(Queued(), 0u);
}

TEST_F(Events, WaitEventReturnsEventsInOrderWithEveryField)
{
    const auto source = std::make_shared<Object>();
    const auto extra = std::make_shared<Object>();
    EmitEvent(EVENT_MOUSEDOWN, source, 2, 10, 20, 30, 40, extra, u"text");
    EmitEvent(EVENT_MOUSEUP);
    // Peeking takes nothing out: the next WaitEvent still returns the first event.
    EXPECT_TRUE(PeekEvent());
    const Event first = WaitEvent();
    EXPECT_EQ(first.id, EVENT_MOUSEDOWN);
    EXPECT_EQ(first.source, source);
    EXPECT_EQ(first.data, 2);
    EXPECT_EQ(first.position, iVec2(10, 20));
    EXPECT_EQ(first.size, iVec2(30, 40));
    EXPECT_EQ(first.extra, extra);
    EXPECT_EQ(first.text, u"text");
    EXPECT_EQ(WaitEvent().id, EVENT_MOUSEUP);
    EXPECT_FALSE(PeekEvent());
}

TEST_F(Events, FlushEmptiesTheQueue)
{
    EmitEvent(EVENT_KEYDOWN);
    FlushEvents();
    EXPECT_FALSE(PeekEvent());
}

TEST_F(Events, TheQuitMessageBecomesEventQuitOnlyWhenWaiting)
{
    Platform::PostQuitMessage();
    EXPECT_FALSE(PeekEvent());
    // Posted again so that WaitEvent has a quit message of its own, whatever PeekEvent did with
    // the first.
    Platform::PostQuitMessage();
    const Event quit = WaitEvent();
    EXPECT_EQ(quit.id, EVENT_QUIT);
    EXPECT_FALSE(quit.source);
}

// One step of the pump handles one message: the quit message emits EVENT_QUIT once, with no source, and posting
// and emitting keep their order in the queue.
TEST_F(Events, OnePumpStepTurnsTheQuitMessageIntoOneEvent)
{
    EmitEvent(EVENT_KEYDOWN);
    // Clears messages left over from before, so that the single pump step below meets the quit
    // message and nothing else. The key event stays queued.
    EXPECT_TRUE(PeekEvent()) << "handles whatever was waiting";
    Platform::PostQuitMessage();
    PumpNextMessage();
    ASSERT_EQ(Queued(), 2u);
    EXPECT_EQ(WaitEvent().id, EVENT_KEYDOWN);
    const Event quit = WaitEvent();
    EXPECT_EQ(quit.id, EVENT_QUIT);
    EXPECT_FALSE(quit.source);
    EXPECT_EQ(quit.data, 0);
    EXPECT_EQ(Queued(), 0u);
}

TEST_F(Events, AFreshCoreStateForgetsListenersAndQueue)
{
    Listen(EVENT_KEYDOWN, nullptr, "old");
    EmitEvent(EVENT_KEYDOWN);
    // The old state is returned with its own queue intact. The next event goes to the new state
    // alone: the old listener is not called, and each queue holds one event.
    const auto old = Core::ReplaceCoreState(nullptr);
    EmitEvent(EVENT_KEYDOWN);
    EXPECT_EQ(log->calls.size(), 1u);
    EXPECT_EQ(Queued(), 1u);
    EXPECT_EQ(old->queue.Count(), 1u);
}
