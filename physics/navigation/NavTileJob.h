#pragma once

#include "math/Aabb.h"

#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <atomic>
#include <vector>

namespace Vornek::Navigation
{
    // Everything one tile build needs, copied on the main thread before the build starts, and what the build makes.
    // A worker holds only the job, never the tile or its navigation mesh, so whichever side lets go last frees it.
    class NavTileJob
    {
    public:
        NavTileJob() = default;
        NavTileJob(const NavTileJob&) = delete;
        NavTileJob& operator=(const NavTileJob&) = delete;
        ~NavTileJob();

        // The heightfield over the tile and its border; false (with the "Error: …" line) when Recast refuses it.
        bool CreateHeightfield();
        // Adds a triangle given in the navigation mesh's space unless its box, grown by two agent radii, misses the
        // tile. The corners wind the engine's way.
        void AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c);
        int CountTriangles() const { return int(corners.size() / 9); }

        // Worker: rasterises the triangles and runs the Recast pipeline into Detour tile data. False at the first
        // failed stage, leaving no data.
        bool Run();

        // Detour tile data made by Run, handed over (the caller frees it with dtFree); size in bytes.
        unsigned char* TakeData(int& size);
        bool IsFinished() const { return finished.load(std::memory_order_acquire); }
        void MarkFinished() { finished.store(true, std::memory_order_release); }

        // Settings, fixed before the job is submitted.
        rcConfig config{};
        int x = 0;
        int z = 0;
        Aabb bounds;
        float agentradius = 0;
        float agentheight = 0;
        float stepheight = 0;
        float walkableslope = 0;

        // Kept after Run for the tile's debug drawing.
        rcPolyMesh* polymesh = nullptr;

    private:
        void RasterizeTriangles();
        bool RunPipeline();
        bool MakeTileData();
        dtNavMeshCreateParams FillCreateParams() const;

        std::vector<float> corners;
        std::vector<unsigned char> areas;
        rcContext context{false};
        rcHeightfield* heightfield = nullptr;
        rcCompactHeightfield* compact = nullptr;
        rcContourSet* contours = nullptr;
        rcPolyMeshDetail* detail = nullptr;
        unsigned char* data = nullptr;
        int datasize = 0;
        std::atomic<bool> finished{false};
    };
}
