#pragma once

#include "core/Object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace Vornek
{
    class Mutex;
}

namespace Vornek::Core
{
    class IDHandle;

    // A pool of dense non-negative identifiers, handed out singly or as runs of consecutive identifiers. Released
    // runs are reused first (first fit), merge with free neighbours, and the top of the pool shrinks when its
    // highest run comes back. Every operation holds the pool's mutex, so any thread may use it.
    class IDSystem : public Object
    {
    public:
        // limit: the largest value the high-water mark may reach; 0 or less means no limit.
        explicit IDSystem(int32_t limit = 0);
        IDSystem(const IDSystem&) = delete;
        IDSystem& operator=(const IDSystem&) = delete;
        ~IDSystem() override;

        // The first identifier of a new run of count identifiers, or -1 when a limited pool is full.
        int32_t Allocate(int32_t count);
        // Returns the run that starts at id; -1 is ignored. Releasing an identifier that is not the start of a live
        // run (free already, above the pool, or inside a longer run) fails an assertion.
        void Release(int32_t id);
        // Allocate with a handle that returns the run when destroyed; empty when the pool is full.
        // The pool must be held by a shared pointer.
        std::shared_ptr<IDHandle> AllocateHandle(int32_t count);

        // The high-water mark: every live identifier is below it.
        int32_t GetNext() const;
        // The free runs below the high-water mark, by first identifier.
        std::map<int32_t, int32_t> GetFreeRuns() const;

    private:
        int32_t TakeFreeRun(int32_t count);
        int32_t RunLength(int32_t id) const;
        void AssertReleasable(int32_t id) const;
        void ReturnRun(int32_t start, int32_t length);
        void InsertFree(int32_t start, int32_t length);
        void EraseFree(std::map<int32_t, int32_t>::iterator run);

        std::shared_ptr<Mutex> mutex;
        int32_t next = 0;
        int32_t limit = 0;
        std::map<int32_t, int32_t> free;
        std::map<int32_t, int32_t> blocks;
        // The starts of the free runs, by length.
        std::map<int32_t, std::set<int32_t>> freeByLength;
    };

    std::shared_ptr<IDSystem> CreateIDSystem();
}
