/*
 * Tests a pool that hands out runs of consecutive identifiers, taking the lowest free run that
 * fits, and gets a run back by its first identifier alone. Two values describe its state here: the
 * next identifier, one above the highest live one, and a map from the start of each free run below
 * that to its length. Fixed cases pin down splitting, merging, limits and misuse, and a long
 * random sequence then compares the pool with a simple model. The rest covers handles, which
 * return their run when destroyed, and threads sharing one pool.
 */
#include "core/IDHandle.h"
#include "core/IDSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Vornek::Core;

namespace
{
    using Runs = std::map<int32_t, int32_t>;

    // True only for a runtime_error with exactly the assertion text. A release that goes through
    // or fails with another message gives false, and an exception of another type passes on to the
    // test.
    bool RaisesAssert(IDSystem& pool, int32_t id)
    {
        try
        {
            pool.Release(id);
        }
        catch (const std::runtime_error& error)
        {
            return std::string(error.what()) == "Assert failed.";
        }
        return false;
    }
}

TEST(IDSystemAllocate, SinglesCountUpAndTheTopComesBack)
{
    IDSystem pool;
    EXPECT_EQ(pool.Allocate(1), 0);
    EXPECT_EQ(pool.Allocate(1), 1);
    EXPECT_EQ(pool.Allocate(1), 2);
    pool.Release(2);
    // The released identifier was the highest, so the next identifier moves down from 3 to 2 and
    // no free run is recorded.
    EXPECT_EQ(pool.GetNext(), 2);
    EXPECT_EQ(pool.Allocate(1), 2);
}

TEST(IDSystemAllocate, FirstFitSplitsAFreeRun)
{
    IDSystem pool;
    EXPECT_EQ(pool.Allocate(4), 0);
    EXPECT_EQ(pool.Allocate(1), 4);
    // Only the start is passed; the pool itself knows that this run is four long. Identifier 4 is
    // still live above it, so the space becomes a free run and the next identifier stays 5.
    pool.Release(0);
    EXPECT_EQ(pool.GetFreeRuns(), (Runs{{0, 4}}));
    EXPECT_EQ(pool.GetNext(), 5);
    // The front of the free run 0..3 is used up, which leaves 2..3. The request for three below
    // does not fit there and goes to the top, at 5.
    EXPECT_EQ(pool.Allocate(2), 0);
    EXPECT_EQ(pool.GetFreeRuns(), (Runs{{2, 2}}));
    EXPECT_EQ(pool.Allocate(3), 5);
}

TEST(IDSystemAllocate, CountBelowOneFailsAnAssertion)
{
    IDSystem pool;
    EXPECT_THROW(pool.Allocate(0), std::runtime_error);
    EXPECT_THROW(pool.Allocate(-3), std::runtime_error);
    EXPECT_EQ(pool.Allocate(1), 0) << "a failed check leaves the pool usable";
}

TEST(IDSystemAllocate, LimitedPoolReportsFullWithoutChanging)
{
    IDSystem pool(1024);
    for (int i = 0; i < 1020; ++i)
        pool.Allocate(1);
    // Of 1024 identifiers 1020 are taken and 4 are left, so a run of 5 must fail and leave the
    // state alone. The run of exactly 4 afterwards shows that the limit itself can be reached.
    EXPECT_EQ(pool.Allocate(5), -1);
    EXPECT_EQ(pool.GetNext(), 1020);
    EXPECT_EQ(pool.Allocate(4), 1020);
    EXPECT_EQ(pool.Allocate(1), -1);
}

TEST(IDSystemRelease, NeighbouringRunsMergeBothWays)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> releases; // of singles 0..4, next 5
        Runs free;
        int32_t next;
    };
    // In "top swallows a free run below it", releasing 1, 3 and 2 builds the free run 1..3 while 4
    // stays live. Releasing 4 then lowers the next identifier to 4, and as the free run ends right
    // there, it is absorbed and the next identifier drops to 1.
    const Case cases[] = {
        {"following run", {1, 0}, {{0, 2}}, 5},
        {"preceding run", {0, 1}, {{0, 2}}, 5},
        {"both sides", {0, 2, 1}, {{0, 3}}, 5},
        {"apart", {0, 2}, {{0, 1}, {2, 1}}, 5},
        {"merged run reaches the top", {2, 3, 4}, {}, 2},
        {"top swallows a free run below it", {1, 3, 2, 4}, {}, 1},
        {"everything", {4, 0, 2, 1, 3}, {}, 0},
    };
    for (const auto& c : cases)
    {
        IDSystem pool;
        for (int i = 0; i < 5; ++i)
            pool.Allocate(1);
        for (int32_t id : c.releases)
            pool.Release(id);
        EXPECT_EQ(pool.GetFreeRuns(), c.free) << c.name;
        EXPECT_EQ(pool.GetNext(), c.next) << c.name;
    }
}

TEST(IDSystemRelease, MergedSinglesServeALongerRun)
{
    IDSystem pool;
    pool.Allocate(1);
    pool.Allocate(1);
    pool.Allocate(1);
    pool.Release(0);
    pool.Release(1);
    EXPECT_EQ(pool.Allocate(2), 0);
    // Identifier 2 is live throughout, so the run of two was served from the merged space 0..1 and
    // not from the top.
    EXPECT_EQ(pool.GetNext(), 3);
}

TEST(IDSystemRelease, LimitedPoolIsNotFullWhileEnoughIdentifiersAreFreeTogether)
{
    IDSystem pool(8);
    for (int i = 0; i < 8; ++i)
        pool.Allocate(1);
    // The order is mixed on purpose: 5 and 3 are apart, 4 joins them to 3..5, and 6 extends that
    // to 3..6. Identifier 7 stays live, so the next identifier remains 8 and the four can only
    // come from the merged run.
    for (int32_t id : {5, 3, 4, 6})
        pool.Release(id);
    EXPECT_EQ(pool.Allocate(4), 3);
    EXPECT_EQ(pool.Allocate(1), -1);
}

TEST(IDSystemRelease, MisuseFailsAnAssertionAndChangesNothing)
{
    IDSystem pool;
    EXPECT_EQ(pool.Allocate(3), 0); // run 0..2
    EXPECT_EQ(pool.Allocate(1), 3);
    EXPECT_EQ(pool.Allocate(1), 4);
    EXPECT_EQ(pool.Allocate(1), 5);
    // Releasing 3 and then 4 gives one free run 3..4. The live 5 above it keeps the run from being
    // absorbed into the top.
    pool.Release(3);
    pool.Release(4);

    EXPECT_TRUE(RaisesAssert(pool, 3)) << "start of a free run: released twice";
    EXPECT_TRUE(RaisesAssert(pool, 4)) << "inside a merged free run: released twice";
    EXPECT_TRUE(RaisesAssert(pool, 1)) << "inside a live run";
    EXPECT_TRUE(RaisesAssert(pool, 2)) << "end of a live run";
    EXPECT_TRUE(RaisesAssert(pool, 6)) << "above the pool";
    EXPECT_TRUE(RaisesAssert(pool, -2)) << "negative";
    // Six refused releases later the state is exactly what it was before them.
    EXPECT_EQ(pool.GetFreeRuns(), (Runs{{3, 2}}));
    EXPECT_EQ(pool.GetNext(), 6);

    // -1 is what a full pool returns from Allocate, and releasing it is accepted without effect,
    // unlike -2 above.
    EXPECT_NO_THROW(pool.Release(-1));
    // The run 0..2 goes back and joins 3..4 to a free run of five. Releasing 5 then empties the
    // pool down to 0.
    pool.Release(0);
    EXPECT_EQ(pool.GetFreeRuns(), (Runs{{0, 5}}));
    pool.Release(5);
    EXPECT_EQ(pool.GetFreeRuns(), Runs{});
    EXPECT_EQ(pool.GetNext(), 0);
}

namespace
{
    // The pool as a plain array of flags: first fit is the lowest start of a free stretch below the top that is long
    // enough, and the top is one past the highest live identifier.
    class PoolModel
    {
    public:
        // Counts free identifiers in a row and starts over at each live one. With 0 free, 1 live,
        // 2 and 3 free and 4 live, a request for two is met at id 3, so the run starts at 3 - 2 +
        // 1 = 2. The count must be at least 1.
        int32_t Allocate(int32_t count)
        {
            const int32_t top = Next();
            int32_t stretch = 0;
            for (int32_t id = 0; id < top; ++id)
            {
                stretch = used[id] ? 0 : stretch + 1;
                if (stretch == count)
                    return Take(id - count + 1, count);
            }
            return Take(top, count);
        }

        // Unlike the pool, the model does not remember lengths and checks nothing, so the caller
        // has to pass the count the run was allocated with.
        void Release(int32_t id, int32_t count)
        {
            for (int32_t i = id; i < id + count; ++i)
                used[i] = false;
        }

        int32_t Next() const
        {
            // The array never shrinks, so after releases it can end in free entries; these belong
            // to the top and are skipped.
            int32_t top = static_cast<int32_t>(used.size());
            while (top > 0 && !used[top - 1])
                --top;
            return top;
        }

        Runs FreeRuns() const
        {
            Runs runs;
            const int32_t top = Next();
            for (int32_t id = 0; id < top; ++id)
            {
                if (used[id])
                    continue;
                int32_t end = id;
                // This loop needs no bound: the identifier just below the top is live, so it stops
                // there at the latest.
                while (!used[end])
                    ++end;
                runs[id] = end - id;
                // The run ends at a live identifier, which the loop's own increment then steps
                // over.
                id = end;
            }
            return runs;
        }

    private:
        int32_t Take(int32_t start, int32_t count)
        {
            if (used.size() < static_cast<size_t>(start + count))
                used.resize(static_cast<size_t>(start + count), false);
            for (int32_t i = start; i < start + count; ++i)
                used[i] = true;
            return start;
        }

        std::vector<bool> used;
    };
}

TEST(IDSystemAllocate, RandomUseMatchesFirstFitOverMergedRuns)
{
    IDSystem pool;
    PoolModel model;
    // The fixed seed makes each run go through the same sequence, so a failing step number can be
    // reproduced.
    std::mt19937 random(7);
    std::vector<std::pair<int32_t, int32_t>> live;
    for (int step = 0; step < 20000; ++step)
    {
        // Checking for an empty list first also keeps the remainder below from dividing by zero.
        if (live.empty() || random() % 2 == 0)
        {
            const int32_t count = 1 + static_cast<int32_t>(random() % 8);
            const int32_t id = pool.Allocate(count);
            // The test stops at the first difference, because from there on the pool and the model
            // would hold different runs and later steps would tell nothing.
            ASSERT_EQ(id, model.Allocate(count)) << "step " << step;
            live.emplace_back(id, count);
        }
        else
        {
            const size_t pick = random() % live.size();
            // The pair is copied out, since erasing shifts the later elements and a reference
            // would then show another run.
            const auto [id, count] = live[pick];
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(pick));
            pool.Release(id);
            model.Release(id, count);
        }
        ASSERT_EQ(pool.GetNext(), model.Next()) << "step " << step;
        // The next identifier is compared at each step, the full map only at every hundredth, as
        // building it walks the whole model.
        if (step % 100 == 0)
        {
            ASSERT_EQ(pool.GetFreeRuns(), model.FreeRuns()) << "step " << step;
        }
    }
}

TEST(IDSystemHandle, DestroyingAHandleReturnsItsWholeRun)
{
    auto pool = CreateIDSystem();
    auto handle = pool->AllocateHandle(3);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->GetID(), 0);
    EXPECT_EQ(handle->GetCount(), 3);
    auto other = pool->AllocateHandle(1);
    EXPECT_EQ(other->GetID(), 3);
    handle.reset();
    // The handle returns its three identifiers together, and they stay a free run because the
    // other handle still holds 3.
    EXPECT_EQ(pool->GetFreeRuns(), (Runs{{0, 3}}));
    other.reset();
    EXPECT_EQ(pool->GetNext(), 0);
}

TEST(IDSystemHandle, FullPoolGivesAnEmptyHandle)
{
    auto pool = std::make_shared<IDSystem>(2);
    auto a = pool->AllocateHandle(2);
    EXPECT_NE(a, nullptr);
    // A full pool gives a null pointer, not a handle holding -1, so callers have to test the
    // pointer.
    EXPECT_EQ(pool->AllocateHandle(1), nullptr);
}

TEST(IDSystemHandle, HandleKeepsItsPoolAlive)
{
    auto pool = CreateIDSystem();
    auto handle = pool->AllocateHandle(2);
    // The weak pointer observes the pool without keeping it alive, so after the reset only the
    // handle can be what holds it.
    std::weak_ptr<IDSystem> weak = pool;
    pool.reset();
    EXPECT_FALSE(weak.expired());
    handle.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(IDSystemConcurrency, ThreadsNeverShareALiveIdentifier)
{
    auto pool = CreateIDSystem();
    std::mutex ownersLock;
    std::map<int32_t, int> owners; // identifier -> thread
    // A plain bool is enough: the threads change it only while holding ownersLock, and it is read
    // after they have been joined.
    bool overlap = false;

    auto work = [&](int thread) {
        std::mt19937 random(static_cast<unsigned>(thread));
        std::vector<std::pair<int32_t, int32_t>> mine;
        for (int step = 0; step < 4000; ++step)
        {
            // About two steps in three allocate, so live runs pile up and the threads keep
            // splitting and merging around each other's runs.
            if (mine.empty() || random() % 3 != 0)
            {
                const int32_t count = 1 + static_cast<int32_t>(random() % 4);
                // The pool is called outside ownersLock. Holding the lock here would line the
                // threads up and hide a missing lock inside the pool.
                const int32_t id = pool->Allocate(count);
                std::lock_guard guard(ownersLock);
                // Inserting an identifier that is already in the map fails, which means that
                // another run still holds it. The flag stays set once that has happened.
                for (int32_t i = id; i < id + count; ++i)
                    overlap |= !owners.emplace(i, thread).second;
                mine.emplace_back(id, count);
            }
            else
            {
                const size_t pick = random() % mine.size();
                const auto [id, count] = mine[pick];
                mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(pick));
                {
                    // The entries must go before the release. Afterwards another thread may be
                    // given the same identifiers at once, and entries still in the map would look
                    // like an overlap.
                    std::lock_guard guard(ownersLock);
                    for (int32_t i = id; i < id + count; ++i)
                        owners.erase(i);
                }
                pool->Release(id);
            }
        }
        // Runs still held at the end go back as well, in the same order of steps; otherwise the
        // final check for an empty pool could not hold.
        for (const auto& [id, count] : mine)
        {
            {
                std::lock_guard guard(ownersLock);
                for (int32_t i = id; i < id + count; ++i)
                    owners.erase(i);
            }
            pool->Release(id);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(work, t);
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(overlap);
    EXPECT_EQ(pool->GetNext(), 0) << "every run came back and merged into nothing";
    EXPECT_TRUE(pool->GetFreeRuns().empty());
}
