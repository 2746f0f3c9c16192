/*
 * Hands out runs of consecutive integers, taking released runs first and raising `next` only when
 * none is long enough. Free runs are kept in two maps, by start and by length, which InsertFree
 * and EraseFree change together. `blocks` holds the lengths of live runs longer than one. The
 * public methods take the mutex, and the private helpers count on it being held.
 */
#include "core/IDSystem.h"

#include "core/IDHandle.h"
#include "core/Mutex.h"
#include "core/Print.h"

#include <limits>

namespace Vornek::Core
{
    // Invariants: free runs lie below next, overlap nothing live and never touch each other or next (touching
    // runs are merged, and a run that reaches next lowers next instead).

    IDSystem::IDSystem(int32_t limit) : mutex(CreateMutex()), limit(limit)
    {
    }

    IDSystem::~IDSystem() = default;

    int32_t IDSystem::Allocate(int32_t count)
    {
        Mutex::Scope guard(*mutex);
        Assert(count > 0);
        int32_t result = TakeFreeRun(count);
        if (result == -1)
        {
            const int32_t room = limit > 0 ? limit : std::numeric_limits<int32_t>::max();
            // Written as a subtraction because next + count could overflow; next never exceeds
            // room. With a limit of 10 and next at 8, a count of 3 is more than the 2 left and
            // gives -1.
            if (count > room - next)
                return -1;
            result = next;
            next += count;
        }
        Assert(blocks.find(result) == blocks.end());
        // Single identifiers are not recorded; RunLength takes a missing entry to mean 1.
        if (count != 1)
            blocks[result] = count;
        return result;
    }

    int32_t IDSystem::TakeFreeRun(int32_t count)
    {
        // First fit: the lowest start among the free runs long enough, found through the runs grouped by length
        // rather than by walking every fragment.
        int32_t start = -1;
        // Each group's set is sorted and never empty, so its first element is its lowest start.
        // With free runs 10 to 14 and 20 to 22, a count of 3 picks 10, and 13 to 14 goes back as a
        // free run.
        for (auto group = freeByLength.lower_bound(count); group != freeByLength.end(); ++group)
        {
            const int32_t lowest = *group->second.begin();
            if (start == -1 || lowest < start)
                start = lowest;
        }
        if (start == -1)
            return -1;
        const auto run = free.find(start);
        const int32_t length = run->second;
        EraseFree(run);
        if (length > count)
        {
            Assert(free.find(start + count) == free.end());
            InsertFree(start + count, length - count);
        }
        return start;
    }

    void IDSystem::InsertFree(int32_t start, int32_t length)
    {
        free[start] = length;
        freeByLength[length].insert(start);
    }

    // The length group is found through the iterator, so the entry in `free` has to go last. The
    // iterator is invalid afterwards, so callers read its values first.
    void IDSystem::EraseFree(std::map<int32_t, int32_t>::iterator run)
    {
        const auto group = freeByLength.find(run->second);
        group->second.erase(run->first);
        if (group->second.empty())
            freeByLength.erase(group);
        free.erase(run);
    }

    void IDSystem::Release(int32_t id)
    {
        if (id == -1)
            return;
        Mutex::Scope guard(*mutex);
        AssertReleasable(id);
        // Read the length before erasing the entry, or a longer run would look like a single
        // identifier.
        const int32_t length = RunLength(id);
        blocks.erase(id);
        ReturnRun(id, length);
    }

    // Below next, an identifier is either free or live, so one that passes these checks starts a
    // live run. With a live run of 4 at 10, releasing 10 passes and 12 fails.
    void IDSystem::AssertReleasable(int32_t id) const
    {
        Assert(id >= 0 && id < next);
        // Not inside a free run (released twice, or never handed out).
        auto freeAfter = free.upper_bound(id);
        if (freeAfter != free.begin())
        {
            const auto& [start, length] = *std::prev(freeAfter);
            Assert(id >= start + length);
        }
        // Not inside a longer live run (only its first identifier releases it).
        auto blockAfter = blocks.upper_bound(id);
        if (blockAfter != blocks.begin())
        {
            const auto& [start, length] = *std::prev(blockAfter);
            Assert(start == id || id >= start + length);
        }
    }

    int32_t IDSystem::RunLength(int32_t id) const
    {
        const auto block = blocks.find(id);
        if (block == blocks.end())
            return 1;
        Assert(block->second > 1);
        return block->second;
    }

    // Merges the run with the free runs touching it on either side, then stores it or lowers next.
    // With next at 10 and 5 to 6 free, returning 7 to 9 gives 5 to 9, which reaches next, so next
    // becomes 5.
    void IDSystem::ReturnRun(int32_t start, int32_t length)
    {
        const auto following = free.find(start + length);
        if (following != free.end())
        {
            length += following->second;
            EraseFree(following);
        }
        const auto after = free.lower_bound(start);
        if (after != free.begin())
        {
            const auto preceding = std::prev(after);
            if (preceding->first + preceding->second == start)
            {
                start = preceding->first;
                length += preceding->second;
                EraseFree(preceding);
            }
        }
        if (start + length == next)
            next = start;
        else
            InsertFree(start, length);
    }

    std::shared_ptr<IDHandle> IDSystem::AllocateHandle(int32_t count)
    {
        // The handle shares ownership of the pool, so the pool outlives its handles.
        auto self = std::static_pointer_cast<IDSystem>(SharedFromThis());
        Assert(self != nullptr);
        const int32_t id = Allocate(count);
        if (id == -1)
            return {};
        return std::make_shared<IDHandle>(std::move(self), id, count);
    }

    int32_t IDSystem::GetNext() const
    {
        Mutex::Scope guard(*mutex);
        return next;
    }

    std::map<int32_t, int32_t> IDSystem::GetFreeRuns() const
    {
        Mutex::Scope guard(*mutex);
        // Returns a copy made under the lock; other threads may change the pool right after.
        return free;
    }

    std::shared_ptr<IDSystem> CreateIDSystem()
    {
        return std::make_shared<IDSystem>();
    }
}
