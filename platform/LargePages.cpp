/*
 * Asks the kernel through madvise to use huge pages for blocks of at least 4 MiB; the result is
 * ignored because this is only a hint.
 */
#include "platform/LargePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace Vornek::Platform
{
    void PreferLargePages(const void* data, size_t bytes)
    {
        constexpr size_t Smallest = size_t(4) << 20;
        if (!data || bytes < Smallest)
            return;
        const long pagesize = sysconf(_SC_PAGESIZE);
        if (pagesize <= 0)
            return;
        // Only the whole pages inside the block: its neighbours keep their own advice.
        const uintptr_t page = uintptr_t(pagesize);
        // The masks need a power-of-two page size: with 4096-byte pages, address 4100 rounds up to
        // 8192.
        const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
#ifdef MADV_HUGEPAGE
        if (end > start)
            madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
    }
}
