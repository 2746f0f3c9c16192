// Entity: following bones and navigation agents.
#include "scene/Entity.h"

#include "physics/navigation/NavAgent.h"
#include "scene/Bone.h"
#include "scene/Model.h"
#include "scene/Skeleton.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        Mat4 LocalMatrixOf(const Entity& entity)
        {
            return Mat4(entity.position, entity.quaternion, entity.scale);
        }
    }

    bool Entity::Attach(std::shared_ptr<Model> model, std::shared_ptr<Bone> bone)
    {
        Detach();
        if (!model || !model->skeleton || !bone)
            return false;
        // Following a bone of this entity, or of a model below it, would move the entity with itself every frame.
        if (model.get() == this || model->IsDescendantOf(this))
            return false;
        const auto& bones = model->skeleton->bones;
        const auto found = std::find(bones.begin(), bones.end(), bone);
        if (found == bones.end())
            return false;
        attachedmodel = model;
        attachedbone = bone;
        boneindex = int(found - bones.begin());
        boneoffset = LocalMatrixOf(*this);
        bone->attachments.push_back({model, Self(), bone, boneoffset, boneindex});
        // At once where the first bone update will put it.
        SetMatrix(bone->GetAttachmentFrame(*model) * boneoffset, true);
        return true;
    }

    bool Entity::Attach(std::shared_ptr<Model> model, const WString& bonename)
    {
        Detach();
        if (!model || !model->skeleton)
            return false;
        for (const auto& bone : model->skeleton->bones)
            if (bone->name == bonename)
                return Attach(model, bone);
        return false;
    }

    bool Entity::Attach(std::shared_ptr<Model> model, const String& bonename)
    {
        return Attach(std::move(model), WString(bonename));
    }

    bool Entity::Attach(std::shared_ptr<NavAgent> agent)
    {
        Detach();
        if (!agent)
            return false;
        agent->entities.push_back(Self());
        agentoffset = LocalMatrixOf(*this);
        attachedagent = agent;
        return true;
    }

    void Entity::Detach()
    {
        if (auto agent = attachedagent.lock())
            std::erase_if(agent->entities, [this](const std::weak_ptr<Entity>& entry) {
                auto entity = entry.lock();
                return !entity || entity.get() == this;
            });
        if (auto bone = attachedbone.lock())
        {
            auto& list = bone->attachments;
            const auto mine = std::find_if(list.begin(), list.end(), [this](const BoneAttachment& entry) {
                auto entity = entry.entity.lock();
                return entity && entity.get() == this;
            });
            if (mine != list.end())
                list.erase(mine);
        }
    }

    std::shared_ptr<Entity> Entity::GetEnclosingModel()
    {
        for (auto entity = Self(); entity; entity = entity->GetParent())
        {
            if (entity->modelroot)
                return entity;
            if (!entity->islimb)
                return nullptr;
        }
        return nullptr;
    }
}
