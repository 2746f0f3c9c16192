#pragma once

#include "core/Object.h"
#include "culling/CullingView.h"
#include "culling/SurfaceBatch.h"
#include "math/Aabb.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class RenderNode;
    class RenderOctreeNode;
}

namespace Vornek::Culling
{
    class CullingCamera;
    class CullingLight;
    class CullingNode;
    class CullingSurface;

    // One cell of a world's scene octree as the culling thread sees it: its box, children and the culling nodes
    // the main thread filed in it, by distance band. Each view's walk descends through the children, skips cells by
    // band, view hull and per-view occlusion state, and hands every eligible node to its own cull. The cell also
    // caches what its nodes file into it (surface batches by shadow class, lights by type, occlusion-culled nodes).
    class CullingOctreeNode : public Object
    {
    public:
        using Contents = std::array<std::vector<std::shared_ptr<CullingNode>>, 5>;
        using SurfaceBatches = std::map<std::shared_ptr<CullingSurface>, SurfaceBatch>;

        CullingOctreeNode() = default;
        // Touches nothing but its own members: a cell may die on another thread than the culling thread.
        ~CullingOctreeNode() override = default;

        virtual void AddCount(const void* key, int32_t delta);
        virtual bool IsCulled(const CullingCamera&) { return false; }
        virtual void SetOcclusionState(const CullingCamera& viewer, int32_t state);
        virtual void UpdateContents();
        virtual bool UpdateBounds();
        virtual void UpdateBatches();
        virtual void InvalidateContents();
        virtual void InvalidateBatches();
        virtual void SetBounds(const Aabb& box);
        // The walk of one view through this cell and its subtree.
        virtual void Cull(const CullingView& view, bool recurse, bool test, int detail);
        // Hands the eligible held nodes from the band on to their cull.
        virtual void CullContents(const CullingView& view, int startband, bool test, int detail);
        // Child (x, y, z) at index 4x + 2y + z; an empty child is ignored.
        virtual void SetChild(int x, int y, int z, std::shared_ptr<CullingOctreeNode> child);
        virtual void SetContents(const std::array<int32_t, 8>& counts, Contents lists);
        virtual void SetRenderTwin(std::weak_ptr<Render::RenderOctreeNode> twin) { rendertwin = std::move(twin); }

        // The distance band of a view at distance d (always 0 for an orthographic view).
        int Band(const CullingView& view) const;
        // A held node's bounds changed: the packed copy and the boxes over this cell and its ancestors are redone
        // before the next walk.
        void MarkHeldMoved();

    private:
        // What the walk reads of a held node without touching the node: the sphere of its recursive box and what
        // decides whether a view is offered it, packed per band in content order. A plain node (the base class,
        // no kids, no mesh, no occlusion culling) is recorded by the walk itself, from its copy of the render twin.
        struct HeldNode
        {
            enum Flag : uint32_t
            {
                Shown = 1,
                Shadows = 2,
                Reflection = 4,
                HasKids = 8,
                // Nodes without an id are not in the content box: they are always tested.
                AlwaysTest = 16,
                Plain = 32,
                Occlusion = 64,
            };

            CullingNode* node;
            std::weak_ptr<Render::RenderNode> rendernode;
            Vec3 centre;
            float radius;
            uint32_t renderlayers;
            uint32_t flags;
        };

        // Boxes over the held nodes of a cell or subtree, from their current bounds: `box` joins their recursive
        // boxes (a view containing it needs no test below), `reach` the cubes around their spheres (a view wholly
        // outside it can offer none of them).
        struct HeldBoxes
        {
            Aabb box;
            Aabb reach;
            bool empty = true;
            // A sphere that is not finite: no view can be sure to miss it.
            bool unbounded = false;

            void Add(const Aabb& recursive);
            void Take(const HeldBoxes& other);
        };

        void MarkSubtreeMoved();
        // Redoes the packed nodes and boxes of every moved cell of the subtree.
        void RefreshBoxes();
        void PackHeld();
        static HeldNode Pack(const CullingNode& node);
        // The walk through a cell whose whole subtree lies inside the view: no hull tests, while bands and
        // occlusion states still apply.
        void AcceptSubtree(const CullingView& view, int band, int detail);
        bool SkippedByBand(int band) const;
        bool Occluded(const CullingCamera& viewer) const;

        // What the walk reads of a cell, first in the object: a visit touches as few cache lines as it can.
        HeldBoxes subtreeboxes;
        bool subtreemoved = true;
        bool heldmoved = true;
        std::array<std::vector<HeldNode>, 5> held;

    public:
        std::array<std::shared_ptr<CullingOctreeNode>, 8> children;
        std::array<int32_t, 8> bandcounts{};
        Aabb cellbounds;
        Aabb contentbounds;
        // Per view, by the view's serial: 1 occluded, 0 visible, -1 undecided.
        std::map<uint64_t, int32_t> occlusionstates;
        std::weak_ptr<CullingOctreeNode> parent;
        bool boundsdirty = true;

        std::weak_ptr<Render::RenderOctreeNode> rendertwin;
        Contents contents;
        std::array<SurfaceBatches, 3> batches;
        std::array<SurfaceBatches, 3> subtreebatches;
        bool batchesdirty = true;
        Aabb subtreebounds;
        std::array<std::vector<std::shared_ptr<CullingLight>>, 4> subtreelights;
        std::array<std::vector<std::shared_ptr<CullingLight>>, 4> lights;
        std::vector<std::shared_ptr<CullingNode>> occlusionnodes;
        std::vector<std::shared_ptr<CullingNode>> subtreeocclusionnodes;
        std::vector<std::shared_ptr<CullingOctreeNode>> visitlist;
        bool contentsdirty = true;
        bool contentempty = true;
        std::map<const void*, int32_t> counts;

    private:
        HeldBoxes ownboxes;
    };
}
