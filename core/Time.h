#pragma once

#include <cstdint>

namespace Vornek
{
    // Milliseconds since the first call in the process (which returns 0), from a monotonic clock.
    uint64_t Millisecs();
    // Blocks the calling thread for the given milliseconds; 0 or less returns at once.
    void Sleep(int milliseconds);
}
