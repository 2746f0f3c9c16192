#pragma once

#include "core/Object.h"
#include "scene/AnimationManager.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek
{
    class Skeleton;
}

namespace Vornek::Animation
{
    class AnimBone;

    // The animation-thread twin of a skeleton: the root of the twin bone tree, the skeleton-level manager, the
    // twins by bone id and the skinning records, eight half floats per bone (translation x, y, z, uniform scale,
    // rotation x, y, z, w). Clips are started and stopped on the main thread while no slice runs; the skeleton is
    // posed by the one animation thread whose slice holds it.
    class AnimSkeleton : public Object
    {
    public:
        // At most this many records fill the skeleton's 4096-byte block of the animation buffer.
        static constexpr int MaxBones = 256;

        AnimSkeleton() = default;
        explicit AnimSkeleton(const std::shared_ptr<Skeleton>& skeleton);
        ~AnimSkeleton() override = default;

        virtual void ClearAnimations();
        // Removes the layer from the skeleton-level manager (no end time is recorded).
        virtual void StopLayer(int layer);
        // Starts clip `sequence` (or, with -1, stops every clip) on the skeleton, or on `bone`'s subtree when a bone
        // other than the root is given.
        virtual void Animate(uint64_t time, int sequence, float speed, int blend, int mode, int frame,
                             std::shared_ptr<AnimBone> bone, int layer);
        // Updates the matrices from the posed bones and writes one skinning record per entry of `bones`.
        virtual void BuildGpuData(int slot);

        std::weak_ptr<Skeleton> skeleton;
        std::shared_ptr<AnimBone> root;
        std::shared_ptr<AnimationManager> manager;
        std::vector<std::shared_ptr<AnimBone>> bones;
        std::vector<uint16_t> gpuData;
    };
}
