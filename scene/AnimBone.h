#pragma once

#include "core/Object.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Vornek
{
    class Sequence;
}

namespace Vornek::Animation
{
    class AnimationManager;
    class AnimSkeleton;

    // The animation-thread twin of a bone: its local pose, skeleton-space matrix, inverse bind matrix, sequences
    // and, while it plays clips of its own, a bone-level manager. Posed by the animation thread of the slice that
    // holds its skeleton; the main thread reads it only after that slice's result arrived.
    class AnimBone : public Object
    {
    public:
        AnimBone() = default;
        AnimBone(const std::shared_ptr<AnimBone>& parent, const std::shared_ptr<AnimSkeleton>& skeleton);
        ~AnimBone() override = default;

        // Drops the bone-level manager: the bone's own clips end at once.
        virtual void ClearAnimations();
        // Removes the layer from the bone-level manager, and the manager when no layer is left.
        virtual void StopLayer(int layer);
        virtual void AddSequence(std::shared_ptr<Sequence> sequence);
        // Blends clip `sequence` at play position *position (ms) with `weight` into this bone (and its subtree when
        // recursive) on animation thread `slot`. A bone that plays layer `layer` itself is skipped with its subtree,
        // unless the call comes from that bone's own manager (`own`).
        virtual void Pose(const float* position, float weight, int sequence, bool recursive, int slot, int layer,
                          bool own = false);
        // The skeleton-space matrix of this bone and its subtree from the local poses.
        virtual void UpdateMatrix();

        // The start time (Millisecs) of the slice the calling animation thread works on; the fade-in of a layer
        // after a bone's own animation ended is measured from it.
        static uint64_t GetSliceStartTime();
        static void SetSliceStartTime(uint64_t time);

        std::map<int, uint64_t> layerEndTimes;
        std::shared_ptr<AnimationManager> manager;
        std::weak_ptr<AnimBone> parent;
        std::vector<std::shared_ptr<Sequence>> animations;
        Mat4 matrix;
        Mat4 inverseBindMatrix;
        Vec3 position;
        Quat quaternion;
        float scale = 1.0f;
        std::vector<std::shared_ptr<AnimBone>> kids;

    private:
        void Sample(const Sequence& sequence, double at, float weight);
    };
}
