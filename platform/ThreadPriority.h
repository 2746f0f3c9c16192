#pragma once

namespace Vornek::Platform
{
    // The system's identifier of the calling thread, as SetThreadPriority takes it.
    int CurrentThreadId();

    // Sets a running thread's scheduling priority: -1 below normal, 0 normal, 1 above normal.
    // False when the system refuses (raising a priority usually needs a privilege) or the level is unknown.
    bool SetThreadPriority(int threadId, int level);
}
