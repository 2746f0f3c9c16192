#pragma once

#include "core/Object.h"
#include "math/Aabb.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek::Culling
{
    class CullingNode;
    class CullingOctreeNode;
}

namespace Vornek::Render
{
    // The render-thread twin of one scene octree node: it hands the cell's contents and children on to its culling
    // twin, which the culling thread walks.
    class RenderOctreeNode : public Object
    {
    public:
        using Counts = std::array<int, 8>;
        using Lists = std::array<std::vector<std::shared_ptr<Culling::CullingNode>>, 5>;
        using Lights = std::vector<std::weak_ptr<Culling::CullingNode>>;

        RenderOctreeNode();
        ~RenderOctreeNode() override = default;

        // The first command after creation.
        virtual void Initialize();
        virtual void SetBounds(const Aabb& box);
        // Child (x, y, z) at index 4x + 2y + z.
        virtual void SetChild(int x, int y, int z, std::shared_ptr<RenderOctreeNode> child);
        // The lists are handed on to the culling twin (the twin keeps the counts and lights).
        virtual void SetContents(const Counts& counts, Lists lists, const Lights& lights);

        // True when a child, or a child's child and so on, has level 0. The commands never set a level.
        virtual bool HasLevelZero() const;

        const Counts& GetCounts() const { return counts; }

        // The culling twin, made with the twin.
        const std::shared_ptr<Culling::CullingOctreeNode> cullingnode;

    protected:
        // Culling-side half of the twin's operations (render/RenderOctreeNodeCulling.cpp).
        void SendCullingTwin();
        void SendCullingBounds();
        void SendCullingChild(int x, int y, int z, const std::shared_ptr<RenderOctreeNode>& child);
        void SendCullingContents(Lists lists);

        bool initialized = false;
        int32_t level = -1;
        Aabb bounds;
        std::array<std::shared_ptr<RenderOctreeNode>, 8> children;
        Counts counts{};
        Lights lights;
    };
}
