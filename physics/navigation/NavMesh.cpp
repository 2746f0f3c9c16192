// NavMesh: creation, the Detour set-up, the tile grid, the transform and the queries.
#include "physics/navigation/NavMesh.h"

#include "core/Print.h"
#include "core/Thread.h"
#include "image/Material.h"
#include "image/ShaderFamily.h"
#include "math/Transform.h"
#include "physics/navigation/NavAgent.h"
#include "physics/navigation/NavBuildPool.h"
#include "physics/navigation/NavTile.h"
#include "scene/Lod.h"
#include "scene/Model.h"
#include "scene/World.h"

#include <DetourCommon.h>

#include <cmath>
#include <cstdlib>

namespace Vornek
{
    namespace
    {
        // Keeps a tile build's worker count to the machine's threads, and a sane number on large machines.
        constexpr int BuildWorkerLimit = 16;
        constexpr int LargestTileResolution = 1024;

        void Refuse(const char* what)
        {
            RuntimeError(WString(u"Invalid navmesh parameter: ") + WString::FromUtf8Lossy(what));
        }

        bool Finite(float value) { return std::isfinite(value); }

        void FillConfig(NavMesh& mesh)
        {
            // With the default 32 cells of 0.25 units, ch is 32 / 128 * 0.25 = 0.0625. An agent
            // 1.8 tall then needs ceil(28.8) = 29 cells of headroom, a step of 0.501 allows
            // floor(8.016) = 8 cells of climb, and a radius of 0.4 takes ceil(1.6) = 2 cells.
            // Height and radius round up and climb rounds down, so rounding errs towards refusing
            // a tight spot rather than accepting it.
            rcConfig& config = mesh.config;
            config = rcConfig{};
            config.cs = mesh.cellsize;
            config.ch = float(double(mesh.tilesize) * 0.0078125 * double(mesh.cellsize));
            config.walkableSlopeAngle = mesh.walkableslope;
            config.walkableHeight = int(std::ceil(mesh.agentheight / config.ch));
            config.walkableClimb = int(std::floor(mesh.stepheight / config.ch));
            config.walkableRadius = int(std::ceil(mesh.agentradius / config.cs));
            config.maxSimplificationError = 1.3f;
            config.minRegionArea = 64;
            config.mergeRegionArea = 400;
            config.maxVertsPerPoly = 6;
            config.tileSize = mesh.tilesize;
            // The border lets a tile see geometry past its edge, so that shrinking by the agent
            // radius comes out alike on both sides of a seam. For a radius of 2 cells it is 5, and
            // the width is 32 + 2 * 5 = 42.
            config.borderSize = config.walkableRadius + 3;
            config.width = config.tileSize + 2 * config.borderSize;
            config.height = config.width;
            config.detailSampleDist = config.cs * 6;
            config.detailSampleMaxError = config.ch;
            config.maxEdgeLen = 12;
        }

        void InitDetour(NavMesh& mesh)
        {
            mesh.detour = dtAllocNavMesh();
            if (!mesh.detour)
                RuntimeError(u"Could not allocate navmesh.");
            dtNavMeshParams params{};
            // Tile (0, 0) starts at the low corner of the box: four tiles of 8 units span -16 to
            // 16, so the first begins at -16.
            rcVcopy(params.orig, &mesh.bounds.min.x);
            params.tileWidth = float(mesh.tilesize) * mesh.cellsize;
            params.tileHeight = params.tileWidth;
            params.maxTiles = mesh.tilecount.x * mesh.tilecount.y;
            // This is a limit per tile. Detour packs tile, polygon and a salt into one reference;
            // with 32-bit references 640 rounds up to 1024 and takes 10 bits, and at least 10 must
            // remain for the salt, so init refuses grids of more than 4096 tiles.
            params.maxPolys = 640;
            const dtStatus status = mesh.detour->init(&params);
            if (dtStatusFailed(status))
            {
                if (status & DT_OUT_OF_MEMORY)
                    Print("Error: Out of memory.");
                if (status & DT_INVALID_PARAM)
                    Print("Error: Invalid parameter.");
                RuntimeError(u"Could not init navmesh.");
            }
            mesh.query = dtAllocNavMeshQuery();
            // A search may use 2048 nodes. When they run out, findPath still reports success but
            // gives a partial path, which PlotPath recognises by its last polygon.
            if (!mesh.query || dtStatusFailed(mesh.query->init(mesh.detour, 2048)))
                RuntimeError(u"Could not init Detour navmesh query");
        }

        void InitCrowd(NavMesh& mesh)
        {
            mesh.crowd = dtAllocCrowd();
            // The crowd sizes its proximity grid from the largest agent radius and refuses zero; an agent of no
            // radius gets a grid of voxel-sized cells.
            const float gridradius = std::max(mesh.agentradius, mesh.cellsize);
            if (!mesh.crowd || !mesh.crowd->init(1000, gridradius, mesh.detour))
                RuntimeError(u"Could not init navmesh crowd.");
            // Copied by value, as the pointer leads into the crowd's own slot 0, which the first
            // pass of the loop overwrites.
            const dtObstacleAvoidanceParams base = *mesh.crowd->getObstacleAvoidanceParams(0);
            // Each row holds divisions, rings and depth, cheapest first: slot 0 tries about 5 * 2
            // * 1 velocities and slot 3 about 7 * 3 * 3. An agent picks its slot through
            // obstacleAvoidanceType.
            static constexpr unsigned char settings[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
            for (int n = 0; n < 4; ++n)
            {
                dtObstacleAvoidanceParams params = base;
                params.velBias = 0.5f;
                params.adaptiveDivs = settings[n][0];
                params.adaptiveRings = settings[n][1];
                params.adaptiveDepth = settings[n][2];
                mesh.crowd->setObstacleAvoidanceParams(n, &params);
            }
        }

        void MakeMaterials(NavMesh& mesh)
        {
            mesh.polygonmaterial = CreateMaterial();
            mesh.polygonmaterial->SetColor(0, 1, 1, 0.5f);
            mesh.polygonmaterial->SetTransparent(true);
            mesh.linematerial = CreateMaterial();
            mesh.linematerial->SetColor(0, 0, 0, 1);
            if (auto family = LoadShaderFamily(u"Shaders/Unlit.fam", LOAD_DEFAULT))
            {
                mesh.polygonmaterial->SetShaderFamily(family);
                mesh.linematerial->SetShaderFamily(family);
            }
            mesh.polygonmaterial->SetShadow(false);
            mesh.linematerial->SetShadow(false);
        }

        float RandomUnit() { return float(std::rand()) * (1.0f / 32767.0f); }

        dtQueryFilter WalkableFilter()
        {
            // A polygon passes only if its flags share a bit with this mask, so one whose flags
            // are zero is invisible to the queries below.
            dtQueryFilter filter;
            filter.setIncludeFlags(1);
            return filter;
        }
    }

    NavMesh::NavMesh() = default;

    // The workers hold jobs only, so the pool can stop here whichever thread lets go of the mesh; the grid goes
    // before the Detour objects its tiles refer to.
    NavMesh::~NavMesh()
    {
        pool.reset();
        agents.clear();
        dirtytiles.clear();
        buildingtiles.clear();
        tiles.clear();
        // The crowd and the query refer to the Detour mesh, so that is freed last. All three calls
        // accept null, which the pointers still are in a mesh that CreateNavMesh did not set up.
        dtFreeCrowd(crowd);
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(detour);
    }

    // Anything Recast or the grid cannot work with stops here.
    const char* NavMeshParameterProblem(float height, int tilesx, int tilesz, int tileresolution, float voxelsize,
                                        float agentradius, float agentheight, float stepheight, float maxslope)
    {
        if (tilesx < 1 || tilesz < 1 || tilesx > 4096 || tilesz > 4096)
            return "the tile count must be 1 or more on each axis.";
        if (tileresolution < 1 || tileresolution > LargestTileResolution)
            return "the tile resolution must be between 1 and 1024.";
        // Finite is tested as well because NaN <= 0 is false, so the comparison alone would let
        // NaN through.
        if (!Finite(voxelsize) || voxelsize <= 0)
            return "the voxel size must be greater than zero.";
        if (!Finite(height) || height <= 0)
            return "the height must be greater than zero.";
        if (!Finite(agentradius) || agentradius < 0 || !Finite(agentheight) || agentheight <= 0)
            return "the agent radius must be zero or more and the agent height greater than zero.";
        if (!Finite(stepheight) || stepheight < 0)
            return "the step height must be zero or more.";
        if (!Finite(maxslope) || maxslope < 0 || maxslope > 90)
            return "the maximum slope must be between 0 and 90 degrees.";
        // Each factor can be finite and the product still overflow: 4096 tiles * 1024 cells * 1e36
        // units is more than a float can hold and becomes infinity.
        if (!Finite(float(tilesx) * float(tileresolution) * voxelsize)
            || !Finite(float(tilesz) * float(tileresolution) * voxelsize))
            return "the mesh is too large.";
        return nullptr;
    }

    std::shared_ptr<NavMesh> CreateNavMesh(std::shared_ptr<World> world, float height, int tilesx, int tilesz,
                                           int tileresolution, float voxelsize, float agentradius, float agentheight,
                                           float stepheight, float maxslope)
    {
        if (const char* problem = NavMeshParameterProblem(height, tilesx, tilesz, tileresolution, voxelsize,
                                                          agentradius, agentheight, stepheight, maxslope))
            Refuse(problem);
        auto mesh = std::make_shared<NavMesh>();
        mesh->world = world;
        mesh->agentradius = agentradius;
        mesh->agentheight = agentheight;
        mesh->stepheight = stepheight;
        mesh->tileresolution = tileresolution;
        mesh->cellsize = voxelsize;
        mesh->walkableslope = maxslope;
        mesh->tilecount = iVec2(tilesx, tilesz);
        mesh->size = Vec3(float(tilesx) * float(tileresolution) * voxelsize, height,
                          float(tilesz) * float(tileresolution) * voxelsize);
        mesh->bounds = Aabb(mesh->size * -0.5f, mesh->size * 0.5f);
        // Recovers the tile resolution from the size. It rounds because the float divisions can
        // land just below a whole number, and cutting 31.99999 would give 31 cells instead of 32.
        mesh->tilesize = int(std::lround(mesh->size.x / float(tilesx) / voxelsize));
        // The order matters from here on: the config needs tilesize and the agent's measures,
        // Detour needs bounds and tilesize, and the crowd needs the Detour mesh. The tiles take a
        // shared pointer to the mesh, so they are made here and not in its constructor.
        FillConfig(*mesh);
        // Detour refuses grids it cannot address before any tile is made.
        InitDetour(*mesh);
        InitCrowd(*mesh);
        MakeMaterials(*mesh);
        mesh->pool = std::make_unique<Navigation::NavBuildPool>(std::min(MaxThreads(), BuildWorkerLimit));
        mesh->tiles.resize(size_t(tilesx));
        for (int i = 0; i < tilesx; ++i)
            for (int k = 0; k < tilesz; ++k)
                mesh->tiles[size_t(i)].push_back(std::make_shared<Navigation::NavTile>(mesh, i, k));
        // A null world is accepted: the mesh is then listed nowhere and its tile builds gather no
        // obstacles.
        if (world)
            world->navmeshes.push_back(mesh);
        return mesh;
    }

    std::shared_ptr<Navigation::NavTile> NavMesh::GetTile(int x, int z) const
    {
        if (x < 0 || z < 0 || x >= tilecount.x || z >= tilecount.y)
            return nullptr;
        return tiles[size_t(x)][size_t(z)];
    }

    int NavMesh::MaxBuildWorkers() const { return pool->MaxWorkers(); }
    int NavMesh::PeakBuildWorkers() const { return pool->PeakRunning(); }

    Vec3 NavMesh::ToLocal(const Vec3& point) const { return TransformPoint(point, Mat4(), transform); }
    Vec3 NavMesh::ToWorld(const Vec3& point) const { return TransformPoint(point, transform, Mat4()); }

    void NavMesh::SetPosition(float x, float y, float z) { SetPosition(Vec3(x, y, z)); }

    void NavMesh::SetPosition(const Vec3& point)
    {
        translation = point;
        // Only the translation column changes, so the rotation stays. Existing polygons are in
        // local space and move along with the matrix; no tile is marked dirty here, so they keep
        // the shape they got from the obstacles at the old place.
        transform.t = Vec4(point, 1.0f);
        PlaceDebugModels();
    }

    void NavMesh::SetRotation(float x, float y, float z) { SetRotation(Vec3(x, y, z)); }

    void NavMesh::SetRotation(const Quat& q)
    {
        orientation = q;
        euler = q.ToEuler();
        transform = Mat4(translation, q, Vec3(1, 1, 1));
        PlaceDebugModels();
    }

    void NavMesh::SetRotation(const Vec3& angles)
    {
        SetRotation(Quat(angles));
        // Set after the call, which fills euler from the quaternion. That conversion can give
        // different angles for the same rotation, and a reader of rotation should get back the
        // ones passed in.
        euler = angles;
    }

    void NavMesh::PlaceDebugModels()
    {
        for (const auto& column : tiles)
            for (const auto& tile : column)
                if (tile->debugmodel)
                    tile->debugmodel->SetMatrix(transform, true);
    }

    void NavMesh::SetDebugging(bool on)
    {
        if (on == debugging)
            return;
        debugging = on;
        for (const auto& column : tiles)
            for (const auto& tile : column)
            {
                // Models are made when first needed, so turning debugging on costs a pass over the
                // tiles that lack one. Turning it off only hides them, and the next switch can
                // show them again.
                const bool nomesh = !tile->debugmodel || tile->debugmodel->lods.empty()
                                    || tile->debugmodel->lods[0]->meshes.empty();
                if (on && nomesh)
                    tile->UpdateDebugModel();
                if (tile->debugmodel)
                    tile->debugmodel->SetHidden(!on);
            }
    }

    void NavMesh::Clear()
    {
        for (const auto& column : tiles)
            for (const auto& tile : column)
            {
                // The build data must go first, so that AddToNavMesh finds nothing new to add.
                // StartTileBuild empties a tile with the same pair of calls, while
                // CollectFinishedTiles reverses them to keep the result.
                tile->FreeBuildData();
                tile->AddToNavMesh();
            }
    }

    std::vector<Vec3> NavMesh::PlotPath(const Vec3& start, const Vec3& end)
    {
        std::vector<Vec3> path;
        const Vec3 from = ToLocal(start), to = ToLocal(end);
        const dtQueryFilter filter = WalkableFilter();
        // Half sizes of the search box around each end: with a radius of 0.4 and a height of 1.8
        // it reaches 0.804 sideways and 3.618 up and down. An end with no polygon in reach still
        // counts as a success in Detour, with a zero reference, hence the second test after each
        // call.
        const float extents[3] = {float(double(agentradius) * 2.01), float(double(agentheight) * 2.01),
                                  float(double(agentradius) * 2.01)};
        dtPolyRef startpoly = 0, endpoly = 0;
        float startpoint[3], endpoint[3];
        if (dtStatusFailed(query->findNearestPoly(&from.x, extents, &filter, &startpoly, startpoint)) || !startpoly)
            return path;
        if (dtStatusFailed(query->findNearestPoly(&to.x, extents, &filter, &endpoly, endpoint)) || !endpoly)
            return path;
        int count = 0;
        // Success alone does not mean that the goal was reached: findPath also succeeds with a
        // route to the nearest polygon it could reach, or with one cut off at 256 polygons.
        // Comparing the last polygon with endpoly turns both into an empty result.
        if (dtStatusFailed(query->findPath(startpoly, endpoly, &from.x, &to.x, &filter, pathpolygons, &count, 256))
            || count == 0 || pathpolygons[count - 1] != endpoly)
            return path;
        int corners = 0;
        // Pulls the polygon corridor tight into corner points, clamping the two ends to the first
        // and last polygon, so the path can begin slightly away from start. The buffers are
        // members that each call overwrites, so calls must not overlap.
        if (dtStatusFailed(query->findStraightPath(&from.x, &to.x, pathpolygons, count, straightpathpoints, nullptr,
                                                   straightpathpolygons, &corners, straightpathcapacity, 0)))
            return path;
        path.reserve(size_t(corners));
        for (int n = 0; n < corners; ++n)
        {
            // Corners are packed as x, y, z triples, so corner 2 starts at index 6.
            const float* p = straightpathpoints + n * 3;
            path.push_back(ToWorld(Vec3(p[0], p[1], p[2])));
        }
        return path;
    }

    Vec3 NavMesh::RandomPoint()
    {
        const dtQueryFilter filter = WalkableFilter();
        dtPolyRef polygon = 0;
        float point[3];
        // The fallback is the world's origin, wherever the mesh stands, and a caller cannot tell
        // it from a real point there.
        if (dtStatusFailed(query->findRandomPoint(&filter, RandomUnit, &polygon, point)) || !polygon)
            return Vec3();
        return ToWorld(Vec3(point[0], point[1], point[2]));
    }

    bool NavMesh::IntersectsPoint(const Vec3& point, float radius, float height)
    {
        const Vec3 local = ToLocal(point);
        const dtQueryFilter filter = WalkableFilter();
        // Radius and height only set how far to look for a polygon. The hit itself needs the
        // nearest point to lie within 0.01 units horizontally, so with a radius of 0.5 and the
        // mesh edge 0.3 away the answer is still false. The vertical offset is left out of that
        // distance and is limited by the box alone.
        const float extents[3] = {radius, height, radius};
        dtPolyRef polygon = 0;
        float nearest[3];
        if (dtStatusFailed(query->findNearestPoly(&local.x, extents, &filter, &polygon, nearest)) || !polygon)
            return false;
        const float dx = nearest[0] - local.x, dz = nearest[2] - local.z;
        return std::sqrt(dx * dx + dz * dz) <= 0.01f;
    }
}
