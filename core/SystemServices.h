#pragma once

#include "core/String.h"
#include "core/WString.h"

#include <cstdint>

namespace sol
{
    class state;
}

namespace Vornek
{
    // Milliseconds since the first call (which returns 0), from a monotonic clock.
    uint64_t Millisecs();

    // Blocks the calling thread; 0 or less returns at once.
    void Sleep(int milliseconds);

    // A new UUID, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower-case hexadecimal.
    String Uuid();

    // The process's resident memory in bytes; 0 when unknown.
    uint64_t GetMemoryUsage();

    // Prints the prompt (when not empty), then reads one line of UTF-8 from standard input, without its line break.
    WString Input(const WString& prompt = WString());
}

namespace Vornek::Core
{
    // Publishes "Millisecs", "CurrentTime", "Sleep", "Uuid", "GetMemoryUsage" and "Input".
    void BindSystemServices(sol::state* lua);
}
