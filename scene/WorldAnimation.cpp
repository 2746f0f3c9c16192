#include "scene/World.h"

#include "assets/GameEngine.h"
#include "core/Thread.h"
#include "scene/AnimBone.h"
#include "scene/AnimSkeleton.h"
#include "scene/AnimationThreadManager.h"
#include "scene/AnimationThreadResult.h"
#include "scene/Bone.h"
#include "scene/Entity.h"
#include "scene/Skeleton.h"
#include "scene/SkinningRecord.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        // Threads for the measured time against the frame budget: one unless the budget is spent, clamped in
        // float so an infinite or huge ratio never reaches an integer conversion.
        int ThreadsFor(float smoothed, int measured, int frequency)
        {
            float wanted = 1.0f;
            const float budget = frequency > 0 ? 1000.0f / float(frequency) - 2.0f : 0.0f;
            if (measured > 0 && budget > 0.0f)
                wanted = std::ceil(smoothed / budget);
            const float most = float(std::min(MaxThreads() - 1, int(Core::GameEngine::AnimationThreadCount)));
            if (!(wanted <= most))
                wanted = most;
            return std::max(int(wanted), 1);
        }

        void CopyPoseBack(Skeleton& skeleton, const Animation::AnimSkeleton& posed)
        {
            for (const auto& bone : skeleton.bones)
            {
                if (!bone || !bone->animBone)
                    continue;
                bone->position = bone->animBone->position;
                bone->quaternion = bone->animBone->quaternion;
                bone->scale = bone->animBone->scale;
                bone->matrix = bone->animBone->matrix;
                bone->UpdateAttachments();
            }
            // A skeleton whose update posed nothing keeps the records it has.
            if (!posed.gpuData.empty())
                skeleton.gpuData = posed.gpuData;
            if (!skeleton.gpuData.empty() && skeleton.index >= 0)
                if (Core::GameEngine* engine = Core::GetGameEngine())
                    engine->WriteAnimationBuffer(skeleton.index, skeleton.gpuData.data(),
                                                 int(skeleton.gpuData.size() / SkinningRecord::Halves));
            for (const auto& user : skeleton.users)
                if (auto entity = user.lock())
                    entity->QueueShadowUpdate();
        }
    }

    void World::SetAnimatedSkeletons(std::vector<std::shared_ptr<Animation::AnimSkeleton>> list)
    {
        pendingskeletons = std::make_shared<std::vector<std::shared_ptr<Animation::AnimSkeleton>>>(std::move(list));
    }

    void World::SendAnimationData()
    {
        // A fan-out still running (a paused world renders without collecting) is collected first: its threads read
        // the list and the slices this fan-out rewrites.
        if (animationthreads > 0)
            CollectAnimationResults();
        auto commands = std::move(animationcommands);
        animationcommands.clear();
        for (const auto& command : commands)
            command();
        if (pendingskeletons)
        {
            skeletons = std::move(*pendingskeletons);
            pendingskeletons.reset();
        }
        animationthreads = 0;
        if (skeletons.empty())
            return;

        const int n = ThreadsFor(animationsmoothedtime, animationstats.time, frequency);
        while (animationmanagers.size() < size_t(n))
        {
            auto manager = std::make_shared<Animation::AnimationThreadManager>();
            manager->slot = int(animationmanagers.size());
            animationmanagers.push_back(manager);
        }
        const int s = int(skeletons.size());
        const int share = s / n;
        const uint64_t now = GetTime();
        animationthreads = n;
        for (int i = 0; i < n; ++i)
        {
            const auto& manager = animationmanagers[size_t(i)];
            manager->animatedSkeletons = &skeletons;
            manager->first = i * share;
            manager->count = i == n - 1 ? s - i * share : share;
            manager->AddCommand([manager, now] { manager->SetWorldTime(now); });
            manager->Flush();
        }
    }

    void World::CollectAnimationResults()
    {
        animationstats.Clear();
        if (recordstats)
            animationstats.threads = animationthreads;
        const int outstanding = animationthreads;
        // Counted as collected before waiting: a second collection never waits for batches that were not sent.
        animationthreads = 0;
        for (int i = 0; i < outstanding && size_t(i) < animationmanagers.size(); ++i)
        {
            auto result = std::dynamic_pointer_cast<Animation::AnimationThreadResult>(animationmanagers[size_t(i)]->WaitResult());
            if (!result)
                continue;
            animationstats += result->stats;
            for (const auto& entry : result->updatedSkeletons)
                if (auto skeleton = entry.lock(); skeleton && skeleton->animSkeleton)
                    CopyPoseBack(*skeleton, *skeleton->animSkeleton);
        }
        animationsmoothedtime = animationsmoothedtime != 0.0f
                                    ? 0.75f * animationsmoothedtime + 0.25f * float(animationstats.time)
                                    : float(animationstats.time);
        // Requests queued while the threads ran take effect now that none runs, so they never pile up in a world
        // that is updated but does not fan out.
        auto commands = std::move(animationcommands);
        animationcommands.clear();
        for (const auto& command : commands)
            command();
    }
}
