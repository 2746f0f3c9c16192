/*
 * Ties a shared object to a system timer whose callback counts ticks and emits events, and stops
 * that timer on destruction.
 */
#include "core/Timer.h"

#include "core/Events.h"
#include "platform/SystemTimer.h"

namespace Vornek
{
    Timer::Timer() = default;

    Timer::~Timer()
    {
        if (id > 0)
            Platform::StopSystemTimer(static_cast<uint64_t>(id));
    }

    int64_t Timer::GetTicks() const
    {
        return ticks;
    }

    int32_t Timer::GetInterval() const
    {
        return milliseconds;
    }

    int64_t Timer::GetId() const
    {
        return id;
    }

    void Timer::Tick()
    {
        ++ticks;
        EmitEvent(EVENT_TIMERTICK, SharedFromThis(), static_cast<int32_t>(ticks));
    }

    std::shared_ptr<Timer> CreateTimer(int32_t milliseconds)
    {
        auto timer = std::make_shared<Timer>();
        timer->milliseconds = milliseconds;
        // A shared pointer in the callback would keep the timer alive, and its destructor would
        // never stop the system timer.
        std::weak_ptr<Timer> weak = timer;
        const uint64_t handle = Platform::StartSystemTimer(milliseconds, [weak] {
            if (const auto alive = weak.lock())
                alive->Tick();
        });
        // The id stays -1 here, so the destructor stops nothing.
        if (handle == 0)
            return nullptr;
        timer->id = static_cast<int64_t>(handle);
        return timer;
    }
}
