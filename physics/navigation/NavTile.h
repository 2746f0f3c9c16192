#pragma once

#include "core/Object.h"
#include "math/Aabb.h"
#include "physics/navigation/NavGeom.h"

#include <DetourNavMesh.h>
#include <Recast.h>

#include <memory>
#include <vector>

namespace Vornek
{
    class Model;
    class NavMesh;
    class Stream;
}

namespace Vornek::Navigation
{
    class NavMeshDebugger;
    class NavTileJob;
    struct TileSlot;

    // One square cell of a navigation mesh's grid: the geometry gathered for its next build, the build job that runs
    // on one of the mesh's workers, the Detour tile it added and its debug drawing. Main thread only; the job is
    // the only thing a worker touches.
    class NavTile : public Object
    {
    public:
        NavTile(std::weak_ptr<NavMesh> mesh, int x, int z);
        ~NavTile() override;

        // Starts a fresh build job with the mesh's settings and an empty heightfield; false when the heightfield
        // cannot be made or the mesh is gone.
        virtual bool Prepare();
        // Copies the gathered geometry into the job and hands it to the mesh's workers; false without geometry.
        virtual bool StartBuild();
        // True while a started job has not finished.
        bool IsBuilding() const;
        // Removes the tile's old polygons, then adds the finished job's data, if any; true when a tile was added.
        virtual bool AddToNavMesh();
        // Drops the job (a running one finishes on its worker and frees itself) and the geometry.
        virtual void FreeBuildData();
        // Queues the tile in its mesh's dirty set, once.
        virtual void Invalidate();
        // (Re)builds the debug model from the drawing of the last added poly mesh.
        virtual bool UpdateDebugModel();
        // The tile's stream form: the debug model's meshes, then the Detour tile data as the Detour mesh holds it.
        virtual void Save(std::shared_ptr<Stream> stream);
        // Reads the stream form; false, with an "Error: …" line and the tile left without polygons, for anything
        // that is not a well-formed tile of this grid cell.
        virtual bool Load(std::shared_ptr<Stream> stream);
        virtual std::shared_ptr<NavTile> Copy();

        const int x;
        const int z;
        Aabb bounds;
        std::shared_ptr<Model> debugmodel;
        std::weak_ptr<NavMesh> mesh;
        std::shared_ptr<NavMeshDebugger> debugger;
        std::vector<NavGeom> geometry;
        std::shared_ptr<NavTileJob> job;
        bool dirty = false;
        dtTileRef tileref = 0;

    private:
        void RemoveFromNavMesh(NavMesh& owner);
        void DrawPolyMesh(NavMesh& owner);
        bool AddData(NavMesh& owner, unsigned char* data, int size);
        TileSlot Slot(const NavMesh& owner) const;
        void ClearDebugMeshes();
    };
}
