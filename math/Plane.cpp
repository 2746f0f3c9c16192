/*
 * Builds planes from points and intersects them with lines and other planes. The work rests on the
 * signed distance n·p + d, which scales with the length of the normal, so the fixed tolerances are
 * strictest for unit normals.
 */
#include "math/Plane.h"

#include "math/MathText.h"
#include "math/Triangle.h"

#include <cmath>

namespace Vornek
{
    Plane::Plane(const Vec3& p0, const Vec3& p1, const Vec3& p2)
    {
        const Vec3 n = (p2 - p1).Cross(p0 - p1).Normalize();
        *this = Plane(n.x, n.y, n.z, -p1.Dot(n));
    }

    Plane::Plane(const Triangle& triangle) : Plane(triangle.p0, triangle.p1, triangle.p2) {}

    bool Plane::IntersectsLine(const Vec3& p0, const Vec3& p1, Vec3& hit, bool twosided, bool infinite,
                               float epsilon) const
    {
        const Vec3 n = GetNormal();
        const Vec3 direction = p1 - p0;
        if (!twosided)
        {
            if (infinite && direction.Normalize().Dot(n) == 0)
                return false;
            // Here epsilon is a distance: p0 must lie at least that far in front and p1 at least
            // that far behind.
            if (!infinite && (DistanceToPoint(p0) < epsilon || DistanceToPoint(p1) > -epsilon))
                return false;
        }
        const float h = n.Dot(direction);
        if (std::fabs(h) < 0.0001f)
            return false;
        // The distance changes by h from p0 to p1, so it reaches zero at this fraction: distance 3
        // and h = -4 give t = 0.75.
        const float t = -DistanceToPoint(p0) / h;
        // Here epsilon is a fraction of the segment, not a distance.
        if (!infinite && (t < epsilon || t > 1 - epsilon))
            return false;
        hit = p0 + direction * t;
        return true;
    }

    bool Plane::IntersectsPlanes(const Plane& b, const Plane& c, Vec3& point) const
    {
        const Vec3 A = GetNormal(), B = b.GetNormal(), C = c.GetNormal();
        const float det = A.Dot(B.Cross(C));
        if (std::fabs(det) < 0.001f)
            return false;
        // Cramer's rule: the planes x = 2, y = 3, z = 4 have d = -2, -3, -4 and det = 1, giving
        // (2, 3, 4).
        point = (B.Cross(C) * d + C.Cross(A) * b.d + A.Cross(B) * c.d) / -det;
        return true;
    }

    void Plane::Normalize()
    {
        const float r = 1 / GetNormal().Length();
        *this = Plane(x * r, y * r, z * r, d * r);
    }

    WString Plane::ToString() const { return MathText::Join({WString(x), WString(y), WString(z), WString(d)}); }
}
