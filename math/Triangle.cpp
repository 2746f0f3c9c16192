#include "math/Triangle.h"

#include "math/ScalarMath.h"
#include "math/TriangleAlgorithms.h"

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
    }

    int Triangle::Split(const Plane& cut, Triangle& out1, Triangle& out2, Triangle& out3, float epsilon)
    {
        using TriangleAlgorithms::SideOf;
        const Vec3 p[3] = {p0, p1, p2};
        const int side[3] = {SideOf(cut.DistanceToPoint(p0), epsilon), SideOf(cut.DistanceToPoint(p1), epsilon),
                             SideOf(cut.DistanceToPoint(p2), epsilon)};
        Triangle* const outputs[3] = {&out1, &out2, &out3};
        return TriangleAlgorithms::Split(
            p, side, GetNormal(), outputs, [&cut](const Vec3& a, const Vec3& b) { return Crossing(cut, a, b); },
            [](Triangle& piece) { piece.Flip(); });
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
        return TriangleAlgorithms::SegmentCrossesInside(a, end, p0, p1, p2);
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
        const Vec3 corners[3] = {p0, p1, p2};
        return TriangleAlgorithms::SweptSphereContact(a, end, corners, plane.GetNormal(), radius, hit);
    }
}
