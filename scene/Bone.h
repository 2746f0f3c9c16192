#pragma once

#include "core/Object.h"
#include "core/WString.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"

#include <memory>
#include <vector>

namespace Vornek::Animation
{
    class AnimBone;
}

namespace Vornek
{
    class Bone;
    class Entity;
    class Model;
    class Sequence;
    class Skeleton;

    // An entity following a bone: the model whose skeleton holds the bone, the entity, the bone, the entity's
    // transform relative to the bone and the bone's index in the skeleton.
    struct BoneAttachment
    {
        std::weak_ptr<Model> model;
        std::weak_ptr<Entity> entity;
        std::weak_ptr<Bone> bone;
        Mat4 offset;
        int index = 0;
    };

    // One bone of a skeleton on the main thread: its pose as the last collected animation left it, its sequences and
    // its animation-thread twin.
    class Bone : public Object
    {
    public:
        Bone(std::shared_ptr<Bone> parent, std::shared_ptr<Skeleton> skeleton);
        ~Bone() override = default;

        // The matrix from the pose, times the parent's matrix; with recursive, the kids' too.
        void UpdateMatrix(bool recursive);
        // Places every attached entity at offset within the bone's global frame (the model's matrix times the
        // bone's, without scale); entries whose model or entity is gone are dropped.
        void UpdateAttachments();
        // The global frame an attachment follows, for the model given.
        Mat4 GetAttachmentFrame(const Model& model) const;

        Vec3 position;
        Vec3 rotation;
        Quat quaternion;
        float scale = 1.0f;
        Mat4 matrix;
        Mat4 inversebind;
        int id = -1;
        WString name;
        std::weak_ptr<Bone> parent;
        std::vector<std::shared_ptr<Bone>> kids;
        std::vector<std::shared_ptr<Sequence>> sequences;
        std::weak_ptr<Skeleton> skeleton;
        std::shared_ptr<Animation::AnimBone> animbone;
        std::vector<BoneAttachment> attachments;
    };
}
