#include "scene/AnimationManager.h"

#include "scene/AnimBone.h"
#include "scene/AnimSkeleton.h"
#include "scene/Sequence.h"

#include <algorithm>
#include <cmath>

namespace Vornek::Animation
{
    namespace
    {
        // One sixtieth of a second: a looping track advances by this much per cycle, whatever time passed.
        constexpr float LoopStep = 16.666668f;

        // Differences of the low 32 bits taken unsigned, so they stay right across the wrap.
        int32_t Since(uint32_t now, int32_t then) { return int32_t(now - uint32_t(then)); }

        bool PlayingOnce(const AnimationTrack& track) { return track.mode == ANIMATION_ONCE && !track.finished; }

        // Keeps a layer within its cap by dropping its oldest track that is not a playing once track.
        void Trim(std::vector<AnimationTrack>& tracks)
        {
            if (tracks.size() <= AnimationManager::MaxTracksPerLayer)
                return;
            auto oldest = std::find_if(tracks.begin(), tracks.end(), [](const AnimationTrack& t) { return !PlayingOnce(t); });
            tracks.erase(oldest != tracks.end() ? oldest : tracks.begin());
        }
    }

    void AnimationManager::AddTrack(const std::shared_ptr<AnimSkeleton>& skeleton, uint64_t time, int sequence,
                                    float speed, int blend, int mode, int frame, int layer)
    {
        std::vector<AnimationTrack>& tracks = layers[layer];
        if (mode == ANIMATION_LOOP && !tracks.empty() && tracks.back().mode == ANIMATION_LOOP &&
            tracks.back().sequence == sequence)
        {
            tracks.back().speed = speed;
            return;
        }
        AnimationTrack track;
        track.start = int32_t(uint32_t(time));
        // A negative blend would never reach full weight, so older tracks would never go.
        track.end = int32_t(uint32_t(track.start) + uint32_t(std::max(blend, 0)));
        track.sequence = sequence;
        const auto& root = skeleton ? skeleton->root : nullptr;
        if (root && sequence >= 0 && size_t(sequence) < root->animations.size() && root->animations[size_t(sequence)])
            track.length = root->animations[size_t(sequence)]->length;
        track.speed = speed;
        track.mode = mode;
        track.frame = frame;
        track.playPosition = float(frame);
        tracks.push_back(track);
        Trim(tracks);
    }

    int AnimationManager::ApplyLayer(std::vector<AnimationTrack>& tracks, uint32_t time, int slot, int layer, const std::shared_ptr<AnimBone>& target)
    {
        int n = -1;
        for (int i = 0; i < int(tracks.size()); ++i)
        {
            AnimationTrack& track = tracks[size_t(i)];
            const int32_t blend = Since(uint32_t(track.end), track.start);
            float t = blend > 0 ? std::min(float(Since(time, track.start)) / float(blend), 1.0f) : 1.0f;
            const float clip = track.length * 1000.0f;
            float p = 0.0f;
            if (track.mode == ANIMATION_LOOP)
            {
                track.playPosition += track.speed * LoopStep;
                // Wrapped, so a long-running loop keeps the precision of its steps.
                if (clip > 0.0f && std::isfinite(track.playPosition))
                    track.playPosition = std::fmod(track.playPosition, clip);
                p = track.playPosition;
            }
            else if (track.mode == ANIMATION_ONCE)
            {
                // From the start position on: the clip plays from `frame` to its end.
                p = float(track.frame) + float(Since(time, track.start)) * track.speed;
                // A once track that cannot move forward ends at once instead of staying forever.
                if (!(p < clip) || track.speed <= 0.0f)
                {
                    p = clip;
                    n = std::max(n, i + 1);
                    if (!track.finished)
                    {
                        t = 1.0f;
                        track.finished = true;
                    }
                }
            }
            else
            {
                p = float(track.frame);
                if (t >= 1.0f)
                    n = std::max(n, i + 1);
                track.finished = true;
            }
            t = std::clamp(t, 0.0f, 1.0f);
            if (target)
                target->Pose(&p, t, track.sequence, true, slot, layer, boneLevel);
            if (t >= 1.0f)
                n = std::max(n, i);
        }
        return n;
    }

    bool AnimationManager::Update(const std::shared_ptr<AnimSkeleton>& skeleton, uint64_t time, int slot)
    {
        bool posed = false;
        const auto& root = skeleton ? skeleton->root : nullptr;
        if (!boneLevel && root)
            posed = UpdateBoneManagers(skeleton, root, time, slot);
        for (auto& [layer, tracks] : layers)
        {
            if (tracks.empty() || !root)
                continue;
            posed = true;
            // A bone-level manager poses its owner's subtree while the owner lives; a gone owner poses nothing.
            const std::shared_ptr<AnimBone> target = boneLevel ? owner.lock() : root;
            int n = ApplyLayer(tracks, uint32_t(time), slot, layer, target);
            for (int i = 0; i < n;)
            {
                const AnimationTrack& track = tracks[size_t(i)];
                if (track.mode == ANIMATION_LOOP || track.finished)
                {
                    tracks.erase(tracks.begin() + i);
                    --n;
                }
                else
                    ++i;
            }
        }
        return posed;
    }

    bool UpdateBoneManagers(const std::shared_ptr<AnimSkeleton>& skeleton, const std::shared_ptr<AnimBone>& bone,
                            uint64_t time, int slot)
    {
        if (!bone)
            return false;
        // Held here, so the manager outlives its own update even when the bone lets it go meanwhile.
        if (const std::shared_ptr<AnimationManager> manager = bone->manager)
        {
            const bool posed = manager->Update(skeleton, time, slot);
            for (auto layer = manager->layers.begin(); layer != manager->layers.end();)
            {
                if (layer->second.empty())
                {
                    bone->layerEndTimes[layer->first] = time;
                    layer = manager->layers.erase(layer);
                }
                else
                    ++layer;
            }
            if (manager->layers.empty())
                bone->manager.reset();
            return posed;
        }
        bool posed = false;
        for (const auto& kid : bone->kids)
            posed = UpdateBoneManagers(skeleton, kid, time, slot) || posed;
        return posed;
    }
}
