#pragma once

#include "math/dVec3.h"

#include <string>

namespace sol
{
    class state;
    class table;
    struct this_state;
}

namespace Vornek
{
    class WString;
    class Aabb;
    class dPlane;

    // Double-precision twin of Aabb; the derived values follow the same Update rule.
    class dAabb
    {
    public:
        dVec3 min, max, center, size;
        double radius;

        constexpr dAabb() : radius(0) {}
        dAabb(const dVec3& min, const dVec3& max);
        dAabb(double x0, double y0, double z0, double x1, double y1, double z1);

        void Update();
        void Merge(const dAabb& other);
        void Encompass(const dAabb& other) { Merge(other); }
        dAabb operator+(const dAabb& other) const;
        bool operator<(const dAabb& other) const;
        bool SharesBound(const dAabb& other) const;
        bool ContainsAabb(const dAabb& other) const;
        bool IntersectsPoint(const dVec3& p, double margin = 0) const;
        bool IntersectsAabb(const dAabb& other, double margin = 0) const;
        bool IntersectsAabb(const Aabb& other, double margin = 0) const;
        bool IntersectsLine(const dVec3& p0, const dVec3& p1, double margin = 0) const;
        // 0 when the plane cuts the box (or every corner lies on it), 1 when the box is in front, -1 behind.
        int IntersectsPlane(const dPlane& plane) const;
        dVec3 ClosestPoint(const dVec3& p, double radius = 0) const;
        double DistanceToPoint(const dVec3& p, double radius = 0) const;
        // 0 inside the box grown by radius (a per-axis test), else the distance to the box minus radius.
        double Distance(const dVec3& p, double radius) const;
        // "min.x, min.y, min.z, max.x, max.y, max.z" with six decimals each.
        std::string ToAnsiString() const;

        // min and max, each as "x, y, z", joined by "; ".
        WString ToString() const;
        // A new table of the components for the script debugger.
        sol::table debug(sol::this_state state) const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };
}
