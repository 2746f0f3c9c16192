#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Vornek::Platform
{
    namespace
    {
        // Nice values for the engine's three levels; a lower nice value is a higher priority.
        constexpr int belowNormalNice = 5;
        constexpr int normalNice = 0;
        constexpr int aboveNormalNice = -5;
    }

    int CurrentThreadId()
    {
        return static_cast<int>(syscall(SYS_gettid));
    }

    bool SetThreadPriority(int threadId, int level)
    {
        int nice = normalNice;
        switch (level)
        {
        case -1: nice = belowNormalNice; break;
        case 0: nice = normalNice; break;
        case 1: nice = aboveNormalNice; break;
        default: return false;
        }
        // On Linux a thread's nice value is per thread when addressed by its thread id.
        return setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice) == 0;
    }
}
