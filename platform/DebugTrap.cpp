/*
 * Reads the tracer's process id from the kernel's status text and raises the trap only when there
 * is one.
 */
#include "platform/DebugTrap.h"

#include <csignal>
#include <fstream>
#include <string>

namespace Vornek::Platform
{
    bool DebuggerAttached()
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        // "TracerPid:" is 10 characters long; stoi skips the tab after it.
        while (std::getline(status, line))
            if (line.rfind("TracerPid:", 0) == 0)
                return std::stoi(line.substr(10)) != 0;
        return false;
    }

    void DebugBreak()
    {
        if (DebuggerAttached())
            std::raise(SIGTRAP);
    }
}
