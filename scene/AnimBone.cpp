/*
 * Blends clips into a tree of bones and turns the resulting local poses into skeleton-space
 * matrices. A manager calls Pose once per track, oldest first, and each call mixes over what the
 * earlier ones left in the bone. UpdateMatrix runs after the last Pose, from the root down. The
 * fade after a bone's own clip relies on the slice start time having been set on the same thread
 * beforehand.
 */
#include "scene/AnimBone.h"

#include "math/ScalarMath.h"
#include "scene/AnimationManager.h"
#include "scene/Sequence.h"

#include <algorithm>
#include <cmath>

namespace Vornek::Animation
{
    namespace
    {
        // How long the skeleton-level pose of a layer takes to fade back in on a bone whose own clips on it ended.
        constexpr uint64_t FadeInTime = 250;

        // One value per thread: setting it on another thread has no effect on the poses made here.
        thread_local uint64_t sliceStartTime = 0;
    }

    // The parent is held weakly because it owns this bone through its kids; adding the bone to
    // that list is left to the caller.
    AnimBone::AnimBone(const std::shared_ptr<AnimBone>& parentBone, const std::shared_ptr<AnimSkeleton>&)
        : parent(parentBone)
    {
    }

    uint64_t AnimBone::GetSliceStartTime() { return sliceStartTime; }
    void AnimBone::SetSliceStartTime(uint64_t time) { sliceStartTime = time; }

    void AnimBone::ClearAnimations() { manager.reset(); }

    // No end time is written to layerEndTimes, so this stop does not itself start a fade-in.
    void AnimBone::StopLayer(int layer)
    {
        if (!manager)
            return;
        manager->layers.erase(layer);
        if (manager->layers.empty())
            manager.reset();
    }

    // The index given here is the clip number that Pose hands down the whole subtree, so bones
    // need their clips in the same order.
    void AnimBone::AddSequence(std::shared_ptr<Sequence> sequence) { animations.push_back(std::move(sequence)); }

    void AnimBone::Sample(const Sequence& sequence, double at, float weight)
    {
        const int n = int(sequence.keyframes.size());
        // One keyframe, a clip of no length and a position that is not a number all pose the first keyframe:
        // none of them gives a usable index into the list.
        int i0 = 0, i1 = 0;
        float f = 1.0f;
        const double frames = double(n - 1);
        // Maps milliseconds to a fractional keyframe index: with 5 keyframes, a length of 2 s and
        // at = 750, g is 0.001 / 2 * 750 * 4 = 1.5, which mixes keyframes 1 and 2 half and half.
        const double g = n > 1 && sequence.length > 0.0f && std::isfinite(at)
                             ? Mod(0.001 / double(sequence.length) * at * frames, frames)
                             : std::nan("");
        if (std::isfinite(g))
        {
            i0 = std::clamp(int(Round(std::floor(g))), 0, n - 1);
            i1 = int(Round(std::ceil(g)));
            f = float(g - double(i0));
            if (i1 > n - 1 || i1 < 0)
                i1 = 0;
        }
        const KeyFrame& k0 = sequence.keyframes[size_t(i0)];
        const KeyFrame& k1 = sequence.keyframes[size_t(i1)];
        const Vec3 p = k0.position * (1.0f - f) + k1.position * f;
        const float s = k0.scale * (1.0f - f) + k1.scale * f;
        const Quat q = k0.rotation.Slerp(k1.rotation, f);
        // Full weight replaces the old pose outright. Below it the two are mixed: weight 0.25
        // takes a scale of 1 towards 2 as far as 1.25. A channel the clip lacks keeps its earlier
        // value.
        const bool full = weight >= 1.0f;
        if (sequence.channels & Sequence::CHANNEL_POSITION)
            this->position = full ? p : this->position * (1.0f - weight) + p * weight;
        if (sequence.channels & Sequence::CHANNEL_ROTATION)
            quaternion = full ? q : quaternion.Slerp(q, weight);
        if (sequence.channels & Sequence::CHANNEL_SCALE)
            scale = full ? s : (1.0f - weight) * scale + s * weight;
    }

    void AnimBone::Pose(const float* playPosition, float weight, int sequence, bool recursive, int slot, int layer,
                        bool own)
    {
        if (!own && manager && manager->layers.count(layer))
            return;
        const auto ended = layerEndTimes.find(layer);
        const uint64_t now = sliceStartTime;
        // Testing now against the end time first keeps the unsigned difference from wrapping. 100
        // ms after the end the factor is 0.4, and the kids receive the reduced weight as well.
        if (ended != layerEndTimes.end() && now >= ended->second && now - ended->second < FadeInTime)
            weight *= std::clamp(float(now - ended->second) * 0.004f, 0.0f, 1.0f);
        if (sequence >= 0 && size_t(sequence) < animations.size() && animations[size_t(sequence)] &&
            !animations[size_t(sequence)]->keyframes.empty() && weight > 0.0f)
            Sample(*animations[size_t(sequence)], double(*playPosition), weight);
        // The kids are visited even when this bone has no such clip, and without `own`, so a kid
        // that plays this layer itself is left out.
        if (recursive)
            for (const auto& kid : kids)
                if (kid)
                    kid->Pose(playPosition, weight, sequence, true, slot, layer);
    }

    void AnimBone::UpdateMatrix()
    {
        // The parent's matrix must already be current, so the bone finishes its own before the
        // kids read it.
        matrix.MakeTransform(position, quaternion, Vec3(scale));
        if (const auto above = parent.lock())
            matrix = above->matrix * matrix;
        for (const auto& kid : kids)
            if (kid)
                kid->UpdateMatrix();
    }
}
