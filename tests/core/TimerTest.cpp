#include "core/CoreState.h"
#include "core/Events.h"
#include "core/Timer.h"
#include "tests/support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace Vornek;

namespace
{
    class TimerTest : public ::testing::Test
    {
    protected:
        void SetUp() override { Core::ReplaceCoreState(nullptr); }
    };

    Event NextTick()
    {
        for (;;)
        {
            Event event = WaitEvent();
            if (event.id == EVENT_TIMERTICK)
                return event;
        }
    }
}

TEST_F(TimerTest, TicksCountUpFromOne)
{
    const auto timer = CreateTimer(5);
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->GetInterval(), 5);
    for (int expected = 1; expected <= 3; ++expected)
    {
        const Event tick = NextTick();
        EXPECT_EQ(tick.source, timer);
        EXPECT_EQ(tick.data, expected);
    }
    EXPECT_EQ(timer->GetTicks(), 3);
}

TEST_F(TimerTest, TicksArriveWithoutAnyDisplay)
{
    const Testing::ScopedVariable display("DISPLAY", std::nullopt);
    const Testing::ScopedVariable wayland("WAYLAND_DISPLAY", std::nullopt);
    const auto timer = CreateTimer(1);
    ASSERT_TRUE(timer);
    EXPECT_EQ(NextTick().data, 1);
}

TEST_F(TimerTest, LiveTimersHaveDistinctIdsAndADefaultTimerNeverRuns)
{
    const auto a = CreateTimer(1000);
    const auto b = CreateTimer(1000);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->GetId(), b->GetId());
    EXPECT_GT(a->GetId(), 0);
    EXPECT_EQ(Timer().GetId(), -1);
}

TEST_F(TimerTest, AReleasedTimerStopsTickingAndItsWaitingTicksAreIgnored)
{
    auto dropped = CreateTimer(1);
    const auto kept = CreateTimer(20);
    ASSERT_TRUE(dropped && kept);
    // Let the short timer's ticks reach the system queue, then release it before they are handled.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Object* droppedAddress = dropped.get();
    dropped.reset();
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(NextTick().source.get(), droppedAddress);
}

TEST_F(TimerTest, TicksDoNotPileUpWhileNobodyPumps)
{
    const auto timer = CreateTimer(1);
    ASSERT_TRUE(timer);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PeekEvent();
    EXPECT_LE(timer->GetTicks(), 2);
}
