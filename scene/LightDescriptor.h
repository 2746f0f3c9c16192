#pragma once

#include "math/Aabb.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/iVec2.h"
#include "math/iVec3.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Vornek::Core
{
    class ConvexHull;
}

namespace Vornek::Render
{
    class RenderLight;
}

namespace Vornek::Culling
{
    class CullingCamera;
}

namespace Vornek
{
    // Orders cells and keys by x, then y, then z.
    struct CellOrder
    {
        bool operator()(const iVec3& a, const iVec3& b) const
        {
            if (a.x != b.x)
                return a.x < b.x;
            if (a.y != b.y)
                return a.y < b.y;
            return a.z < b.z;
        }
    };

    // The per-cell light lists of one camera: keyed by (depth, y, x), one list of light indices per light type.
    using ClusterCells = std::map<iVec3, std::array<std::vector<int32_t>, 6>, CellOrder>;

    // Everything the render and culling sides know about one light. The light entity, its render twin and its
    // culling twin each hold their own copy; copies travel by value inside commands.
    class LightDescriptor
    {
    public:
        LightDescriptor() = default;
        LightDescriptor(const LightDescriptor&) = default;
        LightDescriptor& operator=(const LightDescriptor&) = default;
        virtual ~LightDescriptor() = default;

        // Appends this light's index to the lists of the cells of the camera's grid that the light reaches (grid:
        // cells along x, y and depth). Runs on the culling thread; the cell hulls are cached across frames.
        virtual void AddToClusters(const std::shared_ptr<Culling::CullingCamera>& camera, const iVec2& targetsize,
                                   ClusterCells& cells, const iVec3& grid) const;

        // The generation of the cell-hull cache: every camera list clear moves it on (never to 0).
        static uint32_t ClusterGeneration();
        static void AdvanceClusterGeneration();
        // How many cell hulls were rebuilt since the process started (for measurements).
        static uint64_t CellHullBuilds();
        // A box light's box in its own space: its area across x and y, centred, its range along z.
        static Aabb BoxLightLocalBounds(const Vec2& area, const Vec2& range);

        Aabb bounds;
        Vec2 range{0.1f, 5.0f};
        Mat4 matrix;
        std::array<float, 6> fadedistances{0.1f, 0.1f, 0.0f, 0.0f, 0.1f, 0.1f};
        Vec2 shadowbias{400.0f, 3.0f};
        int32_t type = 0;
        int32_t index = -1;
        Vec2 coneangles{45.0f, 35.0f};
        int32_t falloff = 1;
        int32_t renderid = -1;
        std::weak_ptr<Render::RenderLight> renderlight;
        int32_t shadowfilter = 3;
        std::shared_ptr<Core::ConvexHull> volume;

    private:
        bool Reaches(Core::ConvexHull& cell) const;
    };
}
