#pragma once

#include "core/ThreadManager.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek::Animation
{
    class AnimSkeleton;

    // One animation thread with a fixed slot: each batch sets the world time, then the thread advances and poses
    // its slice of the world's animated skeletons, builds their skinning records and posts one
    // AnimationThreadResult. The main thread sets the slice before it flushes the batch and reads the twins only
    // after it took the result.
    class AnimationThreadManager : public Core::ThreadManager
    {
    public:
        AnimationThreadManager();
        ~AnimationThreadManager() override = default;

        bool Update(bool wait) override;

        uint64_t worldTime = 0;
        uint64_t sliceStartTime = 0;
        int slot = 0;
        int first = 0;
        int count = 0;
        // The world's list; not owned, empty until the world first hands out a slice.
        const std::vector<std::shared_ptr<AnimSkeleton>>* animatedSkeletons = nullptr;

        // The first command of every batch: sets the world time of the slice that follows it.
        void SetWorldTime(uint64_t time);

    private:
        // Set by a batch's time command, so the thread animates and reports once per batch that carried a slice.
        bool sliceReady = false;
    };
}
