/*
 * Routes clip starts to a skeleton-level or bone-level manager and turns the posed bones into
 * skinning records. Animate only queues tracks; the animation thread later updates the manager and
 * calls BuildGpuData when something was posed.
 */
#include "scene/AnimSkeleton.h"

#include "scene/AnimBone.h"
#include "scene/SkinningRecord.h"

#include <algorithm>

namespace Vornek::Animation
{
    AnimSkeleton::AnimSkeleton(const std::shared_ptr<Skeleton>& owner) : skeleton(owner) {}

    void AnimSkeleton::ClearAnimations()
    {
        if (manager)
            manager->Clear();
    }

    void AnimSkeleton::StopLayer(int layer)
    {
        if (manager)
            manager->layers.erase(layer);
    }

    void AnimSkeleton::Animate(uint64_t time, int sequence, float speed, int blend, int mode, int frame,
                               std::shared_ptr<AnimBone> bone, int layer)
    {
        // AddTrack reads the clip length from this skeleton's root. The skeleton must already be
        // owned by a shared pointer here.
        const auto self = std::static_pointer_cast<AnimSkeleton>(SharedFromThis());
        if (bone && bone != root)
        {
            if (!bone->manager)
            {
                bone->manager = std::make_shared<AnimationManager>();
                bone->manager->boneLevel = true;
                // The bone owns the manager, so the link back is weak; a strong one would keep
                // both alive forever.
                bone->manager->owner = bone;
            }
            // Stopping ignores `layer`: the bone's clips on all layers go with the manager.
            if (sequence == -1)
                bone->manager.reset();
            else
                bone->manager->AddTrack(self, time, sequence, speed, blend, mode, frame, layer);
            return;
        }
        if (!manager)
            manager = std::make_shared<AnimationManager>();
        if (sequence == -1)
            manager->Clear();
        else
            manager->AddTrack(self, time, sequence, speed, blend, mode, frame, layer);
    }

    void AnimSkeleton::BuildGpuData(int)
    {
        // The skin matrices below read the bones' matrices, which are stale until this walk has
        // run.
        if (root)
            root->UpdateMatrix();
        // Records beyond one block would overwrite the next skeleton's block.
        const size_t count = std::min(bones.size(), size_t(MaxBones));
        gpuData.assign(count * 8, 0);
        for (size_t i = 0; i < count; ++i)
        {
            // An empty entry still takes its record, so the later bones keep their index.
            if (!bones[i])
            {
                SkinningRecord::WriteIdentity(gpuData, i);
                continue;
            }
            // Undoes the bind pose, then applies the current one; a bone still in its bind pose
            // yields the identity.
            const Mat4 skin = bones[i]->matrix * bones[i]->inverseBindMatrix;
            SkinningRecord::Write(gpuData, i, skin, SkinningRecord::AverageScale(skin));
        }
    }
}
