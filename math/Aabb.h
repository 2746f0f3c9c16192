#pragma once

#include "math/Plane.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    class WString;

    // Axis-aligned box. center, size and radius are derived from min and max by Update, which every constructor
    // and mutator taking corners calls; a direct write to min or max leaves them stale until Update.
    class Aabb
    {
    public:
        Vec3 min, max, center, size;
        float radius;

        constexpr Aabb() : radius(0) {}
        // Corners copied unchanged (nothing forces min <= max).
        Aabb(const Vec3& min, const Vec3& max);
        // Two opposite corners in any order.
        Aabb(float x0, float y0, float z0, float x1, float y1, float z1);

        void Update();
        void Merge(const Aabb& other);
        void Merge(const Vec3& p);
        void Encompass(const Aabb& other) { Merge(other); }
        Aabb operator+(const Aabb& other) const;
        // Lexicographic over min.x, min.y, min.z, max.x, max.y, max.z: a strict weak ordering.
        bool operator<(const Aabb& other) const;
        // True unless all six bounds differ.
        bool SharesBound(const Aabb& other) const;
        bool ContainsAabb(const Aabb& other) const;
        // Bounds inclusive; the margin grows the box on every side for this test (negative shrinks it).
        bool IntersectsPoint(const Vec3& p, float margin = 0) const;
        bool IntersectsAabb(const Aabb& other, float margin = 0) const;
        // Whether the segment p0-p1 touches the box grown by the margin.
        bool IntersectsLine(const Vec3& p0, const Vec3& p1, float margin = 0) const;
        // Whether the segment enters the box through a face; hit receives the point. From a start inside the box,
        // hit is where the line toward p1 leaves the box, never a face behind the start.
        bool IntersectsLine(const Vec3& p0, const Vec3& p1, Vec3& hit) const;
        // True when corners lie strictly on both sides of the plane. Inline: culling tests every box against the
        // six planes of a frustum.
        bool IntersectsPlane(const Plane& plane) const
        {
            const float centreDistance = plane.DistanceToPoint(center);
            // The early exit compares lengths: the centre's distance is divided by the normal's length.
            if (centreDistance > 0 &&
                centreDistance * centreDistance > radius * radius * plane.GetNormal().Dot(plane.GetNormal()))
                return false;
            // The corner with the larger term on every axis has the largest distance (rounding is monotonic),
            // the other one the smallest.
            const bool x = plane.x * max.x >= plane.x * min.x;
            const bool y = plane.y * max.y >= plane.y * min.y;
            const bool z = plane.z * max.z >= plane.z * min.z;
            return plane.DistanceToPoint(x ? max.x : min.x, y ? max.y : min.y, z ? max.z : min.z) > 0 &&
                   plane.DistanceToPoint(x ? min.x : max.x, y ? min.y : max.y, z ? min.z : max.z) < 0;
        }
        // The farthest corner's distance for a box in front, the most negative one behind, 0 when cut.
        float DistanceToPlane(const Plane& plane) const;
        // The point of the box nearest p, or p itself when the sphere of that radius around p reaches the box.
        Vec3 ClosestPoint(const Vec3& p, float radius = 0) const;
        float DistanceToPoint(const Vec3& p, float radius = 0) const;

        // min and max, each as "x, y, z", joined by "; ".
        WString ToString() const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };
}
