#pragma once

#include "core/Object.h"
#include "math/Aabb.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"
#include "math/iVec2.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <memory>
#include <set>
#include <vector>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Entity;
    class Material;
    class NavAgent;
    class World;

    namespace Navigation
    {
        class NavBuildPool;
        class NavTile;
    }

    // The navigation mesh of a world: a box-shaped region centred on the mesh's origin, cut into a grid of square
    // tiles whose walkable surfaces Recast builds from the world's obstacle entities, all added to one Detour mesh
    // that answers path and point queries, with a Detour crowd steering the mesh's agents. The mesh has a position
    // and rotation of its own; tiles, Detour data and agents live in its local space. Main thread only: tiles build
    // on a bounded set of workers that see nothing but their build jobs.
    class NavMesh : public Object
    {
    public:
        NavMesh();
        ~NavMesh() override;

        virtual void SetDebugging(bool on);
        virtual void SetPosition(float x, float y, float z);
        virtual void SetPosition(const Vec3& position);
        virtual void SetRotation(float x, float y, float z);
        virtual void SetRotation(const Quat& rotation);
        virtual void SetRotation(const Vec3& euler);
        // Removes every tile's polygons.
        virtual void Clear();
        // Rebuilds every tile from the world's obstacles and waits until all are added.
        virtual void Build(float maxedgelength = 12.0f);
        // Starts builds of the dirty tiles, adds the finished ones, then steps the agents; never waits.
        virtual bool Update(int frequency);
        virtual void UpdateAgents(float timestep);
        // Marks the tiles around a box given in world space dirty.
        virtual void InvalidateArea(const Aabb& worldbox);
        // The corners of a path from start to end (world space); empty when there is no complete path.
        virtual std::vector<Vec3> PlotPath(const Vec3& start, const Vec3& end);
        // A random point on the mesh (world space); (0, 0, 0) when there is none.
        virtual Vec3 RandomPoint();
        virtual bool IntersectsPoint(const Vec3& point, float radius = 0.0f, float height = 0.35f);

        Vec3 ToLocal(const Vec3& point) const;
        Vec3 ToWorld(const Vec3& point) const;
        // The tile at grid cell (x, z), or empty outside the grid.
        std::shared_ptr<Navigation::NavTile> GetTile(int x, int z) const;
        // Workers the tiles build on, and the most that ever built at once.
        int MaxBuildWorkers() const;
        int PeakBuildWorkers() const;
        bool IsBuilding() const { return !buildingtiles.empty(); }

        // Publishes "NavMeshClass" and "CreateNavMesh".
        static void BindClass(sol::state* lua);

        const Mat4& matrix{transform};
        const Vec3& position{translation};
        const Vec3& rotation{euler};
        const Quat& quaternion{orientation};

        bool empty = true;
        float agentradius = 0;
        float agentheight = 0;
        std::vector<std::weak_ptr<NavAgent>> agents;
        float walkableslope = 0;
        bool debugging = false;
        float stepheight = 0;
        int tileresolution = 0;
        float maxedgelength = 12.0f;
        Vec3 size;
        Aabb bounds;
        rcConfig config{};
        std::shared_ptr<World> world;
        std::vector<std::vector<std::shared_ptr<Navigation::NavTile>>> tiles;
        std::set<std::shared_ptr<Navigation::NavTile>> dirtytiles;
        std::set<std::shared_ptr<Navigation::NavTile>> buildingtiles;
        iVec2 tilecount;
        int tilesize = 0;
        dtNavMesh* detour = nullptr;
        dtNavMeshQuery* query = nullptr;
        float cellsize = 0;
        dtCrowd* crowd = nullptr;
        std::shared_ptr<Material> polygonmaterial;
        std::shared_ptr<Material> linematerial;
        std::unique_ptr<Navigation::NavBuildPool> pool;

    private:
        friend std::shared_ptr<NavMesh> CreateNavMesh(std::shared_ptr<World>, float, int, int, int, float, float,
                                                      float, float, float);
        void PlaceDebugModels();
        void StartTileBuild(const std::shared_ptr<Navigation::NavTile>& tile, const Aabb& area);
        void CollectFinishedTiles();

        Mat4 transform;
        Vec3 translation;
        Vec3 euler;
        Quat orientation;
        dtPolyRef pathpolygons[256] = {};
        int straightpathcapacity = 256;
        float straightpathpoints[256 * 3] = {};
        dtPolyRef straightpathpolygons[256] = {};
    };

    // Why CreateNavMesh would refuse these parameters, or null when it takes them.
    const char* NavMeshParameterProblem(float height, int tilesx, int tilesz, int tileresolution, float voxelsize,
                                        float agentradius, float agentheight, float stepheight, float maxslope);
    // A mesh of tilesx × tilesz tiles of tileresolution cells of voxelsize units, height units tall, for agents of
    // the given size. Values no grid can be made of are refused with RuntimeError before anything is allocated.
    std::shared_ptr<NavMesh> CreateNavMesh(std::shared_ptr<World> world, float height, int tilesx, int tilesz,
                                           int tileresolution = 32, float voxelsize = 0.25f, float agentradius = 0.4f,
                                           float agentheight = 1.8f, float stepheight = 0.501f,
                                           float maxslope = 45.01f);

    // The gathering callback of tile builds: records the obstacle geometry of the entity and its kids in the tile.
    void AddNavGeometry(const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>& tile);
}
