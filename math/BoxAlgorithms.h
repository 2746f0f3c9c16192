#pragma once

#include "math/ScalarMath.h"

// Operations shared by the float and double boxes. Included by the box sources only.
namespace Vornek::BoxAlgorithms
{
    template <typename Box> void Derive(Box& box)
    {
        box.size = box.max - box.min;
        box.center = box.min + box.size * 0.5;
        box.radius = box.size.Length() * 0.5;
    }

    template <typename Box, typename V> void Grow(Box& box, const V& low, const V& high)
    {
        box.min = Min(box.min, low);
        box.max = Max(box.max, high);
        box.Update();
    }

    // The point of the box nearest p, or p itself when the sphere of that radius around p reaches the box.
    template <typename Box, typename V, typename S> V Nearest(const Box& box, const V& p, S radius)
    {
        const V q = Min(Max(p, box.min), box.max);
        if (radius != 0 && (q - p).Length() < radius)
            return p;
        return q;
    }

    template <typename Box, typename V, typename S> S DistanceBeyond(const Box& box, const V& p, S radius)
    {
        const S distance = (Nearest(box, p, radius) - p).Length() - radius;
        return distance > 0 ? distance : 0;
    }

    template <typename Box> bool BoundsLess(const Box& a, const Box& b)
    {
        const decltype(a.radius) left[6] = {a.min.x, a.min.y, a.min.z, a.max.x, a.max.y, a.max.z};
        const decltype(a.radius) right[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
        for (int n = 0; n < 6; ++n)
        {
            if (left[n] < right[n])
                return true;
            if (right[n] < left[n])
                return false;
        }
        return false;
    }

    template <typename Box> bool AnyBoundEqual(const Box& a, const Box& b)
    {
        return a.min.x == b.min.x || a.min.y == b.min.y || a.min.z == b.min.z || a.max.x == b.max.x ||
               a.max.y == b.max.y || a.max.z == b.max.z;
    }

    template <typename Box> bool Contains(const Box& outer, const Box& inner)
    {
        return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.min.z >= outer.min.z &&
               inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
    }

    template <typename Box, typename V, typename S> bool ContainsPoint(const Box& box, const V& p, S margin)
    {
        return box.min.x - margin <= p.x && p.x <= box.max.x + margin && box.min.y - margin <= p.y &&
               p.y <= box.max.y + margin && box.min.z - margin <= p.z && p.z <= box.max.z + margin;
    }

    template <typename A, typename B, typename S> bool Overlaps(const A& a, const B& b, S margin)
    {
        return b.min.x <= a.max.x + margin && a.min.x - margin <= b.max.x && b.min.y <= a.max.y + margin &&
               a.min.y - margin <= b.max.y && b.min.z <= a.max.z + margin && a.min.z - margin <= b.max.z;
    }

    // Slab test of the segment p0-p1 against the box lo..hi; touching counts. A zero extent on an axis gives an
    // infinite reciprocal, which makes that slab all or nothing.
    template <typename V> bool SegmentTouches(const V& lo, const V& hi, const V& p0, const V& p1)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            if ((p0[axis] > hi[axis] && p1[axis] > hi[axis]) || (p0[axis] < lo[axis] && p1[axis] < lo[axis]))
                return false;
        }
        decltype(p0.x) start[3], end[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            const auto r = 1 / (p0[axis] - p1[axis]);
            const auto toLow = (lo[axis] - p0[axis]) * r, toHigh = (hi[axis] - p0[axis]) * r;
            start[axis] = r >= 0 ? toLow : toHigh;
            end[axis] = r >= 0 ? toHigh : toLow;
        }
        if (start[0] > end[1] || start[1] > end[0])
            return false;
        const auto combinedStart = start[0] > start[1] ? start[0] : start[1];
        const auto combinedEnd = end[0] < end[1] ? end[0] : end[1];
        return !(combinedStart > end[2] || start[2] > combinedEnd);
    }

    template <typename S> struct CornerRange
    {
        S highest, lowest;
    };

    // The largest and smallest signed distance of the eight corners, each evaluated as the plane evaluates a
    // point; rounding is monotonic, so the corner built from the larger term on every axis has the largest value.
    template <typename P, typename V> auto CornerDistances(const P& plane, const V& min, const V& max)
    {
        const bool x = plane.x * max.x >= plane.x * min.x;
        const bool y = plane.y * max.y >= plane.y * min.y;
        const bool z = plane.z * max.z >= plane.z * min.z;
        const V high(x ? max.x : min.x, y ? max.y : min.y, z ? max.z : min.z);
        const V low(x ? min.x : max.x, y ? min.y : max.y, z ? min.z : max.z);
        return CornerRange<decltype(plane.d)>{plane.DistanceToPoint(high), plane.DistanceToPoint(low)};
    }
}
