#pragma once

namespace Vornek::Platform
{
    // Stops in the debugger when one traces the process; without one it does nothing (the trap signal would end
    // the process).
    void DebugBreak();
    // Whether a debugger (any tracer) is attached to the process.
    bool DebuggerAttached();
}
