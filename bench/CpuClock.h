#pragma once

// Processor-time clocks for the benchmarks that time their own parts.

#include <time.h>

namespace Vornek::Bench
{
    // Seconds of processor time, from a clock of the process or of one of its threads.
    inline double ClockSeconds(clockid_t clock)
    {
        timespec now{};
        clock_gettime(clock, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }
}
