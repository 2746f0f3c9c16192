#include "scene/AnimSkeleton.h"

#include "scene/AnimBone.h"
#include "scene/Sequence.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>

namespace Vornek::Animation
{
    void AnimSkeleton::Animate(uint64_t time, int sequence, float speed, int blendtime, int mode, int start,
                               std::shared_ptr<AnimBone>, int layer)
    {
        std::vector<Track>& tracks = layers[layer];
        if (mode == ANIMATION_LOOP && !tracks.empty() && tracks.back().mode == ANIMATION_LOOP &&
            tracks.back().sequence == sequence)
        {
            tracks.back().speed = speed;
            return;
        }
        Track track;
        track.start = time;
        track.blendend = time + uint64_t(std::max(blendtime, 0));
        track.sequence = sequence;
        track.speed = speed;
        track.mode = mode;
        track.offset = start;
        tracks.push_back(track);
        // A fully blended track hides the ones before it.
        if (blendtime <= 0)
            tracks.erase(tracks.begin(), tracks.end() - 1);
    }

    void AnimSkeleton::StopAnimation(int layer) { layers.erase(layer); }

    void AnimSkeleton::StopAnimations() { layers.clear(); }

    int AnimSkeleton::CountTracks(int layer) const
    {
        auto found = layers.find(layer);
        return found == layers.end() ? 0 : int(found->second.size());
    }

    namespace
    {
        // The bone's key frame pose at `ms` into the sequence (looping or held at the last frame).
        bool Sample(const Sequence& sequence, double ms, bool loop, KeyFrame& pose)
        {
            const size_t frames = sequence.keyframes.size();
            if (frames == 0)
                return false;
            if (frames == 1 || sequence.length <= 0.0f)
            {
                pose = sequence.keyframes.front();
                return true;
            }
            double position = ms / (double(sequence.length) * 1000.0) * double(frames - 1);
            if (loop)
                position = std::fmod(std::fmod(position, double(frames - 1)) + double(frames - 1), double(frames - 1));
            else
                position = std::clamp(position, 0.0, double(frames - 1));
            const size_t first = std::min(size_t(position), frames - 2);
            const float t = float(position - double(first));
            const KeyFrame& a = sequence.keyframes[first];
            const KeyFrame& b = sequence.keyframes[first + 1];
            pose.position = a.position + (b.position - a.position) * t;
            pose.scale = a.scale + (b.scale - a.scale) * t;
            pose.rotation = a.rotation.Slerp(b.rotation, t);
            return true;
        }

        uint16_t Half(float value) { return Imath::half(value).bits(); }
    }

    void AnimSkeleton::Update(uint64_t time)
    {
        for (const auto& bone : bones)
        {
            if (!bone)
                continue;
            KeyFrame pose{bone->restposition, bone->restscale, bone->restquaternion};
            for (const auto& [layer, tracks] : layers)
                for (const Track& track : tracks)
                {
                    if (track.sequence < 0 || size_t(track.sequence) >= bone->sequences.size() ||
                        !bone->sequences[size_t(track.sequence)] || time < track.start)
                        continue;
                    KeyFrame sampled;
                    const double ms = double(track.offset) + double(time - track.start) * double(track.speed);
                    if (!Sample(*bone->sequences[size_t(track.sequence)], ms, track.mode == ANIMATION_LOOP, sampled))
                        continue;
                    const float weight = track.blendend <= track.start || time >= track.blendend
                                             ? 1.0f
                                             : float(time - track.start) / float(track.blendend - track.start);
                    pose.position = pose.position + (sampled.position - pose.position) * weight;
                    pose.scale = pose.scale + (sampled.scale - pose.scale) * weight;
                    pose.rotation = pose.rotation.Slerp(sampled.rotation, weight);
                }
            bone->position = pose.position;
            bone->quaternion = pose.rotation;
            bone->scale = pose.scale;
        }

        bonedata.assign(bones.size() * 8, 0);
        for (size_t n = 0; n < bones.size(); ++n)
        {
            const auto& bone = bones[n];
            if (!bone)
                continue;
            Mat4 local;
            local.MakeTransform(bone->position, bone->quaternion, Vec3(bone->scale));
            const bool rooted = bone->parent >= 0 && size_t(bone->parent) < n && bones[size_t(bone->parent)];
            bone->matrix = rooted ? bones[size_t(bone->parent)]->matrix * local : local;
            const Mat4 skin = bone->matrix * bone->inversebind;
            const Quat rotation = skin.GetQuaternion();
            const Vec3 translation = skin.GetTranslation();
            const float values[8] = {rotation.x,    rotation.y,    rotation.z,    rotation.w,
                                     translation.x, translation.y, translation.z, skin.i.xyz().Length()};
            for (int v = 0; v < 8; ++v)
                bonedata[n * 8 + size_t(v)] = Half(values[v]);
        }
    }
}
