#include "math/Triangle.h"

#include "math/ScalarMath.h"

#include <cmath>
#include <utility>

namespace Vornek
{
    Triangle::Triangle(const Vec3& p0, const Vec3& p1, const Vec3& p2) : p0(p0), p1(p1), p2(p2)
    {
        Update();
    }

    void Triangle::Update()
    {
        bounds.min = Min(Min(p0, p1), p2);
        bounds.max = Max(Max(p0, p1), p2);
        bounds.Update();
        plane = Plane(p0, p1, p2);
    }

    Vec3& Triangle::GetVertex(int index)
    {
        return index == 1 ? p1 : index == 2 ? p2 : p0;
    }

    Vec3 Triangle::GetNormal() { return Plane(p0, p1, p2).GetNormal(); }

    float Triangle::GetArea()
    {
        const float a = p0.DistanceToPoint(p1), b = p1.DistanceToPoint(p2), c = p2.DistanceToPoint(p0);
        const double s = double(a + b + c) * 0.5;
        return float(std::sqrt(s * (s - a) * (s - b) * (s - c)));
    }

    void Triangle::Flip() { std::swap(p0, p1); }

    namespace
    {
        int SideOf(float distance, float epsilon)
        {
            if (std::fabs(distance) < epsilon)
                return 0;
            return distance >= 0 ? 1 : -1;
        }

        // Where the edge from a to b crosses the plane. Ends too close in distance for the plane's own test are
        // interpolated by their distances instead, so a crossing is never left at the origin.
        Vec3 Crossing(const Plane& cut, const Vec3& a, const Vec3& b)
        {
            Vec3 point;
            if (cut.IntersectsLine(a, b, point, true, false, 0))
                return point;
            const float da = cut.DistanceToPoint(a), db = cut.DistanceToPoint(b);
            const float t = da == db ? 0.5f : std::fmin(1.0f, std::fmax(0.0f, da / (da - db)));
            return a + (b - a) * t;
        }

        void SetCorners(Triangle& out, const Vec3& a, const Vec3& b, const Vec3& c)
        {
            out.p0 = a;
            out.p1 = b;
            out.p2 = c;
        }

        void KeepWinding(Triangle& piece, const Vec3& normal)
        {
            if (piece.GetNormal().Dot(normal) < 0)
                piece.Flip();
        }
    }

    int Triangle::Split(const Plane& cut, Triangle& out1, Triangle& out2, Triangle& out3, float epsilon)
    {
        const Vec3 p[3] = {p0, p1, p2};
        const int side[3] = {SideOf(cut.DistanceToPoint(p0), epsilon), SideOf(cut.DistanceToPoint(p1), epsilon),
                             SideOf(cut.DistanceToPoint(p2), epsilon)};
        const bool anyBehind = side[0] < 0 || side[1] < 0 || side[2] < 0;
        const bool anyInFront = side[0] > 0 || side[1] > 0 || side[2] > 0;
        if (!anyBehind)
            return 2;
        if (!anyInFront)
            return -2;

        const Vec3 normal = GetNormal();
        for (int on = 0; on < 3; ++on)
        {
            if (side[on] != 0)
                continue;
            // One corner on the plane: the crossing of the opposite edge makes two pieces.
            const int first = on == 0 ? 1 : 0, second = on == 2 ? 1 : 2;
            const Vec3 x = Crossing(cut, p[first], p[second]);
            SetCorners(out1, p[first], p[on], x);
            SetCorners(out2, p[second], p[on], x);
            KeepWinding(out1, normal);
            KeepWinding(out2, normal);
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
        const Vec3 points[6] = {p[0], p[1], p[2], Crossing(cut, p[0], p[1]), Crossing(cut, p[1], p[2]),
                                Crossing(cut, p[0], p[2])};
        Triangle* outputs[3] = {&out1, &out2, &out3};
        for (const Cut& c : cuts)
        {
            if (c.sides[0] != side[0] || c.sides[1] != side[1] || c.sides[2] != side[2])
                continue;
            for (int n = 0; n < 3; ++n)
            {
                SetCorners(*outputs[n], points[c.pieces[n][0]], points[c.pieces[n][1]], points[c.pieces[n][2]]);
                KeepWinding(*outputs[n], normal);
            }
            break;
        }
        return side[0] + side[1] + side[2] > 0 ? 1 : -1;
    }
}

namespace Vornek
{
    namespace
    {
        constexpr float noContact = 2;

        // First t in [0, 1] at which a + t·d comes within r of the infinite line through p and q, with the nearest
        // point of the line between p and q; noContact when there is none.
        float EdgeContact(const Vec3& a, const Vec3& d, const Vec3& p, const Vec3& q, float r)
        {
            const Vec3 edge = (q - p).Normalize();
            const Vec3 m = a - p;
            const Vec3 dAcross = d - edge * d.Dot(edge), mAcross = m - edge * m.Dot(edge);
            const float A = dAcross.Dot(dAcross), B = 2 * mAcross.Dot(dAcross), C = mAcross.Dot(mAcross) - r * r;
            const float discriminant = B * B - 4 * A * C;
            if (A == 0 || discriminant < 0)
                return noContact;
            const float t = (-B - std::sqrt(discriminant)) / (2 * A);
            const float along = (m + d * t).Dot(edge);
            if (t < 0 || t > 1 || along < 0 || along > (q - p).Length())
                return noContact;
            return t;
        }

        // First t in [0, 1] at which a + t·d comes within r of the point v; noContact when there is none.
        float CornerContact(const Vec3& a, const Vec3& d, const Vec3& v, float r)
        {
            const Vec3 m = a - v;
            const float A = d.Dot(d), B = 2 * m.Dot(d), C = m.Dot(m) - r * r;
            const float discriminant = B * B - 4 * A * C;
            if (A == 0 || discriminant < 0)
                return noContact;
            const float t = (-B - std::sqrt(discriminant)) / (2 * A);
            return t < 0 || t > 1 ? noContact : t;
        }

        // Whether q, a point of the triangle's plane, lies inside the triangle (edges included).
        bool InsideTriangle(const Vec3& q, const Vec3 (&corners)[3], const Vec3& normal)
        {
            for (int n = 0; n < 3; ++n)
            {
                const Vec3& from = corners[n];
                const Vec3& to = corners[(n + 1) % 3];
                if ((to - from).Cross(q - from).Dot(normal) < 0)
                    return false;
            }
            return true;
        }
    }

    bool Triangle::IntersectsLine(const Vec3& a, const Vec3& b, Vec3& hit, float radius)
    {
        if (radius != 0)
            return SweptSphereHits(a, b, hit, radius);
        if (plane.DistanceToPoint(a) < 0)
            return false;
        const Vec3 end = b;
        if (!plane.IntersectsLine(a, end, hit, false, false, 0))
            return false;
        const Vec3 e1 = p1 - p0, e2 = p2 - p0, direction = end - a;
        const Vec3 P = direction.Cross(e2);
        const float det = e1.Dot(P);
        if (-0.00001 < double(det) && double(det) < 0.00001)
            return false;
        const Vec3 fromCorner = a - p0;
        const float u = fromCorner.Dot(P) / det;
        if (u < 0 || u > 1)
            return false;
        const float v = direction.Dot(fromCorner.Cross(e1)) / det;
        return !(v < 0 || u + v > 1);
    }

    // The sphere must start at least its radius in front of the plane. Its centre first touches the face where
    // it crosses the plane moved forward by the radius; a path that passes beside the face touches an edge or a
    // corner later, found as the earliest contact with the cylinders around the three edges and the spheres
    // around the three corners.
    bool Triangle::SweptSphereHits(const Vec3& a, const Vec3& b, Vec3& hit, float radius)
    {
        if (plane.DistanceToPoint(a) < -radius)
            return false;
        const Vec3 end = b;
        Plane raised = plane;
        raised.d -= radius;
        Vec3 faceContact;
        if (!raised.IntersectsLine(a, end, faceContact, false, false, 0))
            return false;
        hit = faceContact;

        const Vec3 normal = plane.GetNormal();
        const Vec3 corners[3] = {p0, p1, p2};
        if (InsideTriangle(faceContact - normal * radius, corners, normal))
            return true;

        const Vec3 d = end - a;
        float first = noContact;
        for (int n = 0; n < 3; ++n)
        {
            first = std::fmin(first, EdgeContact(a, d, corners[n], corners[(n + 1) % 3], radius));
            first = std::fmin(first, CornerContact(a, d, corners[n], radius));
        }
        if (first == noContact)
            return false;
        hit = a + d * first;
        return true;
    }
}
