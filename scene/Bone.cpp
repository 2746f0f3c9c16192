#include "scene/Bone.h"

#include "scene/AnimBone.h"

namespace Vornek
{
    Bone::Bone(std::shared_ptr<Bone> owner, std::shared_ptr<Skeleton> skeletonref)
        : parent(owner), skeleton(skeletonref), animbone(std::make_shared<Animation::AnimBone>())
    {
    }

    void Bone::UpdateMatrix(bool recursive)
    {
        Mat4 local;
        local.MakeTransform(position, quaternion, Vec3(scale));
        auto owner = parent.lock();
        matrix = owner ? owner->matrix * local : local;
        if (recursive)
            for (const auto& kid : kids)
                kid->UpdateMatrix(true);
    }
}
