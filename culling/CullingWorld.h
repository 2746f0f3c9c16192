#pragma once

#include "core/Object.h"

#include <array>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class RenderMesh;
}

namespace Vornek::Culling
{
    class CullingBuffer;
    class CullingCamera;
    class CullingLight;
    class CullingMaterial;
    class CullingOctreeNode;
    class CullingSurface;
    class VisibilityList;

    // The culling-thread twin of a render world: its cameras, directional lights, octree root, sky and
    // sub-worlds. Each pass hands every live camera to its cull, which fills the pass's visibility list.
    class CullingWorld : public Object
    {
    public:
        CullingWorld() = default;
        ~CullingWorld() override = default;

        // The sky's material while the world has a background environment map (empty: no sky).
        virtual void SetEnvironmentMap(std::shared_ptr<CullingMaterial> material) { skymaterial = std::move(material); }
        // The sky's mesh, forwarded by the render world (the list build never reads the render world).
        virtual void SetSkyMesh(std::shared_ptr<CullingSurface> surface, std::weak_ptr<Render::RenderMesh> mesh);
        virtual void AddSubWorld(std::shared_ptr<CullingWorld> world) { subworlds.push_back(std::move(world)); }
        virtual void SetOctree(std::shared_ptr<CullingOctreeNode> root) { octree = std::move(root); }
        // The first three are the distance bands of the octree walk.
        virtual void SetDetailDistances(const std::array<double, 4>& distances) { detaildistances = distances; }
        // Culls every live camera into the pass's list (the parent's when the world is a sub-world).
        virtual void Cull(const std::shared_ptr<CullingBuffer>& buffer, const std::shared_ptr<CullingWorld>& parent);

        // Drops a camera from `cameras` (it joined another world).
        void RemoveCamera(const CullingCamera* camera);

        std::shared_ptr<CullingMaterial> skymaterial;
        std::shared_ptr<CullingSurface> skysurface;
        std::weak_ptr<Render::RenderMesh> skymesh;
        std::vector<std::weak_ptr<CullingLight>> directionallights;
        std::array<double, 4> detaildistances{15.0, 30.0, 100.0, 1000.0};
        std::vector<std::weak_ptr<CullingCamera>> cameras;
        std::shared_ptr<VisibilityList> visibilitylist;
        std::shared_ptr<CullingOctreeNode> octree;
        std::vector<std::shared_ptr<CullingWorld>> subworlds;
    };
}
