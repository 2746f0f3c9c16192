/*
 * Turns an indexed mesh into a flat list of triangles and finds where a segment crosses them.
 * Build replaces the list, copying the positions, so the vertex and index arrays need not outlive
 * the call. RayTest walks the whole list in build order and leaves it unchanged.
 */
#include "physics/MeshCollider.h"

#include "scene/PickInfo.h"
#include "scene/Vertex.h"

#include <cmath>

namespace Vornek::Physics
{
    bool MeshCollider::Build(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices, int type)
    {
        // Cleared before the checks, so a refused build leaves an empty collider instead of the
        // previous mesh.
        triangles.clear();
        if (vertices.empty() || indices.empty() || (type != 3 && type != 4))
            return false;
        const size_t count = vertices.size();
        const auto position = [&](uint32_t index) { return vertices[index].position; };
        // Leftover indices that fill no primitive are dropped: 8 indices of type 3 give primitives
        // at 0 and 3 only.
        for (size_t first = 0; first + type <= indices.size(); first += type)
        {
            const uint32_t* corner = &indices[first];
            bool inside = true;
            for (int n = 0; n < type; ++n)
                inside = inside && corner[n] < count;
            if (!inside)
                continue;
            triangles.push_back({position(corner[0]), position(corner[1]), position(corner[2]), int(triangles.size())});
            if (type == 4)
                triangles.push_back({position(corner[2]), position(corner[3]), position(corner[0]), int(triangles.size())});
        }
        return true;
    }

    bool MeshCollider::RayTest(const Vec3& start, const Vec3& end, float, bool closest, PickInfo& pick) const
    {
        const Vec3 direction = end - start;
        // Fractions run from 0 at start to 1 at end, so 2 lets the first hit in.
        float best = 2.0f;
        const Triangle* hit = nullptr;
        for (const Triangle& triangle : triangles)
        {
            // Both facings count: the segment meets the triangle's plane inside its edges.
            const Vec3 e1 = triangle.b - triangle.a;
            const Vec3 e2 = triangle.c - triangle.a;
            const Vec3 p = direction.Cross(e2);
            const float determinant = e1.Dot(p);
            // Zero means the segment runs parallel to the plane or the triangle has no area.
            if (determinant == 0.0f || !std::isfinite(determinant))
                continue;
            const float inverse = 1.0f / determinant;
            const Vec3 s = start - triangle.a;
            const float u = s.Dot(p) * inverse;
            if (u < 0.0f || u > 1.0f)
                continue;
            const Vec3 q = s.Cross(e1);
            const float v = direction.Dot(q) * inverse;
            if (v < 0.0f || u + v > 1.0f)
                continue;
            const float fraction = e2.Dot(q) * inverse;
            if (fraction < 0.0f || fraction > 1.0f || fraction >= best)
                continue;
            best = fraction;
            hit = &triangle;
            if (!closest)
                break;
        }
        if (!hit)
            return false;
        pick.position = start + direction * best;
        pick.distance = direction.Length() * best;
        // The normal follows the winding a, b, c and is not turned towards the start.
        pick.normal = (hit->b - hit->a).Cross(hit->c - hit->a).Normalize();
        pick.face = hit->face;
        return true;
    }
}
