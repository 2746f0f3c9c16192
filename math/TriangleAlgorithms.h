#pragma once

// The work shared by the float and double triangles: cutting by a plane and the swept-sphere contacts. V is the
// vector type (Vec3 or dVec3), S its scalar, T the triangle type (corners reached through GetVertex(0..2)).

#include <cmath>

namespace Vornek::TriangleAlgorithms
{
    // Where the edge from a to b crosses the plane: `twoSided(cut, a, b, point)` is the plane's own two-sided test; ends
    // too close in distance for it are interpolated by their distances, so a crossing is never left at the origin.
    template <class V, class P, class TwoSided>
    V Crossing(const P& cut, const V& a, const V& b, TwoSided twoSided)
    {
        V point;
        if (twoSided(cut, a, b, point))
            return point;
        using S = decltype(cut.DistanceToPoint(a));
        const S da = cut.DistanceToPoint(a), db = cut.DistanceToPoint(b);
        const S t = da == db ? S(0.5) : std::fmin(S(1), std::fmax(S(0), da / (da - db)));
        return a + (b - a) * t;
    }

    // 0 when the corner is within epsilon of the plane, else 1 in front (or exactly on it) and -1 behind.
    template <class S>
    int SideOf(S distance, S epsilon)
    {
        if (std::fabs(distance) < epsilon)
            return 0;
        return distance >= 0 ? 1 : -1;
    }

    template <class T, class V>
    void SetCorners(T& out, const V& a, const V& b, const V& c)
    {
        out.GetVertex(0) = a;
        out.GetVertex(1) = b;
        out.GetVertex(2) = c;
    }

    // Cuts the triangle with corners p (sides as SideOf gives them, normal its normal) into the outputs; `crossing`
    // gives the point where the edge between two corners meets the plane and `flip` reverses a piece's winding.
    // Returns 2 (nothing behind) or -2 (nothing in front) with the outputs untouched; 0 with two pieces (a corner on
    // the plane); 1 or -1 with three (two corners in front, or behind): the first behind, the second on the side of
    // the two corners, the third in front. Every piece keeps the triangle's winding.
    template <class T, class V, class Crossing, class Flip>
    int Split(const V (&p)[3], const int (&side)[3], const V& normal, T* const (&outputs)[3], Crossing crossing,
              Flip flip)
    {
        const bool anyBehind = side[0] < 0 || side[1] < 0 || side[2] < 0;
        const bool anyInFront = side[0] > 0 || side[1] > 0 || side[2] > 0;
        if (!anyBehind)
            return 2;
        if (!anyInFront)
            return -2;
        const auto keepWinding = [&](T& piece) {
            if (piece.GetNormal().Dot(normal) < 0)
                flip(piece);
        };

        for (int on = 0; on < 3; ++on)
        {
            if (side[on] != 0)
                continue;
            // One corner on the plane: the crossing of the opposite edge makes two pieces.
            const int first = on == 0 ? 1 : 0, second = on == 2 ? 1 : 2;
            const V x = crossing(p[first], p[second]);
            SetCorners(*outputs[0], p[first], p[on], x);
            SetCorners(*outputs[1], p[second], p[on], x);
            keepWinding(*outputs[0]);
            keepWinding(*outputs[1]);
            return 0;
        }

        // No corner on the plane: three pieces, chosen by the sides of p0, p1, p2.
        enum Point { P0, P1, P2, X01, X12, X02 };
        struct Cut
        {
            int sides[3];
            Point pieces[3][3];
        };
        static constexpr Cut cuts[6] = {
            {{1, 1, -1}, {{P2, X02, X12}, {P0, P1, X02}, {X02, P1, X12}}},
            {{1, -1, 1}, {{P1, X12, X01}, {P2, P0, X12}, {P0, X01, X12}}},
            {{-1, 1, 1}, {{X02, P0, X01}, {P1, P2, X01}, {P2, X02, X01}}},
            {{1, -1, -1}, {{P2, X02, X01}, {P1, P2, X01}, {X02, P0, X01}}},
            {{-1, 1, -1}, {{P2, P0, X01}, {P2, X01, X12}, {X01, P1, X12}}},
            {{-1, -1, 1}, {{P0, P1, X02}, {X02, P1, X12}, {P2, X02, X12}}},
        };
        const V points[6] = {p[0], p[1], p[2], crossing(p[0], p[1]), crossing(p[1], p[2]), crossing(p[0], p[2])};
        for (const Cut& c : cuts)
        {
            if (c.sides[0] != side[0] || c.sides[1] != side[1] || c.sides[2] != side[2])
                continue;
            for (int n = 0; n < 3; ++n)
            {
                SetCorners(*outputs[n], points[c.pieces[n][0]], points[c.pieces[n][1]], points[c.pieces[n][2]]);
                keepWinding(*outputs[n]);
            }
            break;
        }
        return side[0] + side[1] + side[2] > 0 ? 1 : -1;
    }

    // Whether the segment from a to end, which crosses the triangle's plane, crosses it inside the triangle
    // (Möller–Trumbore).
    template <class V>
    bool SegmentCrossesInside(const V& a, const V& end, const V& c0, const V& c1, const V& c2)
    {
        const V e1 = c1 - c0, e2 = c2 - c0, direction = end - a;
        const V P = direction.Cross(e2);
        const auto det = e1.Dot(P);
        if (-0.00001 < double(det) && double(det) < 0.00001)
            return false;
        const V fromCorner = a - c0;
        const auto u = fromCorner.Dot(P) / det;
        if (u < 0 || u > 1)
            return false;
        const auto v = direction.Dot(fromCorner.Cross(e1)) / det;
        return !(v < 0 || u + v > 1);
    }

    // Beyond the end of a motion: no contact.
    template <class S>
    constexpr S noContact = 2;

    // First t in [0, 1] at which a + t·d comes within r of the infinite line through p and q, with the nearest
    // point of the line between p and q; noContact when there is none.
    template <class V, class S>
    S EdgeContact(const V& a, const V& d, const V& p, const V& q, S r)
    {
        const V edge = (q - p).Normalize();
        const V m = a - p;
        const V dAcross = d - edge * d.Dot(edge), mAcross = m - edge * m.Dot(edge);
        const S A = dAcross.Dot(dAcross), B = 2 * mAcross.Dot(dAcross), C = mAcross.Dot(mAcross) - r * r;
        const S discriminant = B * B - 4 * A * C;
        if (A == 0 || discriminant < 0)
            return noContact<S>;
        const S t = (-B - std::sqrt(discriminant)) / (2 * A);
        const S along = (m + d * t).Dot(edge);
        if (t < 0 || t > 1 || along < 0 || along > (q - p).Length())
            return noContact<S>;
        return t;
    }

    // First t in [0, 1] at which a + t·d comes within r of the point v; noContact when there is none.
    template <class V, class S>
    S CornerContact(const V& a, const V& d, const V& v, S r)
    {
        const V m = a - v;
        const S A = d.Dot(d), B = 2 * m.Dot(d), C = m.Dot(m) - r * r;
        const S discriminant = B * B - 4 * A * C;
        if (A == 0 || discriminant < 0)
            return noContact<S>;
        const S t = (-B - std::sqrt(discriminant)) / (2 * A);
        return t < 0 || t > 1 ? noContact<S> : t;
    }

    // Whether q, a point of the triangle's plane, lies inside the triangle (edges included).
    template <class V>
    bool InsideTriangle(const V& q, const V (&corners)[3], const V& normal)
    {
        for (int n = 0; n < 3; ++n)
        {
            const V& from = corners[n];
            const V& to = corners[(n + 1) % 3];
            if ((to - from).Cross(q - from).Dot(normal) < 0)
                return false;
        }
        return true;
    }

    // A sphere of radius r moving from a to b whose centre crosses the plane raised by r at faceContact (already in
    // hit): true when it touches the face there, else when it touches an edge or a corner on the way, with hit
    // moved to the sphere's centre at the earliest such contact.
    template <class V, class S>
    bool SweptSphereContact(const V& a, const V& b, const V (&corners)[3], const V& normal, S r, V& hit)
    {
        if (InsideTriangle(hit - normal * r, corners, normal))
            return true;
        const V d = b - a;
        S first = noContact<S>;
        for (int n = 0; n < 3; ++n)
        {
            first = std::fmin(first, EdgeContact(a, d, corners[n], corners[(n + 1) % 3], r));
            first = std::fmin(first, CornerContact(a, d, corners[n], r));
        }
        if (first == noContact<S>)
            return false;
        hit = a + d * first;
        return true;
    }

    // The segment from a to b (radius 0), or a sphere of that radius moving from a to b, against the front side of
    // the triangle with these corners and plane; `oneSided(plane, a, b, point)` is the plane's own one-sided test.
    // hit receives the segment's point on the plane, or the sphere's centre at first contact with the face, an
    // edge or a corner.
    template <class V, class P, class S, class OneSided>
    bool LineHits(const P& plane, const V (&corners)[3], const V& a, const V& b, V& hit, S radius, OneSided oneSided)
    {
        // Copied first: the caller may pass the same vector as b and hit.
        const V end = b;
        if (radius == 0)
        {
            if (plane.DistanceToPoint(a) < 0 || !oneSided(plane, a, end, hit))
                return false;
            return SegmentCrossesInside(a, end, corners[0], corners[1], corners[2]);
        }
        // The sphere must start at least its radius in front of the plane; its centre first touches the face where
        // it crosses the plane moved forward by the radius, else an edge or a corner further along.
        if (plane.DistanceToPoint(a) < -radius)
            return false;
        P raised = plane;
        raised.d -= radius;
        V faceContact;
        if (!oneSided(raised, a, end, faceContact))
            return false;
        hit = faceContact;
        return SweptSphereContact(a, end, corners, plane.GetNormal(), radius, hit);
    }
}
