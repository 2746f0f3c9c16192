#pragma once

#include <chrono>

namespace Vornek::Render
{
    // Paces a loop to a frame rate with absolute deadlines on the steady clock: each frame ends at the previous
    // deadline plus one period, so sleeping late once does not shift every later frame. A loop that falls more
    // than a period behind starts afresh from now instead of rushing to catch up.
    class FramePacer
    {
    public:
        using Clock = std::chrono::steady_clock;

        // Sleeps until the end of the current frame at `frequency` frames per second; 0 or less does not sleep
        // and forgets the deadline.
        void Wait(int frequency);
        // The deadline the last Wait slept until (the epoch when none).
        Clock::time_point GetDeadline() const { return deadline; }

    private:
        Clock::time_point deadline{};
        int pacedfrequency = 0;
    };
}
