// NavMesh: keeping the tiles in step with the world's obstacles (full builds, per-frame updates, invalidation) and
// the gathering of obstacle geometry.
#include "physics/navigation/NavMesh.h"

#include "core/Timer.h"
#include "math/Transform.h"
#include "physics/Collider.h"
#include "physics/navigation/ColliderTriangles.h"
#include "physics/navigation/NavAgent.h"
#include "physics/navigation/NavTile.h"
#include "physics/navigation/NavTileJob.h"
#include "physics/navigation/TerrainTriangles.h"
#include "scene/Entity.h"
#include "scene/Terrain.h"
#include "scene/World.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace Vornek
{
    namespace
    {
        Aabb Grown(const Aabb& box, float margin)
        {
            // Grows the box sideways only; the height range stays as it is.
            return Aabb(Vec3(box.min.x - margin, box.min.y, box.min.z - margin),
                        Vec3(box.max.x + margin, box.max.y, box.max.z + margin));
        }

        // The triangles an obstacle gives a tile, in the obstacle's own space: a terrain's cells under the tile's
        // gathering area, otherwise its collider's.
        std::vector<Vec3> ObstacleTriangles(Entity& entity, const Navigation::NavTile& tile, const NavMesh& owner)
        {
            // Terrain is tested first, so a terrain never falls through to its collider. Its area
            // is carried from the mesh's space into the terrain's own, because the cells are
            // chosen there. An entity without a collider yields no triangles.
            if (auto* terrain = dynamic_cast<Terrain*>(&entity))
            {
                const Aabb area = TransformAabb(Grown(tile.bounds, 2.0f * owner.agentradius), owner.matrix,
                                                entity.GetMatrix(true), true);
                return Navigation::TerrainTriangles(*terrain, area);
            }
            if (auto collider = entity.GetCollider())
                return Navigation::ColliderTriangles(*collider);
            return {};
        }
    }

    void AddNavGeometry(const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>& extra)
    {
        // Returning here skips the kids too, so an entity that is no obstacle, or that an agent
        // moves, hides its whole branch from the mesh.
        if (!entity->GetNavObstacle() || entity->GetAttachedAgent())
            return;
        auto tile = std::dynamic_pointer_cast<Navigation::NavTile>(extra);
        auto owner = tile ? tile->mesh.lock() : nullptr;
        if (!owner)
            return;
        auto triangles = std::make_shared<const std::vector<Vec3>>(ObstacleTriangles(*entity, *tile, *owner));
        if (!triangles->empty())
        {
            // Read from right to left: the entity's matrix takes a corner to world space, and the
            // inverse takes it on into the mesh's space. The product is fixed now, so moving the
            // entity later does not affect this build.
            tile->geometry.emplace_back(triangles, owner->matrix.Inverse() * entity->GetMatrix(true));
            entity->navtiles.push_back(tile);
        }
        for (const auto& kid : entity->kids)
            AddNavGeometry(kid, extra);
    }

    void NavMesh::StartTileBuild(const std::shared_ptr<Navigation::NavTile>& tile, const Aabb& area)
    {
        if (world)
            world->ForEachEntityInArea(area, AddNavGeometry, tile);
        // Gathering has to come first, since it fills the geometry that the build starts from.
        // When no build starts, the tile is emptied at once, so polygons of obstacles that are
        // gone do not linger.
        if (tile->StartBuild())
            buildingtiles.insert(tile);
        else
        {
            tile->FreeBuildData();
            tile->AddToNavMesh();
        }
    }

    void NavMesh::CollectFinishedTiles()
    {
        for (auto it = buildingtiles.begin(); it != buildingtiles.end();)
        {
            // This refers to the set's own element, so it is valid only until the erase below. The
            // polygons are added before the build data they come from is freed.
            const auto& tile = *it;
            if (tile->IsBuilding())
            {
                ++it;
                continue;
            }
            tile->AddToNavMesh();
            tile->FreeBuildData();
            it = buildingtiles.erase(it);
        }
    }

    void NavMesh::Build(float maxedge)
    {
        // Recast counts this length in cells and the fraction is cut off: 12.9 becomes 12, which
        // is 3 units at a cell size of 0.25.
        config.maxEdgeLen = int(maxedge);
        maxedgelength = maxedge;
        // Builds still running from Update end first; their results give way to the fresh ones.
        while (!buildingtiles.empty())
        {
            std::erase_if(buildingtiles, [](const auto& tile) { return !tile->IsBuilding(); });
            if (!buildingtiles.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (const auto& column : tiles)
            for (const auto& tile : column)
            {
                const Aabb area = Grown(TransformAabb(tile->bounds, transform, Mat4(), false), 2.0f * agentradius);
                if (tile->Prepare())
                    StartTileBuild(tile, area);
                else
                    tile->AddToNavMesh();
            }
        while (!buildingtiles.empty())
        {
            CollectFinishedTiles();
            if (!buildingtiles.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    bool NavMesh::Update(int frequency)
    {
        for (auto it = dirtytiles.begin(); it != dirtytiles.end();)
        {
            const auto tile = *it;
            // A tile invalidated during its own build stays dirty. Its older result is still added
            // by CollectFinishedTiles, and the next Update after that starts the fresh build.
            if (buildingtiles.count(tile))
            {
                ++it;
                continue;
            }
            const Aabb local = Grown(tile->bounds, 2.0f * agentradius);
            if (tile->Prepare())
                StartTileBuild(tile, TransformAabb(local, transform, Mat4(), true));
            else
                tile->AddToNavMesh();
            tile->dirty = false;
            it = dirtytiles.erase(it);
        }
        CollectFinishedTiles();
        // The step is the inverse of the frequency, so 60 gives 1/60 of a second; zero or less
        // skips the agents and avoids the division.
        if (!empty && frequency > 0)
            UpdateAgents(1.0f / float(frequency));
        return false;
    }

    // The box comes in world space; the tiles' bounds are in the mesh's own, so it is taken there first.
    void NavMesh::InvalidateArea(const Aabb& worldbox)
    {
        // The margin matches the one used for gathering, so an obstacle that could have shaped a
        // tile also marks it: at a radius of 0.4 the reach is 0.8, and a box 0.5 outside a tile's
        // edge still counts.
        const Aabb box = Grown(TransformAabb(worldbox, Mat4(), transform, true), 2.0f * agentradius);
        for (const auto& column : tiles)
            for (const auto& tile : column)
                if (tile->bounds.IntersectsAabb(box, 0))
                    tile->Invalidate();
    }

    void NavMesh::UpdateAgents(float timestep)
    {
        // The crowd moves first, so that each agent's Update sees this step's result. The loop
        // runs over a copy because an Update may change the list, and it locks each entry again
        // because an earlier agent may have released a later one.
        crowd->update(timestep, nullptr);
        std::erase_if(agents, [](const std::weak_ptr<NavAgent>& entry) { return entry.expired(); });
        for (const auto& entry : std::vector(agents))
            if (auto agent = entry.lock())
                agent->Update(timestep);
    }
}
