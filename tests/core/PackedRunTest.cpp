// A packed run's storage comes back once its command has run: runs of a frame that differ in size (a small one,
// then a large one) find room among the spares, so that after a few frames no run moves its changes to grow.

#include "core/PackedRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Vornek;

namespace
{
    // Adds `count` changes numbered from `first`; false when the run moved its changes while they were added.
    bool AddStaying(Core::PackedRun<int>& run, int first, int count)
    {
        const int* start = nullptr;
        bool stayed = true;
        for (int n = 0; n < count; ++n)
        {
            const int* added = &run.Add(first + n);
            if (n == 0)
                start = added;
            else if (added != start + n)
                stayed = false;
        }
        return stayed;
    }
}

TEST(PackedRunTest, RunsOfAFrameThatDifferInSizeStopMovingOnceTheFramesFoundTheirSize)
{
    // Each frame: a run of matrices, one of boxes (two a node), one of a few; the commands run a frame later, as
    // the thread that takes them runs behind.
    const std::vector<int> sizes = {1000, 2000, 10};
    Core::PackedRun<int> run;
    std::vector<std::function<void()>> waiting;
    std::vector<int> applied;
    for (int frame = 0; frame < 8; ++frame)
    {
        std::vector<std::function<void()>> closed;
        for (size_t at = 0; at < sizes.size(); ++at)
        {
            const int first = frame * 10000 + int(at) * 3000;
            const bool stayed = AddStaying(run, first, sizes[at]);
            if (frame >= 3)
            {
                EXPECT_TRUE(stayed) << "frame " << frame << ", run " << at;
            }
            EXPECT_EQ(run.size(), size_t(sizes[at]));
            closed.push_back(run.Close([&applied](const std::vector<int>& changes) {
                applied.insert(applied.end(), changes.begin(), changes.end());
            }));
            EXPECT_TRUE(run.empty());
        }
        applied.clear();
        for (auto& command : waiting)
            command();
        if (frame > 0)
        {
            ASSERT_EQ(applied.size(), size_t(3010)) << "frame " << frame;
            for (size_t at = 0, n = 0; at < sizes.size(); ++at)
                for (int k = 0; k < sizes[at]; ++k, ++n)
                    ASSERT_EQ(applied[n], (frame - 1) * 10000 + int(at) * 3000 + k);
        }
        waiting = std::move(closed);
    }
}
