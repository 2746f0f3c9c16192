/*
 * Runs a small flat floor through the Recast build stages and Detour's tile builder, then checks
 * that a path query across it succeeds. FloorConfig derives the voxel settings and grid from the
 * floor's bounds, BuildPolygons reduces the floor to polygon and detail meshes held by
 * RecastMeshes, and DetourParams hands those to Detour. Each stage reads the output of an earlier
 * one, so their order is fixed.
 */
#include <gtest/gtest.h>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
    // A 10 x 10 floor at height 0, as two triangles.
    const float kFloorVertices[] = {0, 0, 0, 10, 0, 0, 10, 0, 10, 0, 0, 10};
    // The winding makes the normals point up: for 0, 2, 1 the cross product of (10, 0, 10) and
    // (10, 0, 0) is (0, 100, 0). Reversing a triangle would turn it face down, and the slope test
    // would leave it unwalkable.
    const int kFloorTriangles[] = {0, 2, 1, 0, 3, 2};

    // Owns the stage results and frees them on scope exit, including the early return of a failed
    // ASSERT. It holds raw pointers, so it is passed by reference.
    struct RecastMeshes
    {
        rcHeightfield* heightfield = rcAllocHeightfield();
        rcCompactHeightfield* compact = rcAllocCompactHeightfield();
        rcContourSet* contours = rcAllocContourSet();
        rcPolyMesh* polygons = rcAllocPolyMesh();
        rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
        ~RecastMeshes()
        {
            rcFreeHeightField(heightfield);
            rcFreeCompactHeightfield(compact);
            rcFreeContourSet(contours);
            rcFreePolyMesh(polygons);
            rcFreePolyMeshDetail(detail);
        }
    };

    // Walkable height and climb count cells of ch, radius and edge length count cells of cs: 20 *
    // 0.1 is 2 units of headroom, 4 * 0.1 a step of 0.4 and 2 * 0.2 a margin of 0.4.
    rcConfig FloorConfig()
    {
        rcConfig config{};
        config.cs = 0.2f;
        config.ch = 0.1f;
        config.walkableSlopeAngle = 45;
        config.walkableHeight = 20;
        config.walkableClimb = 4;
        config.walkableRadius = 2;
        config.maxEdgeLen = 60;
        config.maxSimplificationError = 1.3f;
        config.minRegionArea = 8;
        config.mergeRegionArea = 400;
        config.maxVertsPerPoly = 6;
        config.detailSampleDist = 1.2f;
        config.detailSampleMaxError = 0.1f;
        rcCalcBounds(kFloorVertices, 4, config.bmin, config.bmax);
        // The floor has no thickness, so its bounds get one unit of height to give the heightfield
        // a vertical extent.
        config.bmax[1] += 1;
        // 10 / 0.2 gives a grid of 50 x 50 cells.
        rcCalcGridSize(config.bmin, config.bmax, config.cs, &config.width, &config.height);
        return config;
    }

    // The && chain stops at the first stage that fails. Erosion has to precede the distance field,
    // and the regions are grown from that field.
    bool BuildPolygons(rcContext& context, const rcConfig& config, RecastMeshes& meshes)
    {
        // Zero is Recast's null area; marking changes only the triangles whose slope is walkable.
        unsigned char areas[2] = {0, 0};
        rcMarkWalkableTriangles(&context, config.walkableSlopeAngle, kFloorVertices, 4, kFloorTriangles, 2, areas);
        return rcCreateHeightfield(&context, *meshes.heightfield, config.width, config.height, config.bmin,
                                   config.bmax, config.cs, config.ch) &&
               rcRasterizeTriangles(&context, kFloorVertices, 4, kFloorTriangles, areas, 2, *meshes.heightfield,
                                    config.walkableClimb) &&
               rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb, *meshes.heightfield,
                                         *meshes.compact) &&
               rcErodeWalkableArea(&context, config.walkableRadius, *meshes.compact) &&
               rcBuildDistanceField(&context, *meshes.compact) &&
               rcBuildRegions(&context, *meshes.compact, 0, config.minRegionArea, config.mergeRegionArea) &&
               rcBuildContours(&context, *meshes.compact, config.maxSimplificationError, config.maxEdgeLen,
                               *meshes.contours) &&
               rcBuildPolyMesh(&context, *meshes.contours, config.maxVertsPerPoly, *meshes.polygons) &&
               rcBuildPolyMeshDetail(&context, *meshes.polygons, *meshes.compact, config.detailSampleDist,
                                     config.detailSampleMaxError, *meshes.detail);
    }

    dtNavMeshCreateParams DetourParams(const rcConfig& config, RecastMeshes& meshes)
    {
        rcPolyMesh& p = *meshes.polygons;
        // Detour's default filter skips polygons without flags, so a nonzero flag is needed for
        // the queries to find them.
        for (int i = 0; i < p.npolys; ++i)
            p.flags[i] = 1;
        // The parameters borrow the arrays in meshes, which must stay alive until
        // dtCreateNavMeshData has run.
        dtNavMeshCreateParams params{};
        params.verts = p.verts;
        params.vertCount = p.nverts;
        params.polys = p.polys;
        params.polyAreas = p.areas;
        params.polyFlags = p.flags;
        params.polyCount = p.npolys;
        params.nvp = p.nvp;
        params.detailMeshes = meshes.detail->meshes;
        params.detailVerts = meshes.detail->verts;
        params.detailVertsCount = meshes.detail->nverts;
        params.detailTris = meshes.detail->tris;
        params.detailTriCount = meshes.detail->ntris;
        // Detour wants world units here, so the cell counts are scaled back.
        params.walkableHeight = config.walkableHeight * config.ch;
        params.walkableRadius = config.walkableRadius * config.cs;
        params.walkableClimb = config.walkableClimb * config.ch;
        rcVcopy(params.bmin, p.bmin);
        rcVcopy(params.bmax, p.bmax);
        params.cs = config.cs;
        params.ch = config.ch;
        params.buildBvTree = true;
        return params;
    }
}

TEST(RecastCanary, BuildsANavmeshForAFlatQuadAndFindsAPathAcrossIt)
{
    rcContext context(false);
    const rcConfig config = FloorConfig();
    RecastMeshes meshes;
    ASSERT_TRUE(BuildPolygons(context, config, meshes));
    ASSERT_GT(meshes.polygons->npolys, 0);

    dtNavMeshCreateParams params = DetourParams(config, meshes);
    unsigned char* data = nullptr;
    int size = 0;
    ASSERT_TRUE(dtCreateNavMeshData(&params, &data, &size));

    std::unique_ptr<dtNavMesh, decltype(&dtFreeNavMesh)> navmesh(dtAllocNavMesh(), dtFreeNavMesh);
    // With DT_TILE_FREE_DATA the navmesh takes over data and frees it along with the tile.
    ASSERT_TRUE(dtStatusSucceed(navmesh->init(data, size, DT_TILE_FREE_DATA)));
    // Declared after navmesh so that it is destroyed first, since the query refers to the mesh.
    std::unique_ptr<dtNavMeshQuery, decltype(&dtFreeNavMeshQuery)> query(dtAllocNavMeshQuery(), dtFreeNavMeshQuery);
    ASSERT_TRUE(dtStatusSucceed(query->init(navmesh.get(), 256)));

    dtQueryFilter filter;
    const float extents[3] = {1, 1, 1};
    const float start[3] = {1, 0, 1};
    const float end[3] = {9, 0, 9};
    dtPolyRef startRef = 0, endRef = 0;
    float startOnMesh[3], endOnMesh[3];
    ASSERT_TRUE(dtStatusSucceed(query->findNearestPoly(start, extents, &filter, &startRef, startOnMesh)));
    ASSERT_TRUE(dtStatusSucceed(query->findNearestPoly(end, extents, &filter, &endRef, endOnMesh)));
    // findNearestPoly also reports success when nothing lies within the extents, and then leaves
    // the reference at 0.
    ASSERT_NE(startRef, 0u);
    ASSERT_NE(endRef, 0u);

    dtPolyRef path[64];
    int pathLength = 0;
    ASSERT_TRUE(dtStatusSucceed(
        query->findPath(startRef, endRef, startOnMesh, endOnMesh, &filter, path, &pathLength, 64)));
    EXPECT_GE(pathLength, 1);
    // A partial path also counts as success, so the last polygon shows whether the goal was
    // reached.
    EXPECT_EQ(path[pathLength - 1], endRef);
}
