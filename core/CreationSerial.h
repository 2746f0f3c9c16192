#pragma once

#include <atomic>
#include <cstdint>

namespace Vornek::Core
{
    // The next creation serial of objects of kind `Kind`: 1 for the first, then one more for each, on any thread.
    // Orders that must repeat run to run (lists, batches) key on these instead of addresses.
    template <class Kind>
    uint64_t NextCreationSerial()
    {
        static std::atomic<uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }
}
