#include "scene/Bone.h"

#include "scene/AnimBone.h"
#include "scene/Model.h"

#include <algorithm>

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

    Mat4 Bone::GetAttachmentFrame(const Model& model) const
    {
        return (model.GetMatrix(true) * matrix).Normalize();
    }

    void Bone::UpdateAttachments()
    {
        // The list is walked over a copy: moving an entity may attach or detach others.
        for (const BoneAttachment& entry : std::vector(attachments))
        {
            auto model = entry.model.lock();
            auto entity = entry.entity.lock();
            if (model && entity)
                entity->SetMatrix(GetAttachmentFrame(*model) * entry.offset, true);
        }
        std::erase_if(attachments, [](const BoneAttachment& entry) { return entry.model.expired() || entry.entity.expired(); });
    }
}
