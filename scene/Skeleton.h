#pragma once

#include "core/Object.h"
#include "core/WString.h"
#include "math/Mat4.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace Vornek::Animation
{
    class AnimSkeleton;
}

namespace Vornek::Render
{
    class RenderSkeleton;
}

namespace Vornek
{
    class Bone;
    class Entity;
    class World;

    // The bones that deform skinned models, shared by the models that use it, with its animation and render twins.
    // Its skinning records reach the GPU through one 4096-byte block of the engine's animation buffer, selected by
    // its animation index, so it has at most 256 bones.
    class Skeleton : public Object
    {
    public:
        static constexpr int MaxBones = 256;

        Skeleton();
        ~Skeleton() override;

        // Takes an animation index and registers the skeleton under it.
        virtual void Initialize();
        // Rebuilds the skinning records from the scene-side bones and writes them to the animation buffer.
        virtual void UpdateGpuData();
        virtual std::shared_ptr<World> GetWorld();
        // The clip whose root-bone sequence has this name, ignoring case; -1 when none.
        virtual int FindAnimation(const WString& name);
        // The bone with this id; raises "Index out of range." outside 0..255, empty beyond the list.
        virtual std::shared_ptr<Bone> GetBone(int index);
        virtual int CountBones();
        virtual Mat4 GetBoneMatrix(int index);
        virtual std::shared_ptr<Bone> FindBone(const WString& name, bool exact);
        // A copy of the skeleton, its bone tree and its skinning records for the world.
        virtual std::shared_ptr<Skeleton> Copy(std::shared_ptr<World> world);
        // The Lua fields plus "root".
        sol::table debug(sol::this_state state) const override;

        // Puts `bone` into `bones` at its id (growing the list) and its twin into the animation twin's list, and,
        // when it has a parent, into the parent's kids. False, with an error line, for an id outside 0..255.
        bool InsertBone(const std::shared_ptr<Bone>& bone);
        // A new bone under `parent` (none: the root) with the next id, inserted as above.
        std::shared_ptr<Bone> AddBone(std::shared_ptr<Bone> parent);
        // Lists the skeleton among the engine's skeletons whose records the next world render uploads.
        void MarkModified();

        // Publishes "SkeletonClass".
        static void BindClass(sol::state* lua);

        std::weak_ptr<World> world;
        // The entities that use the skeleton (weak, ordered by owner).
        std::set<std::weak_ptr<Entity>, std::owner_less<std::weak_ptr<Entity>>> users;
        int index = -1;
        std::shared_ptr<Animation::AnimSkeleton> animSkeleton;
        std::shared_ptr<Render::RenderSkeleton> renderSkeleton;
        std::shared_ptr<Bone> root;
        std::vector<std::shared_ptr<Bone>> bones;
        std::vector<uint16_t> gpuData;

    private:
        void ReleaseIndex();
    };

    // A new skeleton with its animation twin (and its skeleton-level manager) and an animation index, for the
    // world (or none). It has no bones yet.
    std::shared_ptr<Skeleton> CreateSkeleton(std::shared_ptr<World> world);
}
