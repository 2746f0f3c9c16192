#pragma once

namespace Vornek::Platform
{
    // True on the process's first thread, the one that runs main(): it owns the event tables, the message pump
    // and the Lua state.
    bool IsMainThread();
}
