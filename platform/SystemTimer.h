#pragma once

#include <cstdint>
#include <functional>

namespace Vornek::Platform
{
    // A repeating system timer whose ticks arrive through the main thread's message pump, like any other message.
    // Ticks do not pile up: while one is waiting to be handled, the timer adds no other.

    using TimerTick = std::function<void()>;

    // Starts a timer with a period in milliseconds (at least 1); onTick runs on the main thread for each tick.
    // Returns the timer's handle, 0 when the system cannot start it.
    uint64_t StartSystemTimer(int milliseconds, TimerTick onTick);

    // Stops the timer; a tick already waiting in the queue is dropped. Unknown handles are ignored.
    void StopSystemTimer(uint64_t handle);
}
