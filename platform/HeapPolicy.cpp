/*
 * Sets two glibc heap thresholds for the process, unless GLIBC_TUNABLES already names either of
 * them.
 */
#include "platform/HeapPolicy.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace Vornek::Platform
{
    namespace
    {
        // A user who tunes the heap through the environment keeps those settings.
        bool EnvironmentSetsThresholds()
        {
            const char* tunables = std::getenv("GLIBC_TUNABLES");
            return tunables && (std::strstr(tunables, "malloc.trim_threshold") ||
                                std::strstr(tunables, "malloc.mmap_threshold"));
        }
    }

    bool KeepFreedHeapMemory()
    {
        if (EnvironmentSetsThresholds())
            return false;
        // mallopt returns 1 on success. If the first call fails, the second is not made. Both
        // sizes, 33554432 and 268435456, fit an int.
        return mallopt(M_MMAP_THRESHOLD, int(HeapBlockMostBytes)) == 1 &&
               mallopt(M_TRIM_THRESHOLD, int(HeapKeptMostBytes)) == 1;
    }
}
