// NavTile: preparing and starting builds, adding their results to the Detour mesh, and the debug model.
#include "physics/navigation/NavTile.h"

#include "core/Print.h"
#include "physics/navigation/NavBuildPool.h"
#include "physics/navigation/NavMesh.h"
#include "physics/navigation/NavMeshDebugger.h"
#include "physics/navigation/NavTileJob.h"
#include "scene/Mesh.h"
#include "scene/Lod.h"
#include "scene/Model.h"

#include <DetourAlloc.h>
#include <RecastDebugDraw.h>

namespace Vornek::Navigation
{
    // Works out the tile's box as its share of the mesh's box in x and z, over the mesh's full
    // height. With four tiles across a 64-wide box starting at 0, tile 1 runs from 16 to 32. If
    // the mesh is already gone, bounds keeps its default value.
    NavTile::NavTile(std::weak_ptr<NavMesh> owner, int x, int z)
        : x(x), z(z), mesh(std::move(owner)), debugger(std::make_shared<NavMeshDebugger>())
    {
        if (auto navmesh = mesh.lock())
        {
            const Aabb& box = navmesh->bounds;
            const Vec3& size = navmesh->size;
            const float tx = float(navmesh->tilecount.x), tz = float(navmesh->tilecount.y);
            // A tile's far edge uses the same expression as its neighbour's near edge, x + 1 in
            // place of x, so the two meet without a gap.
            bounds = Aabb(Vec3(box.min.x + float(x) / tx * size.x, box.min.y, box.min.z + float(z) / tz * size.z),
                          Vec3(box.min.x + float(x + 1) / tx * size.x, box.max.y,
                               box.min.z + float(z + 1) / tz * size.z));
        }
    }

    // A running job finishes on its worker and frees itself there; the tile never waits for it.
    NavTile::~NavTile() = default;

    bool NavTile::Prepare()
    {
        // This also empties geometry, so a build's geometry must be gathered after Prepare, not
        // before.
        FreeBuildData();
        auto owner = mesh.lock();
        if (!owner)
            return false;
        auto fresh = std::make_shared<NavTileJob>();
        fresh->config = owner->config;
        // The border is counted in cells: 4 cells of 0.25 widen the box by 1 on each side. Recast
        // needs to see past the tile so that the polygons along its edge match the neighbour's;
        // the height is not widened.
        const float border = float(fresh->config.borderSize) * fresh->config.cs;
        fresh->config.bmin[0] = bounds.min.x - border;
        fresh->config.bmin[1] = bounds.min.y;
        fresh->config.bmin[2] = bounds.min.z - border;
        fresh->config.bmax[0] = bounds.max.x + border;
        fresh->config.bmax[1] = bounds.max.y;
        fresh->config.bmax[2] = bounds.max.z + border;
        fresh->x = x;
        fresh->z = z;
        fresh->bounds = bounds;
        fresh->agentradius = owner->agentradius;
        fresh->agentheight = owner->agentheight;
        fresh->stepheight = owner->stepheight;
        fresh->walkableslope = owner->walkableslope;
        // The job is stored only once its heightfield exists. After a failure job stays null, and
        // StartBuild then refuses to run.
        if (!fresh->CreateHeightfield())
            return false;
        job = std::move(fresh);
        return true;
    }

    bool NavTile::StartBuild()
    {
        auto owner = mesh.lock();
        if (!owner || !job || geometry.empty())
            return false;
        for (const auto& piece : geometry)
        {
            const auto& corners = *piece.triangles;
            // Three corners make a triangle, and one or two left over are ignored: 7 corners give
            // two triangles. Writing n + 2 on the left avoids the unsigned wrap that size() - 2
            // would have on an empty list.
            for (size_t n = 0; n + 2 < corners.size(); n += 3)
                job->AddTriangle(piece.matrix * corners[n], piece.matrix * corners[n + 1],
                                 piece.matrix * corners[n + 2]);
        }
        // All triangles are in the job before it is submitted, as a worker may use it from then
        // on. With the geometry emptied, a second StartBuild returns false instead of submitting
        // the same job twice.
        geometry.clear();
        owner->pool->Submit(job);
        return true;
    }

    bool NavTile::IsBuilding() const { return job && !job->IsFinished(); }

    void NavTile::RemoveFromNavMesh(NavMesh& owner)
    {
        // The tile was added with DT_TILE_FREE_DATA, so Detour frees its data itself and there is
        // nothing to take back through the null pointers.
        if (tileref != 0)
            owner.detour->removeTile(tileref, nullptr, nullptr);
        tileref = 0;
    }

    // Takes over data, which must come from dtAlloc: Detour owns it on success, and it is freed
    // here on failure, so callers must not touch it afterwards. The old tile has to be removed
    // first, because Detour refuses a second one at the same grid position.
    bool NavTile::AddData(NavMesh& owner, unsigned char* data, int size)
    {
        if (dtStatusFailed(owner.detour->addTile(data, size, DT_TILE_FREE_DATA, 0, &tileref)))
        {
            Print("Error: dtNavMesh::addTile failed");
            dtFree(data);
            tileref = 0;
            return false;
        }
        owner.empty = false;
        return true;
    }

    bool NavTile::AddToNavMesh()
    {
        auto owner = mesh.lock();
        if (!owner)
            return false;
        geometry.clear();
        // Done before looking at the job, so a tile whose geometry has gone loses its old polygons
        // even when there is nothing to add.
        RemoveFromNavMesh(*owner);
        if (!job || !job->IsFinished())
            return false;
        int size = 0;
        unsigned char* data = job->TakeData(size);
        if (!data)
            return false;
        DrawPolyMesh(*owner);
        return AddData(*owner, data, size);
    }

    void NavTile::DrawPolyMesh(NavMesh& owner)
    {
        if (!job->polymesh)
            return;
        // Recast's drawing adds batches to the debugger, so the earlier ones must go first. With
        // debugging off the new batches stay there, ready for a later UpdateDebugModel.
        debugger->Clear();
        duDebugDrawPolyMesh(debugger.get(), *job->polymesh);
        if (owner.debugging)
            UpdateDebugModel();
        else
            ClearDebugMeshes();
    }

    void NavTile::ClearDebugMeshes()
    {
        if (debugmodel)
            debugmodel->Clear();
    }

    void NavTile::FreeBuildData()
    {
        job.reset();
        geometry.clear();
    }

    void NavTile::Invalidate()
    {
        // Needs the tile to be held by a shared_ptr, because of shared_from_this below. While
        // dirty is set, further calls do nothing.
        if (dirty)
            return;
        auto owner = mesh.lock();
        if (!owner)
            return;
        dirty = true;
        owner->dirtytiles.insert(std::static_pointer_cast<NavTile>(shared_from_this()));
    }

    bool NavTile::UpdateDebugModel()
    {
        auto owner = mesh.lock();
        if (!owner)
            return false;
        ClearDebugMeshes();
        if (!debugger->meshes.empty() && owner->world)
        {
            if (!debugmodel)
            {
                debugmodel = CreateModel(owner->world);
                debugmodel->SetNavObstacle(false);
                debugmodel->SetMatrix(owner->matrix, true);
                debugmodel->SetPickMode(0, false);
                debugmodel->Sync();
            }
            debugmodel->Clear();
            // All batches are merged into two meshes, one of lines (2 corners each) and one of
            // triangles (3), so the model stays at two pieces however many batches were drawn.
            auto lines = debugmodel->AddMesh(2, 0);
            lines->SetMaterial(owner->linematerial);
            auto triangles = debugmodel->AddMesh(3, 0);
            triangles->SetMaterial(owner->polygonmaterial);
            for (const auto& batch : debugger->meshes)
                batch->AppendTo(batch->primitivetype == MESH_LINES ? lines : triangles);
            lines->UpdateBounds();
            triangles->UpdateBounds();
            debugmodel->UpdateBounds(7);
        }
        debugger->Clear();
        return true;
    }

    // Copies only the place in the grid: the new tile has no job, geometry, debug model or Detour
    // tile. The bounds are copied because the constructor cannot work them out once the mesh is
    // gone.
    std::shared_ptr<NavTile> NavTile::Copy()
    {
        auto copy = std::make_shared<NavTile>(mesh, x, z);
        copy->bounds = bounds;
        return copy;
    }
}
