#pragma once

#include "core/Object.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Vornek::Core
{
    // The frame clock of a loop with a target frequency. Each update measures the time since the previous one as a
    // speed factor that is 1.0 at 60 updates per second and, when a frequency is given, sleeps away the rest of the
    // frame. Paused time does not count. Times are milliseconds of Millisecs.
    class Clock : public Object
    {
    public:
        // Where a clock reads the time and how it sleeps (the system's Millisecs and Sleep unless replaced).
        struct TimeSource
        {
            std::function<uint64_t()> now;
            std::function<void(int milliseconds)> sleep;
        };

        explicit Clock(int32_t frequency);
        Clock(int32_t frequency, TimeSource source);

        // Measures the frame and paces the loop to frequency (0 or less: no pacing). Nothing happens while paused.
        void Update(int32_t frequency);
        // The same with the stored frequency, also while paused.
        void Update();
        // The time of the last update in whole milliseconds.
        uint64_t GetTime() const;
        float GetSpeed() const;
        void Pause();
        void Resume();
        bool GetPaused() const;

    private:
        void Measure(int32_t frequency);

        TimeSource source;
        bool updated = false;
        double time = 0;
        int32_t frequency = 0;
        float speed = 1.0f;
        bool paused = false;
        uint64_t pauseStart = 0;
        uint64_t pausedTotal = 0;
    };

    std::shared_ptr<Clock> CreateClock(int32_t frequency);
}
