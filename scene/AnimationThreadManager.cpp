/*
 * Runs one slice of skeleton animation per batch and posts its result. SetWorldTime arms the
 * slice; Update then advances the managers, builds skinning records and reports which skeletons it
 * visited.
 */
#include "scene/AnimationThreadManager.h"

#include "core/Print.h"
#include "core/SystemServices.h"
#include "scene/AnimBone.h"
#include "scene/AnimSkeleton.h"
#include "scene/AnimationThreadResult.h"

#include <exception>

namespace Vornek::Animation
{
    AnimationThreadManager::AnimationThreadManager() { mode = WaitedResults; }

    void AnimationThreadManager::SetWorldTime(uint64_t time)
    {
        worldTime = time;
        sliceReady = true;
    }

    bool AnimationThreadManager::Update(bool wait)
    {
        if (!ThreadManager::Update(wait))
            return false;
        // Without a new time command nothing is posted, so an extra pass cannot produce a surplus
        // result.
        if (!sliceReady)
            return true;
        sliceReady = false;
        auto result = std::make_shared<AnimationThreadResult>();
        if (!animatedSkeletons || animatedSkeletons->empty())
        {
            // An empty slice still answers, because the main thread waits for one result per
            // slice.
            PostResult(std::move(result));
            return true;
        }
        sliceStartTime = Millisecs();
        // Must precede the managers' updates: AnimBone::Pose measures its fade-in from this
        // thread's value.
        AnimBone::SetSliceStartTime(sliceStartTime);
        // With first = 10, count = 10 and 15 skeletons, the loop covers 10 to 14.
        const int end = std::min(first + count, int(animatedSkeletons->size()));
        for (int i = std::max(first, 0); i < end; ++i)
        {
            const auto& twin = (*animatedSkeletons)[size_t(i)];
            if (!twin || !twin->manager)
                continue;
            // Listed before the work, so a skeleton whose update throws is still reported.
            result->updatedSkeletons.push_back(twin->skeleton);
            // The main thread waits for this result: a failure ends this skeleton's work, never the thread's.
            try
            {
                // When nothing was posed, the earlier records stay as they are.
                if (twin->manager->Update(twin, worldTime, slot))
                    twin->BuildGpuData(slot);
            }
            catch (const std::exception& error)
            {
                Print(std::string("Error: ") + error.what());
            }
        }
        result->stats.time = int(Millisecs() - sliceStartTime);
        PostResult(std::move(result));
        return true;
    }
}
