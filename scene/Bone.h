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
    class Sequence;
    class Skeleton;

    // One bone of a skeleton on the main thread: its pose as the last collected animation left it, its sequences and
    // its animation-thread twin.
    class Bone : public Object
    {
    public:
        Bone(std::shared_ptr<Bone> parent, std::shared_ptr<Skeleton> skeleton);
        ~Bone() override = default;

        // The matrix from the pose, times the parent's matrix; with recursive, the kids' too.
        void UpdateMatrix(bool recursive);
        // Entities attached to the bone follow it (attachments arrive with the entity's bone attachment).
        void UpdateAttachments() {}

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
    };
}
