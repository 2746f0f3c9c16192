#pragma once

#include "core/Object.h"
#include "math/Vec3.h"

#include <cstdint>
#include <vector>

namespace Vornek
{
    struct PickInfo;
    class Vertex;
}

namespace Vornek::Physics
{
    // The triangle structure that ray picks of a mesh test against. Quads a, b, c, d become the triangles
    // (a, b, c) and (c, d, a). Primitives with a corner outside the vertex array are left out.
    class MeshCollider : public Object
    {
    public:
        // False unless there are vertices and indices and the type is triangles (3) or quads (4).
        bool Build(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices, int primitivetype);

        // The nearest hit along start..end when closest, else the first found; false on a miss. On a hit the pick's
        // position, distance, normal and face (the collider's triangle number) are written. The radius widens
        // nothing yet: the segment is tested as a line.
        bool RayTest(const Vec3& start, const Vec3& end, float radius, bool closest, PickInfo& pick) const;

        int CountTriangles() const { return int(triangles.size()); }

    private:
        struct Triangle
        {
            Vec3 a, b, c;
            int face;
        };
        std::vector<Triangle> triangles;
    };
}
