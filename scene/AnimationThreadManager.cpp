#include "scene/AnimationThreadManager.h"

#include "scene/AnimSkeleton.h"
#include "scene/AnimationThreadResult.h"

#include <chrono>

namespace Vornek::Core
{
    AnimationThreadManager::AnimationThreadManager()
    {
        mode = WaitedResults;
    }

    bool AnimationThreadManager::Update(bool wait)
    {
        if (!ThreadManager::Update(wait))
            return false;
        if (!started)
            return true;
        started = false;
        const auto started = std::chrono::steady_clock::now();
        auto result = std::make_shared<Animation::AnimationThreadResult>();
        for (size_t n = first; skeletons && n < first + count && n < skeletons->size(); ++n)
        {
            const auto& skeleton = (*skeletons)[n];
            skeleton->Update(time);
            result->skeletons.push_back(skeleton);
        }
        result->elapsed = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                     started)
                                  .count());
        PostResult(result);
        return true;
    }
}
