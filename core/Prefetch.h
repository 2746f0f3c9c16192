#pragma once

namespace Vornek
{
    // Asks for the cache line holding `address`. The empty volatile statement is what keeps the request: a function
    // that only prefetches looks free of effects to the optimiser, which then drops every call to it, and the
    // prefetches with them.
    inline void PrefetchLine(const void* address)
    {
        __builtin_prefetch(address);
        asm volatile("");
    }

    // The same for a line about to be written: the line is asked for in a state that allows the write.
    inline void PrefetchLineForWrite(const void* address)
    {
        __builtin_prefetch(address, 1);
        asm volatile("");
    }

    // Every line from `begin` up to `end` (not included).
    inline void PrefetchLines(const void* begin, const void* end)
    {
        const char* const last = static_cast<const char*>(end) - 1;
        for (auto line = static_cast<const char*>(begin); line < last; line += 64)
            PrefetchLine(line);
        PrefetchLine(last);
    }

    // The same for lines about to be written.
    inline void PrefetchLinesForWrite(const void* begin, const void* end)
    {
        const char* const last = static_cast<const char*>(end) - 1;
        for (auto line = static_cast<const char*>(begin); line < last; line += 64)
            PrefetchLineForWrite(line);
        PrefetchLineForWrite(last);
    }

    // Asks, for writing, for the counts of an object made together with them (std::make_shared puts them just
    // before the object): taking or dropping a share touches that line. A wrong guess costs only the request.
    inline void PrefetchSharedCounts(const void* object)
    {
        if (object)
            PrefetchLineForWrite(static_cast<const char*>(object) - sizeof(void*));
    }
}
