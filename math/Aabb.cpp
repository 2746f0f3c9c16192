/*
 * Implements the box's constructors, merging and queries, most of them by forwarding to
 * BoxAlgorithms. The constructors taking corners end in Update, which refreshes the derived
 * fields. The two IntersectsLine overloads work differently: one only answers whether the segment
 * touches the box, the other tests the six face planes to find a point.
 */
#include "math/Aabb.h"

#include "math/BoxAlgorithms.h"
#include "math/MathText.h"
#include "math/Plane.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    using namespace BoxAlgorithms;

    Aabb::Aabb(const Vec3& min, const Vec3& max) : min(min), max(max)
    {
        Update();
    }

    Aabb::Aabb(float x0, float y0, float z0, float x1, float y1, float z1)
        : min(std::min(x0, x1), std::min(y0, y1), std::min(z0, z1)),
          max(std::max(x0, x1), std::max(y0, y1), std::max(z0, z1))
    {
        Update();
    }

    void Aabb::Update() { Derive(*this); }

    void Aabb::Merge(const Aabb& other) { Grow(*this, other.min, other.max); }

    // A point is merged as a box whose two corners coincide.
    void Aabb::Merge(const Vec3& p) { Grow(*this, p, p); }

    Aabb Aabb::operator+(const Aabb& other) const
    {
        Aabb sum = *this;
        sum.Merge(other);
        return sum;
    }

    bool Aabb::operator<(const Aabb& other) const { return BoundsLess(*this, other); }
    bool Aabb::SharesBound(const Aabb& other) const { return AnyBoundEqual(*this, other); }
    bool Aabb::ContainsAabb(const Aabb& other) const { return Contains(*this, other); }
    bool Aabb::IntersectsPoint(const Vec3& p, float margin) const { return ContainsPoint(*this, p, margin); }
    bool Aabb::IntersectsAabb(const Aabb& other, float margin) const { return Overlaps(*this, other, margin); }

    bool Aabb::IntersectsLine(const Vec3& p0, const Vec3& p1, float margin) const
    {
        // The margin goes into temporary corners, so the box itself keeps its bounds.
        return SegmentTouches(min - margin, max + margin, p0, p1);
    }

    bool Aabb::IntersectsLine(const Vec3& p0, const Vec3& p1, Vec3& hit) const
    {
        const bool inside = IntersectsPoint(p0, 0);
        // The normals point outward and the last term puts each plane on its face: with max.x = 2,
        // the second plane gives x - 2, which is 0 on the face and positive outside.
        const Plane faces[6] = {{-1, 0, 0, min.x}, {1, 0, 0, -max.x}, {0, -1, 0, min.y},
                                {0, 1, 0, -max.y}, {0, 0, -1, min.z}, {0, 0, 1, -max.z}};
        const Vec3 direction = p1 - p0;
        for (const Plane& face : faces)
        {
            Vec3 point;
            if (!face.IntersectsLine(p0, p1, point, false, inside, 0))
                continue;
            // From inside, the infinite line also crosses the faces behind the start.
            if (inside && (point - p0).Dot(direction) < 0)
                continue;
            // Written before the bounds test, so hit is meaningful only when the result is true. A
            // face's plane is unbounded, and the crossing may lie beside the box.
            hit = point;
            if (IntersectsPoint(point, 0))
                return true;
        }
        return false;
    }

    float Aabb::DistanceToPlane(const Plane& plane) const
    {
        const CornerRange range = CornerDistances(plane, min, max);
        // Corner distances from 2 to 5 give 5, from -1 to 3 give 0, and from -5 to -2 fall through
        // to the last line and give -5.
        if (range.highest > 0)
            return range.lowest < 0 ? 0 : range.highest;
        return std::min(range.lowest, 0.0f);
    }

    Vec3 Aabb::ClosestPoint(const Vec3& p, float radius) const { return Nearest(*this, p, radius); }

    float Aabb::DistanceToPoint(const Vec3& p, float radius) const
    {
        return DistanceBeyond(*this, p, radius);
    }

    WString Aabb::ToString() const { return MathText::Join({min.ToString(), max.ToString()}, "; "); }
}
