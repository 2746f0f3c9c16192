#pragma once

#include "math/Vec3.h"

#include <vector>

namespace Vornek
{
    class Collider;
}

namespace Vornek::Navigation
{
    // The triangles of a collider in its own space, three corners each, wound the engine's way (faces turned
    // outward have normals pointing out). Boxes, hulls and meshes are exact and compounds take their parts';
    // the round primitives stand in as their boxes; height fields give none.
    std::vector<Vec3> ColliderTriangles(const Collider& collider);
}
