/*
 * Measures and paces the frames of a loop. Both Update forms end in Measure, which compares the
 * current time with the stored time of the last update, derives the speed factor and sleeps when
 * the frame finished early. Pause and Resume only collect the paused milliseconds, which the next
 * measurement takes out.
 */
#include "core/Clock.h"

#include "core/SystemServices.h"

#include <algorithm>
#include <cmath>

namespace Vornek::Core
{
    namespace
    {
        // Speed 1.0 at 60 updates per second: 60 / 1000 per millisecond.
        constexpr double speedPerMillisecond = 0.06;
        constexpr double nominalUpdatesPerSecond = 60.0;

        Clock::TimeSource SystemTime()
        {
            return {[] { return Millisecs(); }, [](int milliseconds) { Sleep(milliseconds); }};
        }
    }

    Clock::Clock(int32_t frequency) : Clock(frequency, SystemTime())
    {
    }

    Clock::Clock(int32_t frequency, TimeSource source) : source(std::move(source)), frequency(frequency)
    {
    }

    void Clock::Update(int32_t newFrequency)
    {
        if (paused)
            return;
        Measure(newFrequency);
    }

    void Clock::Update()
    {
        Measure(frequency);
    }

    void Clock::Measure(int32_t newFrequency)
    {
        frequency = newFrequency;
        const double now = static_cast<double>(source.now());
        if (!updated)
        {
            // Nothing to measure yet: report the nominal speed (1.0 when no frequency paces the loop).
            updated = true;
            time = now;
            // The speed that a loop keeping its pace will have: 30 updates per second give 2.0.
            speed = frequency > 0 ? static_cast<float>(nominalUpdatesPerSecond / frequency) : 1.0f;
            return;
        }
        // Moving the last update forward by the paused time leaves only running time in elapsed:
        // 500 ms since the last update with 480 ms paused count as 20.
        time += static_cast<double>(pausedTotal);
        pausedTotal = 0;
        const double elapsed = now - time;
        speed = static_cast<float>(elapsed * speedPerMillisecond);
        if (frequency > 0)
        {
            // At frequency 60 a frame has 16.67 ms; after 10 ms the wait is 6.67, slept as 7, and
            // the speed is reported as 1.0.
            const double wait = std::max(0.0, 1000.0 / frequency - elapsed);
            if (wait > 0)
            {
                source.sleep(static_cast<int>(std::lround(wait)));
                // The planned end of the sleep, not the real one, so sleeping too long counts
                // towards the next frame.
                time = now + wait;
                speed = static_cast<float>(nominalUpdatesPerSecond / frequency);
            }
            else
            {
                // A late frame keeps its measured speed, 1.5 for 25 ms, and the delay is not made
                // up later.
                time = now;
            }
        }
        else
        {
            // Carry the fraction of a millisecond into the next measurement.
            time = now - (elapsed - std::trunc(elapsed));
        }
    }

    uint64_t Clock::GetTime() const
    {
        return static_cast<uint64_t>(time);
    }

    float Clock::GetSpeed() const
    {
        return speed;
    }

    void Clock::Pause()
    {
        // A second Pause must not move the start, or the time paused so far would be lost.
        if (paused)
            return;
        pauseStart = source.now();
        paused = true;
    }

    void Clock::Resume()
    {
        if (!paused)
            return;
        // Added up, since several pauses may fall between two updates.
        pausedTotal += source.now() - pauseStart;
        paused = false;
    }

    bool Clock::GetPaused() const
    {
        return paused;
    }

    std::shared_ptr<Clock> CreateClock(int32_t frequency)
    {
        return std::make_shared<Clock>(frequency);
    }
}
