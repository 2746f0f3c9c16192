/*
 * Turns the triangles near one navigation tile into Detour tile data with Recast.
 * CreateHeightfield comes first, then AddTriangle for each triangle, then Run, which rasterises,
 * filters, builds the meshes and packs them; TakeData then hands the bytes over. The stages pass
 * results on through the members, and one that fails returns false and leaves what it made to the
 * destructor. Once the heightfield has been compacted it is gone, so another Run returns false at
 * once.
 */
#include "physics/navigation/NavTileJob.h"

#include "core/Print.h"
#include "math/Triangle.h"

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>

#include <algorithm>
#include <cmath>

namespace Vornek::Navigation
{
    NavTileJob::~NavTileJob()
    {
        // Both libraries' free functions accept null, so a job that stopped halfway needs no
        // special case. The polymesh goes too, so it can be drawn only while the job lives.
        dtFree(data);
        rcFreeHeightField(heightfield);
        rcFreeCompactHeightfield(compact);
        rcFreeContourSet(contours);
        rcFreePolyMesh(polymesh);
        rcFreePolyMeshDetail(detail);
    }

    bool NavTileJob::CreateHeightfield()
    {
        heightfield = rcAllocHeightfield();
        if (!heightfield)
            return false;
        if (!rcCreateHeightfield(&context, *heightfield, config.width, config.height, config.bmin, config.bmax,
                                 config.cs, config.ch))
        {
            Print("Error: Failed to create heightfield.");
            rcFreeHeightField(heightfield);
            heightfield = nullptr;
            return false;
        }
        return true;
    }

    void NavTileJob::AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c)
    {
        // The margin widens x and z only. With a radius of 0.5, a triangle up to 1 unit outside
        // the tile still counts, so obstacles just past the edge shape the border.
        Aabb box(Vec3(std::min({a.x, b.x, c.x}) - 2.0f * agentradius, std::min({a.y, b.y, c.y}),
                      std::min({a.z, b.z, c.z}) - 2.0f * agentradius),
                 Vec3(std::max({a.x, b.x, c.x}) + 2.0f * agentradius, std::max({a.y, b.y, c.y}),
                      std::max({a.z, b.z, c.z}) + 2.0f * agentradius));
        if (!box.IntersectsAabb(bounds, 0))
            return;
        // Recast winds the other way round: the second and third corners change places.
        corners.insert(corners.end(), {a.x, a.y, a.z, c.x, c.y, c.z, b.x, b.y, b.z});
        // Slope in degrees from the upright part of the unit normal: 1 gives 0 degrees, 0.5 gives
        // 60. Without the clamp, a value rounded just above 1 would make acos return NaN and flat
        // ground unwalkable. A slope equal to the limit is unwalkable.
        const float angle = std::acos(std::clamp(Triangle(a, b, c).GetNormal().y, -1.0f, 1.0f)) * 57.29578f;
        areas.push_back(angle < walkableslope ? RC_WALKABLE_AREA : RC_NULL_AREA);
    }

    void NavTileJob::RasterizeTriangles()
    {
        for (size_t n = 0; n < areas.size(); ++n)
        {
            // Nine floats per triangle, in step with areas: triangle 2 starts at float 18.
            const float* p = corners.data() + n * 9;
            rcRasterizeTriangle(&context, p, p + 3, p + 6, areas[n], *heightfield, 1);
        }
    }

    bool NavTileJob::Run()
    {
        if (!heightfield)
            return false;
        RasterizeTriangles();
        rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *heightfield);
        rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *heightfield);
        rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *heightfield);
        return RunPipeline() && MakeTileData();
    }

    bool NavTileJob::RunPipeline()
    {
        compact = rcAllocCompactHeightfield();
        contours = rcAllocContourSet();
        polymesh = rcAllocPolyMesh();
        detail = rcAllocPolyMeshDetail();
        if (!compact || !contours || !polymesh || !detail)
            return false;
        if (!rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb, *heightfield, *compact))
            return false;
        // The compact form replaces it, so its memory goes early; clearing the pointer keeps the
        // destructor from freeing it twice.
        rcFreeHeightField(heightfield);
        heightfield = nullptr;
        // Erosion comes before the regions so that they keep the agent's radius from walls;
        // rcBuildRegions reads the distance field.
        if (!rcErodeWalkableArea(&context, config.walkableRadius, *compact) || !rcBuildDistanceField(&context, *compact)
            || !rcBuildRegions(&context, *compact, config.borderSize, config.minRegionArea, config.mergeRegionArea))
            return false;
        if (!rcBuildContours(&context, *compact, config.maxSimplificationError, config.maxEdgeLen, *contours,
                             RC_CONTOUR_TESS_WALL_EDGES)
            || contours->nconts == 0)
            return false;
        if (!rcBuildPolyMesh(&context, *contours, config.maxVertsPerPoly, *polymesh))
            return false;
        // Detour's default query filter skips polygons whose flags are all zero, so walkable ones
        // need a bit set.
        for (int n = 0; n < polymesh->npolys; ++n)
            if (polymesh->areas[n] == RC_WALKABLE_AREA)
                polymesh->flags[n] = 1;
        return rcBuildPolyMeshDetail(&context, *polymesh, *compact, config.detailSampleDist,
                                     config.detailSampleMaxError, *detail);
    }

    bool NavTileJob::MakeTileData()
    {
        if (polymesh->npolys == 0)
            return false;
        // The pointers in params are borrowed from the two meshes; Detour copies what it needs
        // into one new block, which data then owns.
        dtNavMeshCreateParams params = FillCreateParams();
        return dtCreateNavMeshData(&params, &data, &datasize);
    }

    // Detour's input: the polygon and detail meshes, the agent, the tile's place and bounds (without the border),
    // with a bounding-volume tree and no off-mesh connections.
    dtNavMeshCreateParams NavTileJob::FillCreateParams() const
    {
        dtNavMeshCreateParams params{};
        params.verts = polymesh->verts;
        params.vertCount = polymesh->nverts;
        params.polys = polymesh->polys;
        params.polyFlags = polymesh->flags;
        params.polyAreas = polymesh->areas;
        params.polyCount = polymesh->npolys;
        params.nvp = polymesh->nvp;
        params.detailMeshes = detail->meshes;
        params.detailVerts = detail->verts;
        params.detailVertsCount = detail->nverts;
        params.detailTris = detail->tris;
        params.detailTriCount = detail->ntris;
        // World units here, unlike the voxel counts of similar name in config.
        params.walkableHeight = agentheight;
        params.walkableRadius = agentradius;
        params.walkableClimb = stepheight;
        params.tileX = x;
        params.tileY = z;
        params.tileLayer = 0;
        rcVcopy(params.bmin, &bounds.min.x);
        rcVcopy(params.bmax, &bounds.max.x);
        params.cs = config.cs;
        params.ch = config.ch;
        params.buildBvTree = true;
        return params;
    }

    unsigned char* NavTileJob::TakeData(int& size)
    {
        // Clearing the members moves ownership out: the destructor then frees nothing, and a
        // second call gives null and size 0.
        unsigned char* taken = data;
        size = datasize;
        data = nullptr;
        datasize = 0;
        return taken;
    }
}
