#include "platform/MainThread.h"

#include <sys/types.h>
#include <unistd.h>

namespace Vornek::Platform
{
    bool IsMainThread()
    {
        // On Linux the first thread's identifier is the process identifier.
        return gettid() == getpid();
    }
}
