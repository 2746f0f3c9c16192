// Bone: starting and stopping clips, adding sequences and copying bone trees.
#include "scene/AnimBone.h"
#include "scene/AnimSkeleton.h"
#include "scene/Bone.h"
#include "scene/Sequence.h"
#include "scene/Skeleton.h"
#include "scene/World.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    // Callers pass work that captures the twin by value, because it may run long after this call
    // returns. The branch without a world matters to AddSequence, whose twin must receive the clip
    // in either case. The methods that start or stop clips queue directly and do nothing without a
    // world.
    void Bone::QueueOnWorld(std::function<void()> call)
    {
        auto owner = skeleton.lock();
        auto world = owner ? owner->GetWorld() : nullptr;
        if (world)
            world->animationcommands.push_back(std::move(call));
        else
            call();
    }

    // The index counts into the root bone's clips, whichever bone is called. A bad index, a null
    // clip or a skeleton without a root or world is ignored silently.
    void Bone::Animate(int sequence, float speed, int blend, int mode, int frame, int layer)
    {
        auto owner = skeleton.lock();
        auto world = owner ? owner->GetWorld() : nullptr;
        if (!owner || !owner->root || !world)
            return;
        const auto& clips = owner->root->animations;
        if (sequence < 0 || size_t(sequence) >= clips.size() || !clips[size_t(sequence)])
            return;
        const Sequence& clip = *clips[size_t(sequence)];
        // The frame becomes an offset by its share of the clip: frame 15 of 30 in a clip of length
        // 2 gives 15 / 30 * 2 * 1000 = 1000.
        const int n = int(clip.keyframes.size());
        // A clip without keyframes starts at 0; a frame outside the clip is held at its ends.
        const float start = n > 0 ? float(std::clamp(frame, 0, n - 1)) / float(n) * clip.length * 1000.0f : 0.0f;
        const float effective = clip.speed * speed;
        // A null bone asks the animation skeleton to play the clip on the whole skeleton;
        // otherwise the clip is tied to this bone's twin.
        auto bone = owner->root.get() == this ? nullptr : animBone;
        // Read now rather than inside the command, so that the clip is timed from this call and
        // not from when the queue runs.
        const uint64_t time = world->GetTime();
        // Converting a non-finite or out-of-range float to int is undefined, hence the check and
        // the clamp just inside the int range.
        const int offset = std::isfinite(start) ? int(std::clamp(start, -2.0e9f, 2.0e9f)) : 0;
        world->animationcommands.push_back([twin = owner->animSkeleton, time, sequence, effective, blend, mode, offset,
                                            bone, layer] {
            twin->Animate(time, sequence, effective, blend, mode, offset, bone, layer);
        });
    }

    // True means that the name was found. The overload taking an index does the rest and ignores
    // the request when there is no world.
    bool Bone::Animate(const WString& clipName, float speed, int blend, int mode, int frame, int layer)
    {
        auto owner = skeleton.lock();
        if (!owner)
            return false;
        const int sequence = owner->FindAnimation(clipName);
        if (sequence < 0)
            return false;
        Animate(sequence, speed, blend, mode, frame, layer);
        return true;
    }

    void Bone::StopLayer(int layer)
    {
        auto owner = skeleton.lock();
        if (auto world = owner ? owner->GetWorld() : nullptr)
            world->animationcommands.push_back([twin = animBone, layer] { twin->StopLayer(layer); });
    }

    void Bone::ClearAnimations()
    {
        auto owner = skeleton.lock();
        if (auto world = owner ? owner->GetWorld() : nullptr)
            world->animationcommands.push_back([twin = animBone] { twin->ClearAnimations(); });
    }

    // The clip is usable here at once and reaches the twin through the queue. An Animate call made
    // afterwards is queued behind it.
    void Bone::AddSequence(std::shared_ptr<Sequence> sequence)
    {
        animations.push_back(sequence);
        QueueOnWorld([twin = animBone, sequence] { twin->AddSequence(sequence); });
    }

    std::shared_ptr<Bone> Bone::Copy(std::shared_ptr<Skeleton> target, std::shared_ptr<Bone> newParent)
    {
        auto copy = std::make_shared<Bone>(newParent, target);
        copy->name = name;
        copy->position = position;
        copy->matrix = matrix;
        copy->rotation = rotation;
        copy->quaternion = quaternion;
        copy->scale = scale;
        copy->inverseBindMatrix = inverseBindMatrix;
        copy->id = id;
        copy->animations = animations;
        Animation::AnimBone& twin = *copy->animBone;
        twin.position = position;
        twin.matrix = matrix;
        twin.scale = scale;
        twin.quaternion = quaternion;
        twin.inverseBindMatrix = inverseBindMatrix;
        twin.animations = animBone->animations;
        // The copy takes the same slot in both lists, so indices into the source skeleton fit the
        // target too. With id 5 and three entries, the list grows to six and slots 3 and 4 stay
        // null until their bones arrive.
        if (id >= 0 && id < Skeleton::MaxBones && target)
        {
            if (target->bones.size() <= size_t(id))
                target->bones.resize(size_t(id) + 1);
            target->bones[size_t(id)] = copy;
            auto& twins = target->animSkeleton->bones;
            if (twins.size() <= size_t(id))
                twins.resize(size_t(id) + 1);
            twins[size_t(id)] = copy->animBone;
        }
        // Kids are copied depth first with the new bone as their parent, which keeps their order.
        for (const auto& kid : kids)
            copy->kids.push_back(kid->Copy(target, copy));
        return copy;
    }
}
