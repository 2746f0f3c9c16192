#pragma once

#include "core/Object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Vornek
{
    class Skeleton;
}

namespace Vornek::Animation
{
    class AnimBone;

    enum AnimationMode
    {
        ANIMATION_LOOP = 0,
        ANIMATION_ONCE = 1,
        ANIMATION_STOP = 2
    };

    // The animation-thread side of a skeleton: bones in id order (parents before children), animation layers of
    // tracks, and the packed pose that the GPU reads: per bone one 16-byte record of eight half floats (rotation
    // x, y, z, w, position x, y, z, uniform scale). Changed only by the main thread while no animation thread runs
    // (requests are queued on the world), and posed by one animation thread at a time.
    class AnimSkeleton : public Object
    {
    public:
        // Adds a track to the layer: the sequence blends in from `time` over `blendtime` ms, starting `start` ms in.
        // A looping request for the sequence already looping last on the layer only changes its speed.
        void Animate(uint64_t time, int sequence, float speed, int blendtime, int mode, int start,
                     std::shared_ptr<AnimBone> bone, int layer);
        void StopAnimation(int layer);
        void StopAnimations();
        // Poses every bone at the time (ms) and packs the pose.
        void Update(uint64_t time);

        int CountLayers() const { return int(layers.size()); }
        int CountTracks(int layer) const;

        std::vector<std::shared_ptr<AnimBone>> bones;
        // Eight half floats per bone.
        std::vector<uint16_t> bonedata;
        // The main-thread skeleton (read only by the main thread).
        std::weak_ptr<Skeleton> owner;

    private:
        struct Track
        {
            uint64_t start = 0;
            uint64_t blendend = 0;
            int sequence = 0;
            float speed = 1.0f;
            int mode = ANIMATION_LOOP;
            int offset = 0;
        };
        std::map<int, std::vector<Track>> layers;
    };
}
