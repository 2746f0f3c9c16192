#pragma once

#include "physics/navigation/NavMesh.h"
#include "physics/navigation/NavTile.h"
#include "physics/navigation/NavTileJob.h"

namespace Vornek::Testing
{
    // A job for one tile of the mesh as a rebuild prepares it: the mesh's configuration over the tile grown by the
    // border, and an agent 1.8 high and 0.4 in radius that climbs 0.5 and walks slopes up to 45 degrees.
    inline void PrepareTileJob(Navigation::NavTileJob& job, const NavMesh& mesh, const Navigation::NavTile& tile, int x,
                               int z)
    {
        job.config = mesh.config;
        const float border = float(job.config.borderSize) * job.config.cs;
        job.config.bmin[0] = tile.bounds.min.x - border;
        job.config.bmin[1] = tile.bounds.min.y;
        job.config.bmin[2] = tile.bounds.min.z - border;
        job.config.bmax[0] = tile.bounds.max.x + border;
        job.config.bmax[1] = tile.bounds.max.y;
        job.config.bmax[2] = tile.bounds.max.z + border;
        job.x = x;
        job.z = z;
        job.bounds = tile.bounds;
        job.agentradius = 0.4f;
        job.agentheight = 1.8f;
        job.stepheight = 0.5f;
        job.walkableslope = 45;
    }
}
