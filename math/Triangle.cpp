/*
 * Builds a triangle's plane and bounding box from its corners and hands cutting and contact tests
 * to the templates in TriangleAlgorithms, supplying the plane tests they call back. Split works
 * from the current corners, while IntersectsLine reads the stored plane, so Update must follow a
 * corner change before that test.
 */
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
        // The reference is writable: SetCorners stores the corners of split pieces through it,
        // which leaves plane and bounds stale.
        return index == 1 ? p1 : index == 2 ? p2 : p0;
    }

    Vec3 Triangle::GetNormal() { return Plane(p0, p1, p2).GetNormal(); }

    float Triangle::GetArea()
    {
        const float a = p0.DistanceToPoint(p1), b = p1.DistanceToPoint(p2), c = p2.DistanceToPoint(p0);
        // Heron's formula, with s as half the perimeter: sides 3, 4, 5 give s = 6 and sqrt(6 * 3 *
        // 2 * 1) = 6.
        const double s = double(a + b + c) * 0.5;
        return float(std::sqrt(s * (s - a) * (s - b) * (s - c)));
    }

    void Triangle::Flip() { std::swap(p0, p1); }

    namespace
    {
        // The edge being cut may start on either side of the plane, so both directions must count.
        bool TwoSidedCrossing(const Plane& cut, const Vec3& a, const Vec3& b, Vec3& point)
        {
            return cut.IntersectsLine(a, b, point, true, false, 0);
        }

        bool OneSidedCrossing(const Plane& plane, const Vec3& a, const Vec3& b, Vec3& point)
        {
            return plane.IntersectsLine(a, b, point, false, false, 0);
        }
    }

    int Triangle::Split(const Plane& cut, Triangle& out1, Triangle& out2, Triangle& out3, float epsilon)
    {
        using TriangleAlgorithms::SideOf;
        // Corners, sides and normal are taken before any output is written, so this triangle may
        // itself be one of the outputs.
        const Vec3 p[3] = {p0, p1, p2};
        const int side[3] = {SideOf(cut.DistanceToPoint(p0), epsilon), SideOf(cut.DistanceToPoint(p1), epsilon),
                             SideOf(cut.DistanceToPoint(p2), epsilon)};
        Triangle* const outputs[3] = {&out1, &out2, &out3};
        return TriangleAlgorithms::Split(
            p, side, GetNormal(), outputs,
            [&cut](const Vec3& a, const Vec3& b) { return TriangleAlgorithms::Crossing(cut, a, b, TwoSidedCrossing); },
            [](Triangle& piece) { piece.Flip(); });
    }

    bool Triangle::IntersectsLine(const Vec3& a, const Vec3& b, Vec3& hit, float radius)
    {
        const Vec3 corners[3] = {p0, p1, p2};
        return TriangleAlgorithms::LineHits(plane, corners, a, b, hit, radius, OneSidedCrossing);
    }
}
