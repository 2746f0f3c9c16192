#pragma once

#include "core/Object.h"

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

    // The bones that deform a model's skinned meshes, shared by the models that use it. Its pose reaches the GPU as
    // one 4096-byte slot of the engine's animation buffer: 256 bones of 16 bytes at most.
    class Skeleton : public Object
    {
    public:
        static constexpr int MaxBones = 256;

        Skeleton();
        ~Skeleton() override = default;

        // A new bone under the parent (none: the root), with the next id, and its animation twin.
        std::shared_ptr<Bone> AddBone(std::shared_ptr<Bone> parent);
        // The root bone's matrices, then the bone-matrix data; the skeleton is listed for the next frame's upload.
        void Update();
        // Lists the skeleton among the engine's pending skeletons: the next frame writes its pose to its slot.
        void MarkModified();
        // A new skeleton for the world with copies of the bones (sharing their sequences).
        std::shared_ptr<Skeleton> Copy(std::shared_ptr<World> world);
        int CountBones() const { return int(bones.size()); }

        std::vector<std::shared_ptr<Bone>> bones;
        std::shared_ptr<Bone> root;
        std::shared_ptr<Animation::AnimSkeleton> animskeleton;
        // The skeleton's copy of the packed pose (eight half floats per bone).
        std::vector<uint16_t> bonedata;
        // Its slot in the engine's animation buffer; -1 when it has none.
        int slot = -1;
        std::shared_ptr<Render::RenderSkeleton> renderskeleton;
        std::weak_ptr<World> world;
        // The entities that use the skeleton (weak, ordered by owner).
        std::set<std::weak_ptr<Entity>, std::owner_less<std::weak_ptr<Entity>>> users;
    };

    // A new skeleton with a slot of the engine's animation buffer, for the world (or none).
    std::shared_ptr<Skeleton> CreateSkeleton(std::shared_ptr<World> world);
}
