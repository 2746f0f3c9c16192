#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Vornek::Animation
{
    class AnimBone;
    class AnimSkeleton;

    enum AnimationMode
    {
        ANIMATION_LOOP = 0,
        ANIMATION_ONCE = 1,
        ANIMATION_STOP = 2
    };

    // One started clip of a layer. Times are the low 32 bits of world milliseconds.
    struct AnimationTrack
    {
        int32_t start = 0;
        int32_t end = 0;
        int32_t sequence = 0;
        float length = 0.0f;
        float speed = 1.0f;
        int32_t mode = ANIMATION_LOOP;
        bool finished = false;
        int32_t frame = 0;
        float playPosition = 0.0f;
    };

    // The clips playing on a skeleton (skeleton level) or on one bone and its subtree (bone level), in numbered
    // layers of tracks in starting order. Filled and cleared on the main thread while no slice runs; updated on the
    // animation thread that owns the skeleton while the main thread waits, so it has no lock.
    class AnimationManager
    {
    public:
        // Tracks beyond this count on one layer push out its oldest track that is not a playing once track, so
        // scripts that start clips without the skeleton being animated cannot grow a layer without bound.
        static constexpr size_t MaxTracksPerLayer = 64;

        virtual ~AnimationManager() = default;

        // Starts a clip on the layer at world time `time` (ms): it blends in over `blend` ms from play position
        // `frame` ms. A looping start of the clip that already loops newest on the layer only changes its speed.
        virtual void AddTrack(const std::shared_ptr<AnimSkeleton>& skeleton, uint64_t time, int sequence, float speed,
                              int blend, int mode, int frame, int layer);
        // Advances and applies every track at world time `time` on animation thread `slot`, oldest first and layers
        // in ascending order, then drops the tracks that can no longer be seen. True when anything was posed.
        virtual bool Update(const std::shared_ptr<AnimSkeleton>& skeleton, uint64_t time, int slot);
        void Clear() { layers.clear(); }

        bool boneLevel = false;
        std::weak_ptr<AnimBone> owner;
        std::map<int, std::vector<AnimationTrack>> layers;

    private:
        // Poses the layer's tracks; returns the count of leading tracks that pruning may consider.
        int ApplyLayer(std::vector<AnimationTrack>& tracks, uint32_t time, int slot, int layer, const std::shared_ptr<AnimBone>& target);
    };

    // The walk over the bone-level managers below `bone`: a bone with a manager of its own updates it, records the
    // end time of every layer it emptied and drops it when no layer is left; the walk does not go below such a bone.
    bool UpdateBoneManagers(const std::shared_ptr<AnimSkeleton>& skeleton, const std::shared_ptr<AnimBone>& bone,
                            uint64_t time, int slot);
}
