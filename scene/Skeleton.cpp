#include "scene/Skeleton.h"

#include "assets/GameEngine.h"
#include "render/RenderSkeleton.h"
#include "scene/AnimBone.h"
#include "scene/AnimSkeleton.h"
#include "scene/Bone.h"

#include <map>

namespace Vornek
{
    Skeleton::Skeleton() : animskeleton(std::make_shared<Animation::AnimSkeleton>()) {}

    std::shared_ptr<Skeleton> CreateSkeleton(std::shared_ptr<World> world)
    {
        auto skeleton = std::make_shared<Skeleton>();
        skeleton->world = world;
        skeleton->animskeleton->owner = skeleton;
        if (Core::GameEngine* engine = Core::GetGameEngine())
        {
            skeleton->slot = engine->animationslots++;
            engine->skeletontable[skeleton->slot] = skeleton;
        }
        skeleton->renderskeleton = std::make_shared<Render::RenderSkeleton>(skeleton->slot);
        return skeleton;
    }

    std::shared_ptr<Bone> Skeleton::AddBone(std::shared_ptr<Bone> parent)
    {
        auto bone = std::make_shared<Bone>(parent, std::static_pointer_cast<Skeleton>(SharedFromThis()));
        bone->id = int(bones.size());
        bone->animbone->parent = parent ? parent->id : -1;
        bones.push_back(bone);
        animskeleton->bones.push_back(bone->animbone);
        if (parent)
            parent->kids.push_back(bone);
        else if (!root)
            root = bone;
        return bone;
    }

    void Skeleton::Update()
    {
        if (root)
            root->UpdateMatrix(true);
        MarkModified();
    }

    void Skeleton::MarkModified()
    {
        if (Core::GameEngine* engine = Core::GetGameEngine())
            engine->pendingskeletons.insert(std::static_pointer_cast<Skeleton>(SharedFromThis()));
    }

    std::shared_ptr<Skeleton> Skeleton::Copy(std::shared_ptr<World> destination)
    {
        auto copy = CreateSkeleton(destination);
        std::map<const Bone*, std::shared_ptr<Bone>> made;
        for (const auto& bone : bones)
        {
            if (!bone)
                continue;
            auto parent = bone->parent.lock();
            auto twin = copy->AddBone(parent ? made[parent.get()] : nullptr);
            twin->position = bone->position;
            twin->rotation = bone->rotation;
            twin->quaternion = bone->quaternion;
            twin->scale = bone->scale;
            twin->matrix = bone->matrix;
            twin->inversebind = bone->inversebind;
            twin->name = bone->name;
            twin->sequences = bone->sequences;
            const Animation::AnimBone& from = *bone->animbone;
            Animation::AnimBone& to = *twin->animbone;
            to.restposition = from.restposition;
            to.restquaternion = from.restquaternion;
            to.restscale = from.restscale;
            to.inversebind = from.inversebind;
            to.sequences = from.sequences;
            made[bone.get()] = twin;
        }
        return copy;
    }
}
