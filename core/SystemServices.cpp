/*
 * Small process-level services: a monotonic timer, a blocking pause and console input, with UUID
 * and memory queries passed on to the platform layer.
 */
#include "core/SystemServices.h"

#include "core/Print.h"
#include "platform/ProcessMemory.h"
#include "platform/Uuid.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

namespace Vornek
{
    uint64_t Millisecs()
    {
        using Clock = std::chrono::steady_clock;
        // Set once, on the first call; later calls measure from it and round to the nearest
        // millisecond, so 2.5 ms elapsed gives 3.
        static const Clock::time_point start = Clock::now();
        const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
        return static_cast<uint64_t>(std::llround(elapsed.count()));
    }

    void Sleep(int milliseconds)
    {
        if (milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

    String Uuid()
    {
        return String(Platform::CreateUuidText());
    }

    uint64_t GetMemoryUsage()
    {
        return Platform::GetResidentMemory();
    }

    WString Input(const WString& prompt)
    {
        if (!prompt.empty())
            Print(prompt);
        std::string line;
        // At end of input line stays empty, so the caller gets an empty text.
        std::getline(std::cin, line);
        return WString(line);
    }
}
