/*
 * Implements the double-precision axis-aligned box on top of the shared BoxAlgorithms templates.
 * The bounds min and max are the source data, and Update derives the remaining fields from them.
 * Code that writes min or max directly has to call Update before using anything that reads center
 * or radius, such as IntersectsPlane.
 */
#include "math/dAabb.h"

#include "math/Aabb.h"
#include "math/BoxAlgorithms.h"
#include "math/dPlane.h"
#include "math/MathText.h"

#include <algorithm>
#include <cstdio>

namespace Vornek
{
    using namespace BoxAlgorithms;

    // The corners are stored as given, without sorting; the six-number constructor sorts each
    // axis, so x0 = 5 and x1 = 1 become min.x = 1 and max.x = 5.
    dAabb::dAabb(const dVec3& min, const dVec3& max) : min(min), max(max)
    {
        Update();
    }

    dAabb::dAabb(double x0, double y0, double z0, double x1, double y1, double z1)
        : min(std::min(x0, x1), std::min(y0, y1), std::min(z0, z1)),
          max(std::max(x0, x1), std::max(y0, y1), std::max(z0, z1))
    {
        Update();
    }

    void dAabb::Update() { Derive(*this); }

    void dAabb::Merge(const dAabb& other) { Grow(*this, other.min, other.max); }

    dAabb dAabb::operator+(const dAabb& other) const
    {
        dAabb sum = *this;
        sum.Merge(other);
        return sum;
    }

    bool dAabb::operator<(const dAabb& other) const { return BoundsLess(*this, other); }
    bool dAabb::SharesBound(const dAabb& other) const { return AnyBoundEqual(*this, other); }
    bool dAabb::ContainsAabb(const dAabb& other) const { return Contains(*this, other); }
    bool dAabb::IntersectsPoint(const dVec3& p, double margin) const { return ContainsPoint(*this, p, margin); }
    bool dAabb::IntersectsAabb(const dAabb& other, double margin) const { return Overlaps(*this, other, margin); }
    bool dAabb::IntersectsAabb(const Aabb& other, double margin) const { return Overlaps(*this, other, margin); }

    bool dAabb::IntersectsLine(const dVec3& p0, const dVec3& p1, double margin) const
    {
        return SegmentTouches(min - margin, max + margin, p0, p1);
    }

    int dAabb::IntersectsPlane(const dPlane& plane) const
    {
        // The plane's normal need not have unit length: distances come out scaled by that length,
        // so the radius is scaled alike. With normal (0, 2, 0) and radius 3 the reach is 6, and a
        // centre distance of 7 settles the answer without looking at corners.
        const double centreDistance = plane.DistanceToPoint(center);
        const double reach = radius * plane.GetNormal().Length();
        if (centreDistance > reach)
            return 1;
        if (centreDistance < -reach)
            return -1;
        // Near the plane the corners decide. A box that only touches it counts as in front or
        // behind, according to where its other corners lie.
        const CornerRange range = CornerDistances(plane, min, max);
        if (range.highest > 0)
            return range.lowest < 0 ? 0 : 1;
        return range.lowest < 0 ? -1 : 0;
    }

    dVec3 dAabb::ClosestPoint(const dVec3& p, double radius) const { return Nearest(*this, p, radius); }

    double dAabb::DistanceToPoint(const dVec3& p, double radius) const
    {
        return DistanceBeyond(*this, p, radius);
    }

    double dAabb::Distance(const dVec3& p, double radius) const
    {
        if (IntersectsPoint(p, radius))
            return 0;
        // Clamping p to the box gives its closest point. For a box from 0 to 1 on each axis, p =
        // (4, 5, 1) clamps to (1, 1, 1), which is 5 away, so radius 1 yields 4.
        return std::max(Min(Max(p, min), max).Distance(p) - radius, 0.0);
    }

    std::string dAabb::ToAnsiString() const
    {
        // The first call only measures. The length excludes the terminator, hence the size() + 1
        // in the second call.
        const int length = std::snprintf(nullptr, 0, "%lf, %lf, %lf, %lf, %lf, %lf", min.x, min.y, min.z, max.x,
                                         max.y, max.z);
        std::string text(std::size_t(length), '\0');
        std::snprintf(text.data(), text.size() + 1, "%lf, %lf, %lf, %lf, %lf, %lf", min.x, min.y, min.z, max.x,
                      max.y, max.z);
        return text;
    }

    WString dAabb::ToString() const { return MathText::Join({min.ToString(), max.ToString()}, "; "); }
}
