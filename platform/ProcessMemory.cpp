/*
 * Reads the first two counts of /proc/self/statm, which are in pages, and multiplies the second by
 * the page size: 1000 resident pages of 4096 bytes give 4096000.
 */
#include "platform/ProcessMemory.h"

#include <cstdio>
#include <unistd.h>

namespace Vornek::Platform
{
    uint64_t GetResidentMemory()
    {
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm)
            return 0;
        unsigned long long totalPages = 0;
        unsigned long long residentPages = 0;
        const int read = std::fscanf(statm, "%llu %llu", &totalPages, &residentPages);
        std::fclose(statm);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (read != 2 || pageSize <= 0)
            return 0;
        return residentPages * static_cast<uint64_t>(pageSize);
    }
}
