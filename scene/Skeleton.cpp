/*
 * Keeps a skeleton's bones, its slot in the engine's animation buffer and the skinning records
 * written there. CreateSkeleton makes the animation twin, then Initialize takes the slot and
 * passes it to the render twin. InsertBone files each bone and its twin under the same id, and
 * UpdateGpuData turns the bone matrices into records at those positions. The destructor returns
 * the slot, which a later skeleton may then take.
 */
#include "scene/Skeleton.h"

#include "assets/GameEngine.h"
#include "core/Print.h"
#include "render/RenderCommands.h"
#include "render/RenderSkeleton.h"
#include "scene/AnimBone.h"
#include "scene/AnimSkeleton.h"
#include "scene/Bone.h"
#include "scene/Sequence.h"
#include "scene/SkinningRecord.h"
#include "scene/World.h"

#include <algorithm>
#include <string>

namespace Vornek
{
    Skeleton::Skeleton() = default;

    Skeleton::~Skeleton() { ReleaseIndex(); }

    std::shared_ptr<Skeleton> CreateSkeleton(std::shared_ptr<World> world)
    {
        auto skeleton = std::make_shared<Skeleton>();
        skeleton->animSkeleton = std::make_shared<Animation::AnimSkeleton>(skeleton);
        skeleton->animSkeleton->manager = std::make_shared<Animation::AnimationManager>();
        skeleton->world = world;
        // Initialize calls SharedFromThis, which needs an owning shared pointer, so it runs here
        // and not in the constructor.
        skeleton->Initialize();
        return skeleton;
    }

    void Skeleton::Initialize()
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        // The index test keeps a second call from taking another slot and losing the first.
        if (engine && index < 0)
        {
            // Returned slots go out before the counter grows: with the counter at 3 and slot 1
            // free, the next two skeletons get 1 and 3.
            if (!engine->freeanimationslots.empty())
            {
                index = engine->freeanimationslots.front();
                engine->freeanimationslots.pop_front();
            }
            else
                index = engine->animationslots++;
            engine->skeletontable[index] = std::static_pointer_cast<Skeleton>(SharedFromThis());
        }
        renderSkeleton = std::make_shared<Render::RenderSkeleton>();
        // The command holds the twin and the slot by value, so it can still run after the skeleton
        // is gone. Without an engine the slot is -1.
        Render::AddRenderCommand([twin = renderSkeleton, slot = index] { twin->SetIndex(slot); });
    }

    void Skeleton::ReleaseIndex()
    {
        Core::GameEngine* engine = index >= 0 ? Core::GetGameEngine() : nullptr;
        if (engine)
        {
            const auto entry = engine->skeletontable.find(index);
            // When the destructor runs, the last owner is gone and the skeleton's own entry has
            // expired. An entry that is still alive belongs to another skeleton and must stay.
            if (entry != engine->skeletontable.end() && entry->second.expired())
                engine->skeletontable.erase(entry);
            engine->freeanimationslots.push_back(index);
        }
        index = -1;
    }

    std::shared_ptr<World> Skeleton::GetWorld() { return world.lock(); }

    void Skeleton::MarkModified()
    {
        if (Core::GameEngine* engine = Core::GetGameEngine())
            engine->pendingskeletons.insert(std::static_pointer_cast<Skeleton>(SharedFromThis()));
    }

    bool Skeleton::InsertBone(const std::shared_ptr<Bone>& bone)
    {
        if (!bone)
            return false;
        // A bone beyond the block's 256 records would write into the next skeleton's block.
        if (bone->id < 0 || bone->id >= MaxBones)
        {
            Print("Error: Bone id " + std::to_string(bone->id) + " is outside the skeleton's 256 bones.");
            return false;
        }
        const size_t id = size_t(bone->id);
        // Ids may come in any order. Inserting id 5 into an empty list makes six places, the first
        // five empty, so code that walks the list has to test each entry.
        if (bones.size() <= id)
            bones.resize(id + 1);
        bones[id] = bone;
        auto& twins = animSkeleton->bones;
        if (twins.size() <= id)
            twins.resize(id + 1);
        twins[id] = bone->animBone;
        if (auto parent = bone->parent.lock())
        {
            // The search keeps a bone that is inserted twice from being listed twice among the
            // kids.
            if (std::find(parent->kids.begin(), parent->kids.end(), bone) == parent->kids.end())
                parent->kids.push_back(bone);
        }
        else if (!root)
        {
            // The first bone without a parent becomes the root; later ones are listed in bones but
            // don't replace it.
            root = bone;
            animSkeleton->root = bone->animBone;
        }
        return true;
    }

    std::shared_ptr<Bone> Skeleton::AddBone(std::shared_ptr<Bone> parent)
    {
        auto bone = std::make_shared<Bone>(parent, std::static_pointer_cast<Skeleton>(SharedFromThis()));
        // The next id is the list's size, so gaps are not filled: ids 0 and 4 are followed by 5.
        // With 256 places taken, InsertBone refuses and the result is null.
        bone->id = int(bones.size());
        return InsertBone(bone) ? bone : nullptr;
    }

    void Skeleton::UpdateGpuData()
    {
        if (!root)
            return;
        root->UpdateMatrix(true);
        const size_t count = std::min(bones.size(), size_t(MaxBones));
        // The buffer is sized before any record is written, because the record functions write in
        // place and don't grow it.
        gpuData.assign(count * SkinningRecord::Halves, 0);
        for (size_t i = 0; i < count; ++i)
        {
            if (!bones[i])
            {
                // An empty place still gets a record, so that record i remains the one for bone id
                // i.
                SkinningRecord::WriteIdentity(gpuData, i);
                continue;
            }
            // A record has room for one scale, so the length of the i vector stands for all three
            // axes.
            const Mat4 skin = bones[i]->matrix * bones[i]->inverseBindMatrix;
            SkinningRecord::Write(gpuData, i, skin, skin.i.Length());
        }
        if (!gpuData.empty() && index >= 0)
            if (Core::GameEngine* engine = Core::GetGameEngine())
                engine->WriteAnimationBuffer(index, gpuData.data(), int(count));
    }

    int Skeleton::FindAnimation(const WString& name)
    {
        if (!root)
            return -1;
        // The first match wins when several clips differ only in case.
        const WString wanted = name.Lower();
        for (size_t n = 0; n < root->animations.size(); ++n)
            if (root->animations[n] && root->animations[n]->name.Lower() == wanted)
                return int(n);
        return -1;
    }

    std::shared_ptr<Bone> Skeleton::GetBone(int at)
    {
        if (at < 0 || at >= MaxBones)
            RuntimeError(u"Index out of range.");
        return size_t(at) < bones.size() ? bones[size_t(at)] : nullptr;
    }

    int Skeleton::CountBones() { return int(bones.size()); }

    Mat4 Skeleton::GetBoneMatrix(int at)
    {
        // A matrix has no empty value to return, so an id past the list raises an error here,
        // where GetBone returns null up to 255.
        if (at < 0 || size_t(at) >= bones.size())
            RuntimeError(u"Index out of range.");
        if (!bones[size_t(at)])
            RuntimeError(u"Bone does not exist.");
        return bones[size_t(at)]->matrix;
    }

    std::shared_ptr<Bone> Skeleton::FindBone(const WString& name, bool exact)
    {
        const WString wanted = exact ? name : name.Lower();
        for (const auto& bone : bones)
            if (bone && (exact ? bone->name : bone->name.Lower()) == wanted)
                return bone;
        return nullptr;
    }

    std::shared_ptr<Skeleton> Skeleton::Copy(std::shared_ptr<World> destination)
    {
        // A skeleton never posed has no records yet: they are built from its bones first. One without a root bone
        // (a file whose bones were all refused) has none to build and copies empty.
        if (gpuData.empty())
            UpdateGpuData();
        auto copy = CreateSkeleton(destination);
        // The list must hold the largest id as well as every place: 10 places and a bone with id
        // 14 give 15. The clamp to 0 keeps a negative id from becoming a huge size.
        size_t entries = bones.size();
        for (const auto& bone : bones)
            if (bone)
                entries = std::max(entries, size_t(std::max(bone->id, 0)) + 1);
        copy->bones.resize(std::min(entries, size_t(MaxBones)));
        if (root)
            copy->root = root->Copy(copy, nullptr);
        copy->animSkeleton->root = copy->root ? copy->root->animBone : nullptr;
        copy->gpuData = gpuData;
        copy->MarkModified();
        // The copy has its own slot, so the records are written there too. Their number comes from
        // the buffer's length, not from the bone list.
        if (Core::GameEngine* engine = Core::GetGameEngine(); engine && copy->index >= 0 && !gpuData.empty())
            engine->WriteAnimationBuffer(copy->index, gpuData.data(), int(gpuData.size() / SkinningRecord::Halves));
        copy->animSkeleton->gpuData = gpuData;
        return copy;
    }
}
