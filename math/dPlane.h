#pragma once

#include "math/dVec3.h"

namespace Vornek
{
    class WString;

    // Double-precision twin of Plane (no script binding).
    class dPlane
    {
    public:
        double x, y, z, d;

        constexpr dPlane() : x(0), y(0), z(0), d(0) {}
        constexpr dPlane(double x, double y, double z, double d) : x(x), y(y), z(z), d(d) {}
        constexpr dPlane(const dVec3& point, const dVec3& normal)
            : dPlane(normal.x, normal.y, normal.z, -point.Dot(normal))
        {
        }
        dPlane(const dVec3& p0, const dVec3& p1, const dVec3& p2);

        constexpr double DistanceToPoint(const dVec3& p) const { return x * p.x + y * p.y + z * p.z + d; }
        constexpr double DistanceToPoint(double px, double py, double pz) const { return x * px + y * py + z * pz + d; }
        constexpr dVec3 GetNormal() const { return {x, y, z}; }
        // The finite, epsilon-free crossing between p0 and p1.
        bool IntersectsLine(const dVec3& p0, const dVec3& p1, dVec3& hit, bool twosided) const;
        bool IntersectsPlanes(const dPlane& b, const dPlane& c, dVec3& point) const;
        constexpr dPlane Inverse() const { return {-x, -y, -z, -d}; }
        constexpr void Flip() { *this = Inverse(); }
        // Scales the whole equation (d too) to a unit normal.
        void Normalize();

        // The components joined by ", ", each as WString writes the number.
        WString ToString() const;
    };
}
