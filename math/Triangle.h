#pragma once

#include "math/Aabb.h"
#include "math/Plane.h"

#include <cstdint>

namespace Vornek
{
    // Triangle with its plane and bounding box, for picking, navigation and cutting by planes. plane and bounds
    // are derived from the corners by Update; after changing the corners (or Flip) call Update before reading them.
    class Triangle
    {
    public:
        Vec3 p0, p1, p2;
        Plane plane;
        Aabb bounds;
        int32_t reserved = 0;

        Triangle() = default;
        Triangle(const Vec3& p0, const Vec3& p1, const Vec3& p2);
        Triangle(const Triangle&) = default;
        Triangle& operator=(const Triangle&) = default;

        virtual void Update();
        // Cuts the triangle by a plane; corners closer than epsilon count as on it. Returns 2 (nothing behind) or
        // -2 (nothing in front) with the outputs untouched; 0 with two pieces in out1 and out2 (a corner on the
        // plane); 1 or -1 with three pieces (two corners in front, or behind): out1 behind, out2 on the side of the
        // two corners, out3 in front. Pieces keep this triangle's winding; their plane and bounds are not updated.
        virtual int Split(const Plane& cut, Triangle& out1, Triangle& out2, Triangle& out3, float epsilon);
        // The segment a-b (radius 0), or a sphere of that radius moving from a to b, against the front side.
        // hit receives the segment's point on the plane, or the sphere's centre at first contact.
        virtual bool IntersectsLine(const Vec3& a, const Vec3& b, Vec3& hit, float radius);
        // p1 for 1, p2 for 2, p0 for any other index.
        virtual Vec3& GetVertex(int index);
        // The unit normal of the current corners, (0, 0, 0) when degenerate.
        virtual Vec3 GetNormal();
        virtual float GetArea();
        // Exchanges p0 and p1; plane and bounds are left as they were.
        virtual void Flip();
    };
}
