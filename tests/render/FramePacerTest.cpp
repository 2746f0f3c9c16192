// The frame-rate limit of the render thread: each paced frame ends one period after the one before, a loop that fell
// behind starts afresh from now, and no limit sleeps nothing.

#include "render/frame/FramePacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using Vornek::Render::FramePacer;
using Clock = FramePacer::Clock;

TEST(FramePacer, AtThirtyFramesASecondEachFrameEndsOnePeriodAfterTheOneBefore)
{
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 30));
    FramePacer pacer;
    const Clock::time_point start = Clock::now();
    pacer.Wait(30);
    Clock::time_point previous = pacer.GetDeadline();
    EXPECT_GE(previous - start, period);
    for (int frame = 0; frame < 3; ++frame)
    {
        pacer.Wait(30);
        EXPECT_EQ(pacer.GetDeadline() - previous, period);
        EXPECT_GE(Clock::now(), pacer.GetDeadline()) << "the frame ended before its deadline";
        previous = pacer.GetDeadline();
    }
    // Three paced frames after the first last at least three periods (about 100 ms) in all.
    EXPECT_GE(Clock::now() - start, 4 * period);
}

TEST(FramePacer, ALoopThatFellBehindStartsAfreshAndNoLimitForgetsTheDeadline)
{
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 100));
    FramePacer pacer;
    pacer.Wait(100);
    const Clock::time_point first = pacer.GetDeadline();
    // More than a period late: the next frame is one period from now, not a rushed catch-up.
    std::this_thread::sleep_for(3 * period);
    const Clock::time_point late = Clock::now();
    pacer.Wait(100);
    EXPECT_GE(pacer.GetDeadline(), late + period);
    EXPECT_GT(pacer.GetDeadline(), first + 2 * period);

    pacer.Wait(0);
    EXPECT_EQ(pacer.GetDeadline(), Clock::time_point{});
    // A new limit starts from now as well.
    const Clock::time_point again = Clock::now();
    pacer.Wait(100);
    EXPECT_GE(pacer.GetDeadline(), again + period);
}
