#pragma once

#include "core/Object.h"

#include <cstdint>
#include <memory>

namespace sol
{
    class state;
}

namespace Vornek
{
    // Emits EVENT_TIMERTICK (source: the timer, data: the tick count) at a fixed interval on the main thread, as
    // long as an owner holds it. Ticks arrive while the main thread pumps messages (WaitEvent, PeekEvent) and do
    // not pile up while it does not.
    class Timer : public Object
    {
    public:
        // A timer that never runs.
        Timer();
        Timer(const Timer&) = delete;
        Timer& operator=(const Timer&) = delete;
        ~Timer() override;

        int64_t GetTicks() const;
        // The period in milliseconds given to CreateTimer.
        int32_t GetInterval() const;
        // -1 for a timer that never started, the system timer's identifier while it runs.
        int64_t GetId() const;

        // Publishes "TimerClass" and "CreateTimer".
        static void BindClass(sol::state* lua);

    private:
        friend std::shared_ptr<Timer> CreateTimer(int32_t milliseconds);
        void Tick();

        int64_t ticks = 0;
        int32_t milliseconds = 0;
        int64_t id = -1;
    };

    // A running timer; empty when the system cannot start one.
    std::shared_ptr<Timer> CreateTimer(int32_t milliseconds);
}
