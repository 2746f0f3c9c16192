/*
 * Builds planes from three points and finds where they meet segments or two other planes. The
 * intersection methods write their output point only when they return true.
 */
#include "math/dPlane.h"

#include "math/MathText.h"

#include <cmath>

namespace Vornek
{
    dPlane::dPlane(const dVec3& p0, const dVec3& p1, const dVec3& p2)
    {
        // The order of the points sets the facing: (1, 0, 0), (0, 0, 0), (0, 1, 0) give the normal
        // (0, 0, -1).
        const dVec3 n = (p2 - p1).Cross(p0 - p1).Normalize();
        *this = dPlane(n.x, n.y, n.z, -p1.Dot(n));
    }

    bool dPlane::IntersectsLine(const dVec3& p0, const dVec3& p1, dVec3& hit, bool twosided) const
    {
        // One-sided means from front to back.
        if (!twosided && (DistanceToPoint(p0) < 0 || DistanceToPoint(p1) > 0))
            return false;
        const dVec3 direction = p1 - p0;
        const double h = GetNormal().Dot(direction);
        if (std::fabs(h) < 0.0001)
            return false;
        // End distances 3 and -1 give h = -4 and t = 0.75.
        const double t = -DistanceToPoint(p0) / h;
        if (t < 0 || t > 1)
            return false;
        hit = p0 + direction * t;
        return true;
    }

    bool dPlane::IntersectsPlanes(const dPlane& b, const dPlane& c, dVec3& point) const
    {
        const dVec3 A = GetNormal(), B = b.GetNormal(), C = c.GetNormal();
        // Near zero, the planes have no single common point.
        const double det = A.Dot(B.Cross(C));
        if (std::fabs(float(det)) < 0.001)
            return false;
        point = (B.Cross(C) * d + C.Cross(A) * b.d + A.Cross(B) * c.d) / -det;
        return true;
    }

    void dPlane::Normalize()
    {
        const double length = GetNormal().Length();
        *this = dPlane(x / length, y / length, z / length, d / length);
    }

    WString dPlane::ToString() const { return MathText::Join({WString(x), WString(y), WString(z), WString(d)}); }
}
