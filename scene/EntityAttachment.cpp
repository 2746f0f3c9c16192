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
        // The stored local transform, which both attaching paths keep as the offset. For a bone it
        // is multiplied onto the bone's frame, so a position of (0, 1, 0) ends up one unit along
        // the frame's y axis.
        Mat4 LocalMatrixOf(const Entity& entity)
        {
            return Mat4(entity.position, entity.quaternion, entity.scale);
        }
    }

    // Requires the bone to be in the model's own skeleton, compared by pointer. The old attachment
    // goes first, so a call that returns false still leaves the entity detached.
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
        // The offset must be taken before SetMatrix below, which changes the local transform it is
        // read from.
        EntityAttachments& record = Attachments();
        record.model = model;
        record.bone = bone;
        record.boneindex = int(found - bones.begin());
        record.boneoffset = LocalMatrixOf(*this);
        bone->attachments.push_back({model, Self(), bone, record.boneoffset, record.boneindex});
        // At once where the first bone update will put it.
        SetMatrix(bone->GetAttachmentFrame(*model) * record.boneoffset, true);
        return true;
    }

    bool Entity::Attach(std::shared_ptr<Model> model, const WString& bonename)
    {
        // Detaching here as well makes an unknown name end like any other failed attach: following
        // nothing.
        Detach();
        if (!model || !model->skeleton)
            return false;
        // The first bone with the name wins if several share it.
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
        // The agent keeps only a weak reference, so following does not keep the entity alive.
        agent->entities.push_back(Self());
        EntityAttachments& record = Attachments();
        record.agentoffset = LocalMatrixOf(*this);
        record.agent = agent;
        return true;
    }

    std::shared_ptr<NavAgent> Entity::GetAttachedAgent() const
    {
        return attachments ? attachments->agent.lock() : nullptr;
    }

    const Mat4& Entity::GetAgentOffset() const
    {
        // Static, so that the returned reference stays valid for entities that have no record.
        static const Mat4 identity;
        return attachments ? attachments->agentoffset : identity;
    }

    EntityAttachments& Entity::Attachments()
    {
        if (!attachments)
            attachments = std::make_unique<EntityAttachments>();
        return *attachments;
    }

    void Entity::Detach()
    {
        if (!attachments)
            return;
        // Also sweeps out entries whose entity no longer exists.
        if (auto agent = attachments->agent.lock())
            std::erase_if(agent->entities, [this](const std::weak_ptr<Entity>& entry) {
                auto entity = entry.lock();
                return !entity || entity.get() == this;
            });
        if (auto bone = attachments->bone.lock())
        {
            auto& list = bone->attachments;
            // One match is enough, because Attach detaches before it adds an entry.
            const auto mine = std::find_if(list.begin(), list.end(), [this](const BoneAttachment& entry) {
                auto entity = entry.entity.lock();
                return entity && entity.get() == this;
            });
            if (mine != list.end())
                list.erase(mine);
        }
    }

    // Climbs from this entity through limbs to the nearest model root. The root test comes first,
    // so a root returns itself whether or not it is a limb; any other entity that is no limb ends
    // the search with null.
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
