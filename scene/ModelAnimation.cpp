/*
 * Connects a model to its skeleton and turns animation calls into commands for its world.
 * Sequences are looked up by index or name on the skeleton's root. Playing or stopping one changes
 * no pose at once: it appends a function to the world's animationcommands, in call order. Without
 * a skeleton or a living world, these calls queue nothing.
 */
#include "scene/Model.h"

#include "core/Print.h"
#include "render/RenderModel.h"
#include "render/RenderSkeleton.h"
#include "scene/AnimSkeleton.h"
#include "scene/Bone.h"
#include "scene/Sequence.h"
#include "scene/Skeleton.h"
#include "scene/World.h"

#include <algorithm>

namespace Vornek
{
    void Model::SetSkeleton(std::shared_ptr<Skeleton> value)
    {
        if (value == skeletonref)
            return;
        skeletonref = std::move(value);
        if (skeletonref)
            skeletonref->users.insert(std::static_pointer_cast<Entity>(Self()));
        // The render skeleton is fetched here and captured by value, so the posted function does
        // not read the model. Without a skeleton it hands the node a null one.
        auto twin = skeletonref ? skeletonref->renderSkeleton : nullptr;
        PostToRenderNode([twin](Render::RenderNode& node) { node.SetSkeleton(twin); });
    }

    int Model::CountAnimations()
    {
        return skeletonref && skeletonref->root ? int(skeletonref->root->animations.size()) : 0;
    }

    Sequence& Model::SequenceAt(int sequence)
    {
        // CountAnimations gives 0 without a skeleton or root, so the range test already fails and
        // the last test never dereferences either.
        if (sequence < 0 || sequence >= CountAnimations() || !skeletonref->root->animations[size_t(sequence)])
            RuntimeError(u"Index out of range.");
        return *skeletonref->root->animations[size_t(sequence)];
    }

    int Model::CountAnimationFrames(int sequence) { return int(SequenceAt(sequence).keyframes.size()); }
    WString Model::GetAnimationName(int sequence) { return SequenceAt(sequence).name; }
    float Model::GetAnimationSpeed(int sequence) { return SequenceAt(sequence).speed; }
    float Model::GetAnimationLength(int sequence) { return SequenceAt(sequence).length * 1000.0f; }

    int Model::FindAnimation(const WString& name)
    {
        const WString wanted = name.Lower();
        for (int n = 0; n < CountAnimations(); ++n)
        {
            const auto& sequence = skeletonref->root->animations[size_t(n)];
            // Both names are lowered, so case is ignored. The first match wins, and empty slots
            // are passed over without shifting the indices.
            if (sequence && sequence->name.Lower() == wanted)
                return n;
        }
        return -1;
    }

    void Model::Animate(int sequence, float speed, int blendtime, int mode, int frame, int layer)
    {
        auto owner = world.lock();
        if (!skeletonref || !owner || sequence < 0 || sequence >= CountAnimations())
            return;
        // A sequence without key frames starts at 0; a frame outside the sequence is held at its ends.
        const int frames = CountAnimationFrames(sequence);
        const float length = GetAnimationLength(sequence);
        // With length 2000 and 20 key frames, frame 5 starts at 500 and frame 30 is held at 2000.
        const float start = frames > 0 ? length * (float(std::clamp(frame, 0, frames)) / float(frames)) : 0.0f;
        const float effective = GetAnimationSpeed(sequence) * speed;
        // The time is taken now, so the start does not depend on when the queued command runs.
        const uint64_t time = owner->GetTime();
        owner->animationcommands.push_back([posed = skeletonref->animSkeleton, time, sequence, effective, blendtime, mode,
                                            offset = int(start), layer] {
            posed->Animate(time, sequence, effective, blendtime, mode, offset, nullptr, layer);
        });
    }

    bool Model::Animate(const WString& name, float speed, int blendtime, int mode, int frame, int layer)
    {
        const int sequence = FindAnimation(name);
        if (sequence < 0)
            return false;
        // True means that the name was found; without a living world the call below still queues
        // nothing.
        Animate(sequence, speed, blendtime, mode, frame, layer);
        return true;
    }

    void Model::StopAnimation(int layer)
    {
        auto owner = world.lock();
        if (owner && skeletonref)
            owner->animationcommands.push_back([posed = skeletonref->animSkeleton, layer] { posed->StopLayer(layer); });
    }

    void Model::StopAnimations()
    {
        auto owner = world.lock();
        if (owner && skeletonref)
            owner->animationcommands.push_back([posed = skeletonref->animSkeleton] { posed->ClearAnimations(); });
    }
}
