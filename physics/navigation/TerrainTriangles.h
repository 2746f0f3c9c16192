#pragma once

#include "math/Aabb.h"
#include "math/Vec3.h"

#include <vector>

namespace Vornek
{
    class Terrain;
}

namespace Vornek::Navigation
{
    // The surface triangles of a terrain's cells under a box given in the terrain's own space, three corners each,
    // wound the engine's way; cells made holes give none, so agents never walk over them.
    std::vector<Vec3> TerrainTriangles(Terrain& terrain, const Aabb& box);
}
