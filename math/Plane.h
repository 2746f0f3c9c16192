#pragma once

#include "math/Vec3.h"

namespace sol
{
    class state;
    class table;
    struct this_state;
}

namespace Vornek
{
    class WString;
    class Triangle;

    // Plane x·p.x + y·p.y + z·p.z + d = 0. Distances are n·p + d without division by |n|; positive in front.
    class Plane
    {
    public:
        float x, y, z, d;

        constexpr Plane() : x(0), y(0), z(0), d(0) {}
        constexpr Plane(float x, float y, float z, float d) : x(x), y(y), z(z), d(d) {}
        // Through point with the given normal, taken unchanged.
        constexpr Plane(const Vec3& point, const Vec3& normal) : Plane(normal.x, normal.y, normal.z, -point.Dot(normal)) {}
        // Through three points, with the unit right-hand normal of their order; collinear points give all zeros.
        Plane(const Vec3& p0, const Vec3& p1, const Vec3& p2);
        explicit Plane(const Triangle& triangle);

        constexpr bool operator==(const Plane& p) const { return x == p.x && y == p.y && z == p.z && d == p.d; }
        constexpr bool operator!=(const Plane& p) const { return !(*this == p); }

        constexpr float DistanceToPoint(const Vec3& p) const { return x * p.x + y * p.y + z * p.z + d; }
        constexpr float DistanceToPoint(float px, float py, float pz) const { return x * px + y * py + z * pz + d; }
        constexpr Vec3 GetNormal() const { return {x, y, z}; }
        // Where the line p0-p1 meets the plane. One-sided (twosided false) it must run from front to back; finite
        // it must cross between p0 and p1, epsilon away from both ends. hit is written only on success.
        bool IntersectsLine(const Vec3& p0, const Vec3& p1, Vec3& hit, bool twosided, bool infinite, float epsilon) const;
        // The point common to this plane, b and c; false (point untouched) when two are nearly parallel.
        bool IntersectsPlanes(const Plane& b, const Plane& c, Vec3& point) const;
        constexpr Plane Inverse() const { return {-x, -y, -z, -d}; }
        constexpr void Flip() { *this = Inverse(); }
        // Scales the whole equation (d too) so that the normal has unit length: the plane stays where it is.
        void Normalize();

        // The components joined by ", ", each as WString writes the number.
        WString ToString() const;
        // A new table of the components for the script debugger.
        sol::table debug(sol::this_state state) const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };
}
