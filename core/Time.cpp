/*
 * Measures process time on a steady clock and pauses the calling thread.
 */
#include "core/Time.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace Vornek
{
    uint64_t Millisecs()
    {
        using Clock = std::chrono::steady_clock;
        static const Clock::time_point start = Clock::now();
        const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
        // Rounds to the nearest millisecond: 1.6 elapsed gives 2, where a plain cast would give 1.
        return static_cast<uint64_t>(std::llround(elapsed.count()));
    }

    void Sleep(int milliseconds)
    {
        if (milliseconds <= 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}
