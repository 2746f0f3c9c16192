#pragma once

#include "core/ThreadManager.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek::Animation
{
    class AnimSkeleton;
}

namespace Vornek::Core
{
    // An animation thread: each batch poses one contiguous slice of a world's animated skeletons at the batch's time
    // and posts one Animation::AnimationThreadResult. The slice is set by the main thread while the thread is idle.
    class AnimationThreadManager : public ThreadManager
    {
    public:
        AnimationThreadManager();
        ~AnimationThreadManager() override = default;

        // Runs the batch (which sets the time), then poses the slice and posts the result.
        bool Update(bool wait) override;

        // 0 to 63, in creation order.
        int number = 0;
        // The slice: the skeleton list, its first index and count, and the time (ms) to pose at.
        const std::vector<std::shared_ptr<Animation::AnimSkeleton>>* skeletons = nullptr;
        size_t first = 0;
        size_t count = 0;
        uint64_t time = 0;

        // The command of one fan-out: sets the time; the update after it poses the slice.
        void Start(uint64_t now)
        {
            time = now;
            started = true;
        }

    private:
        bool started = false;
    };
}
