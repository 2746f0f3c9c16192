/*
 * Works out which cells of a camera's view grid a light touches and lists the light's index in
 * them. AddToClusters projects the light's bounds onto the screen to get a block of candidate
 * cells, then has Reaches test the light against the hull of each one. CellHull keeps those hulls
 * in static maps used for every camera and rebuilds one only when its stamp differs in generation,
 * camera or target size. The generation must advance when a camera moves, or its lights would be
 * tested against old hulls.
 */
#include "scene/LightDescriptor.h"

#include "culling/CullingCamera.h"
#include "scene/ConvexHull.h"
#include "scene/Face.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vornek
{
    namespace
    {
        // These three must stay equal to the matching values of Light::LightType.
        constexpr int DirectionalType = 5;
        constexpr int PointType = 4;
        constexpr int SpotType = 1;
        // Cells near the camera are thinner: depth fractions are warped by this power, cell corners by its inverse.
        constexpr float DepthWarp = 0.55f;
        constexpr float DepthUnwarp = 1.8181819f;

        // The camera, target and generation a cached cell hull was last built for.
        struct CellStamp
        {
            // The live generation is never 0, so a new stamp always counts as out of date and its
            // hull is built on first use.
            uint32_t generation = 0;
            // Only compared as an address, never followed, so it does not keep the camera alive.
            const void* camera = nullptr;
            iVec2 targetsize;
        };

        // Culling thread only.
        std::map<iVec3, std::shared_ptr<Core::ConvexHull>, CellOrder> cellhulls;
        std::map<iVec3, CellStamp, CellOrder> cellstamps;
        uint32_t generation = 1;
        uint64_t hullbuilds = 0;

        // A cell index from a scaled position, limited in float first so no out-of-range value is converted.
        int CellIndex(float scaled, int count)
        {
            if (!(scaled > 0.0f))
                return 0;
            if (scaled > float(count - 1))
                return count - 1;
            return int(scaled);
        }

        // Zero and negative depths pass unchanged, because a fractional power of a negative number
        // is NaN and the caller still needs the sign to spot a box behind the camera.
        float Warp(float depth)
        {
            return depth > 0.0f ? std::pow(depth, DepthWarp) : depth;
        }

        // Moves the eight corners of an existing box hull and keeps its faces, so the order of
        // Offsets has to fit the vertex order those faces use.
        void BuildCellHull(Core::ConvexHull& hull, const Culling::CullingCamera& camera, const iVec2& size,
                           const iVec3& cell, const iVec3& grid)
        {
            static constexpr int Offsets[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                                  {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
            for (int n = 0; n < 8; ++n)
            {
                const float a = float(cell.x + Offsets[n][0]) / float(grid.x);
                const float b = float(cell.y + Offsets[n][1]) / float(grid.y);
                // With four depth layers the first boundary lies at 0.25 to the power 1.818, about
                // 0.08, so the nearest layer covers only some 8% of the depth.
                const float c = std::pow(float(cell.z + Offsets[n][2]) / float(grid.z), DepthUnwarp);
                hull.vertices[size_t(n)] = camera.UnProject(Vec3(a, b, c), size);
            }
            hull.UpdateFacePlanes();
            // The planes are turned so the cell lies behind each one, whatever the winding its corners come in.
            Vec3 centre;
            for (const Vec3& corner : hull.vertices)
                centre = centre + corner * 0.125f;
            for (const auto& face : hull.faces)
                if (face->plane.DistanceToPoint(centre) > 0.0f)
                    face->plane = Plane(-face->plane.x, -face->plane.y, -face->plane.z, -face->plane.d);
            hull.UpdateBounds();
            ++hullbuilds;
        }

        Core::ConvexHull& CellHull(const Culling::CullingCamera& camera, const iVec2& size, const iVec3& cell,
                                   const iVec3& grid)
        {
            std::shared_ptr<Core::ConvexHull>& hull = cellhulls[cell];
            if (!hull)
                hull = Core::CreateBoxConvexHull(1.0f, 1.0f, 1.0f);
            CellStamp& stamp = cellstamps[cell];
            if (stamp.generation != generation || stamp.camera != &camera || stamp.targetsize != size)
            {
                // The stamp holds the camera's address, not its matrices, so a change of view
                // within one generation goes unnoticed.
                stamp = CellStamp{generation, &camera, size};
                BuildCellHull(*hull, camera, size, cell, grid);
            }
            return *hull;
        }
    }

    uint32_t LightDescriptor::ClusterGeneration()
    {
        return generation;
    }

    // Makes every stamp stale at once without touching the maps. Zero is skipped on wrap-around
    // because it marks a hull that was never built.
    void LightDescriptor::AdvanceClusterGeneration()
    {
        ++generation;
        if (generation == 0)
            generation = 1;
    }

    uint64_t LightDescriptor::CellHullBuilds()
    {
        return hullbuilds;
    }

    // Area (10, 10) with range (0, 10) gives a box from (-5, -5, 0) to (5, 5, 10).
    Aabb LightDescriptor::BoxLightLocalBounds(const Vec2& area, const Vec2& range)
    {
        const Vec2 half = area * 0.5f;
        return Aabb(Vec3(-half.x, -half.y, range.x), Vec3(half.x, half.y, range.y));
    }

    // A point light is tested as a sphere alone. Other kinds must pass the box test, a spot light
    // also the sphere of its far range around its position, and then the exact volume if there is
    // one; without a volume the earlier tests decide.
    bool LightDescriptor::Reaches(Core::ConvexHull& cell) const
    {
        if (type == PointType)
            return cell.IntersectsPoint(bounds.center, range.y);
        if (!cell.IntersectsAabb(bounds))
            return false;
        if (type == SpotType && !cell.IntersectsPoint(matrix.GetTranslation(), range.y))
            return false;
        return !volume || cell.IntersectsHull(volume, 0.0f);
    }

    void LightDescriptor::AddToClusters(const std::shared_ptr<Culling::CullingCamera>& camera, const iVec2& size,
                                        ClusterCells& cells, const iVec3& grid) const
    {
        // The type is used below as an index into an array of six lists, so it must lie within 0
        // to 5. Directional lights are not listed in cells.
        if (grid.x < 1 || grid.y < 1 || grid.z < 1 || type == DirectionalType || type < 0 || type > 5 || !camera)
            return;
        // A target without pixels or a camera without depth has no cells.
        if (size.x < 1 || size.y < 1 || !(camera->projection.range.y > camera->projection.range.x))
            return;

        // Start inside out so that the first projected corner replaces both.
        Vec3 low(std::numeric_limits<float>::max());
        Vec3 high(std::numeric_limits<float>::lowest());
        for (int corner = 0; corner < 8; ++corner)
        {
            const Vec3 p((corner & 1) ? bounds.max.x : bounds.min.x, (corner & 2) ? bounds.max.y : bounds.min.y,
                         (corner & 4) ? bounds.max.z : bounds.min.z);
            const Vec3 s = camera->Project(p, size);
            low = Vec3(std::min(low.x, s.x), std::min(low.y, s.y), std::min(low.z, s.z));
            high = Vec3(std::max(high.x, s.x), std::max(high.y, s.y), std::max(high.z, s.z));
        }
        low.z = Warp(low.z);
        high.z = Warp(high.z);

        // Floor and ceil widen the block so no touched cell is missed. With 8 cells across 800
        // pixels, a box from 250 to 300 gives cells 2 to 3, and Reaches drops those not really
        // touched.
        int x0 = CellIndex(std::floor(float(grid.x) * low.x / float(size.x)), grid.x);
        int y0 = CellIndex(std::floor(float(grid.y) * low.y / float(size.y)), grid.y);
        const int z0 = CellIndex(std::floor(float(grid.z) * low.z), grid.z);
        int x1 = CellIndex(std::ceil(float(grid.x) * high.x / float(size.x)), grid.x);
        int y1 = CellIndex(std::ceil(float(grid.y) * high.y / float(size.y)), grid.y);
        const int z1 = CellIndex(std::ceil(float(grid.z) * high.z), grid.z);
        // A box reaching the camera's plane or behind it projects to nothing useful across the screen.
        if (!(low.z > 0.0f))
        {
            x0 = 0;
            y0 = 0;
            x1 = grid.x - 1;
            y1 = grid.y - 1;
        }

        for (int k = z1; k >= z0; --k)
            for (int i = x0; i <= x1; ++i)
                for (int j = y0; j <= y1; ++j)
                {
                    if (!Reaches(CellHull(*camera, size, iVec3(i, j, k), grid)))
                        continue;
                    // The list key runs depth, y, x, while the hull cache above is keyed x, y,
                    // depth.
                    cells[iVec3(k, j, i)][size_t(type)].push_back(index);
                }
    }
}
