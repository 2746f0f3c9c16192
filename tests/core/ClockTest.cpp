/*
 * Drives Clock with a fake time source, so frame pacing, measured speed and pauses can be checked
 * to the millisecond without waiting. Speed is relative to 60 updates a second: a measured frame
 * of 1000/60 ms gives 1.0, or 0.06 for each millisecond. The last test uses the system's clock
 * instead.
 */
#include "core/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Vornek;
using namespace Vornek::Core;

namespace
{
    // A clock on a hand-driven time line that records its sleeps (which advance the time line).
    struct FakeTime
    {
        uint64_t now = 1000;
        std::vector<int> sleeps;

        Clock::TimeSource Source()
        {
            // Both functions keep a pointer to this object, so it must outlive the clock and must
            // not be moved.
            return {[this] { return now; },
                    [this](int milliseconds) {
                        sleeps.push_back(milliseconds);
                        now += static_cast<uint64_t>(milliseconds);
                    }};
        }
    };
}

TEST(ClockUpdate, FirstUpdateGivesTheNominalSpeedWithoutSleeping)
{
    FakeTime time;
    Clock clock(60, time.Source());
    clock.Update(60);
    EXPECT_FLOAT_EQ(clock.GetSpeed(), 1.0f);
    EXPECT_TRUE(time.sleeps.empty());
    EXPECT_EQ(clock.GetTime(), 1000u);

    Clock half(30, time.Source());
    half.Update(30);
    // Nothing has been measured yet, so the speed comes from the frequency: 60 / 30 = 2.
    EXPECT_FLOAT_EQ(half.GetSpeed(), 2.0f);
}

TEST(ClockUpdate, FirstUpdateWithoutFrequencyIsNotInfinitelyFast)
{
    FakeTime time;
    Clock clock(0, time.Source());
    clock.Update(0);
    EXPECT_TRUE(std::isfinite(clock.GetSpeed()));
    EXPECT_FLOAT_EQ(clock.GetSpeed(), 1.0f);
}

TEST(ClockUpdate, FirstUpdateAtTimeZeroStillCounts)
{
    // A time of 0 must not be taken for "never updated", or the second update would count as a
    // first one and give 1.0 instead of 50 * 0.06 = 3.0.
    FakeTime time;
    time.now = 0;
    Clock clock(0, time.Source());
    clock.Update(0);
    time.now = 50;
    clock.Update(0);
    EXPECT_FLOAT_EQ(clock.GetSpeed(), 3.0f) << "the second update measures 50 ms";
}

TEST(ClockUpdate, PacedUpdatesSleepAwayTheRestOfTheFrame)
{
    struct Case
    {
        uint64_t sinceLast;
        std::vector<int> sleeps;
        float speed;
    };
    // A frame at 60 Hz lasts 16.67 ms. An update that comes earlier sleeps and reports 1.0; one
    // that comes later reports its real length, such as 30 * 0.06 = 1.8.
    const Case cases[] = {
        {5, {12}, 1.0f},  // 16.67 - 5 = 11.67 ms, rounded
        {16, {1}, 1.0f},  // 0.67 ms rounds to 1
        {30, {}, 1.8f},   // late: measured speed, no sleep
        {17, {}, 1.02f},
    };
    for (const auto& c : cases)
    {
        FakeTime time;
        Clock clock(60, time.Source());
        clock.Update(60);
        time.now += c.sinceLast;
        clock.Update(60);
        EXPECT_EQ(time.sleeps, c.sleeps) << c.sinceLast << " ms";
        EXPECT_NEAR(clock.GetSpeed(), c.speed, 1e-5) << c.sinceLast << " ms";
    }
}

TEST(ClockUpdate, PacingKeepsTheNominalFrameTimeLine)
{
    FakeTime time;
    Clock clock(60, time.Source());
    clock.Update(60);
    time.now += 5;
    clock.Update(60); // measured at 1005, slept 12 ms to 1017; the frame ends at 1000 + 16.67
    EXPECT_EQ(clock.GetTime(), 1016u);
    time.now += 30; // the next frame is measured from the nominal frame end, not from the end of the sleep
    clock.Update(60);
    // The time is 1005 + 12 + 30 = 1047 and the nominal frame end 1016.67, so the frame is 30.33
    // ms long and the speed about 1.82. GetTime shows that frame end without its fraction.
    EXPECT_NEAR(clock.GetSpeed(), (1047 - (1000 + 1000.0 / 60)) * 0.06, 1e-5);
}

TEST(ClockUpdate, UnpacedUpdatesNeverSleepAndMeasure)
{
    FakeTime time;
    Clock clock(0, time.Source());
    clock.Update(0);
    for (uint64_t step : {1u, 7u, 33u, 100u})
    {
        time.now += step;
        clock.Update(0);
        EXPECT_FLOAT_EQ(clock.GetSpeed(), static_cast<float>(step * 0.06));
    }
    EXPECT_TRUE(time.sleeps.empty());
}

TEST(ClockPause, PausedTimeIsExcluded)
{
    FakeTime time;
    Clock clock(0, time.Source());
    clock.Update(0);
    time.now += 10;
    clock.Pause();
    time.now += 500;
    clock.Update(0); // ignored while paused
    EXPECT_TRUE(clock.GetPaused());
    clock.Resume();
    time.now += 20;
    clock.Update(0);
    // 10 ms before the pause and 20 ms after it count; the 500 ms between them do not.
    EXPECT_FLOAT_EQ(clock.GetSpeed(), 30 * 0.06f);
}

TEST(ClockPause, PauseTwiceKeepsTheFirstStartAndResumeWhileRunningDoesNothing)
{
    FakeTime time;
    Clock clock(0, time.Source());
    clock.Update(0);
    clock.Resume();
    EXPECT_FALSE(clock.GetPaused());
    clock.Pause();
    time.now += 100;
    clock.Pause();
    time.now += 100;
    clock.Resume();
    time.now += 6;
    clock.Update(0);
    // The whole 200 ms pause is left out. Had the second Pause moved the start, 106 ms would be
    // measured instead of 6.
    EXPECT_FLOAT_EQ(clock.GetSpeed(), 6 * 0.06f);
}

TEST(ClockUpdate, StoredFrequencyUpdateRunsWhilePaused)
{
    FakeTime time;
    Clock clock(0, time.Source());
    clock.Update();
    clock.Pause();
    time.now += 40;
    clock.Update();
    // Update without an argument measures during a pause, unlike Update(0), which is ignored then.
    EXPECT_FLOAT_EQ(clock.GetSpeed(), 40 * 0.06f);
}

TEST(ClockUpdate, SystemClockStartsAtTheNominalSpeed)
{
    auto clock = CreateClock(60);
    clock->Update(60);
    EXPECT_FLOAT_EQ(clock->GetSpeed(), 1.0f);
    EXPECT_FALSE(clock->GetPaused());
}
