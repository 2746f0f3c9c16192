/*
 * Spaces out the turns of a loop by sleeping until a stored deadline that moves on by one period.
 */
#include "render/frame/FramePacer.h"

#include <thread>

namespace Vornek::Render
{
    void FramePacer::Wait(int frequency)
    {
        if (frequency <= 0)
        {
            deadline = {};
            pacedfrequency = 0;
            return;
        }
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / frequency));
        const Clock::time_point now = Clock::now();
        // At 50 frames per second, arriving 5 ms late still adds 20 ms to the old deadline.
        if (frequency != pacedfrequency || deadline == Clock::time_point{} || now > deadline + period)
            deadline = now + period;
        else
            deadline += period;
        pacedfrequency = frequency;
        std::this_thread::sleep_until(deadline);
    }
}
