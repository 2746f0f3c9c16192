#include "math/dTriangle.h"

#include "math/TriangleAlgorithms.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vornek
{
    namespace
    {
        dVec3 Lowest(const dVec3& a, const dVec3& b)
        {
            return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
        }

        dVec3 Highest(const dVec3& a, const dVec3& b)
        {
            return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
        }

        // Where the edge from a to b crosses the plane; ends too close in distance for the plane's own test are
        // interpolated by their distances, so a crossing is never left at the origin.
        dVec3 Crossing(const dPlane& cut, const dVec3& a, const dVec3& b)
        {
            dVec3 point;
            if (cut.IntersectsLine(a, b, point, true))
                return point;
            const double da = cut.DistanceToPoint(a), db = cut.DistanceToPoint(b);
            const double t = da == db ? 0.5 : std::clamp(da / (da - db), 0.0, 1.0);
            return a + (b - a) * t;
        }

        int SideOf(const dPlane& cut, const dVec3& corner, double epsilon)
        {
            const double distance = cut.DistanceToPoint(corner);
            if (std::fabs(double(float(distance))) < epsilon)
                return 0;
            return distance >= 0 ? 1 : -1;
        }
    }

    dTriangle::dTriangle(const dVec3& corner0, const dVec3& corner1, const dVec3& corner2)
        : corner0(corner0), corner1(corner1), corner2(corner2)
    {
        Update();
    }

    void dTriangle::Update()
    {
        bounds.min = Lowest(Lowest(corner0, corner1), corner2);
        bounds.max = Highest(Highest(corner0, corner1), corner2);
        bounds.Update();
        plane = dPlane(corner0, corner1, corner2);
    }

    dVec3& dTriangle::GetVertex(int index)
    {
        return index == 1 ? corner1 : index == 2 ? corner2 : corner0;
    }

    dVec3 dTriangle::GetNormal() { return dPlane(corner0, corner1, corner2).GetNormal(); }

    double dTriangle::GetArea()
    {
        const double a = corner0.Distance(corner1), b = corner1.Distance(corner2), c = corner2.Distance(corner0);
        const double s = (a + b + c) / 2;
        return std::sqrt(std::max(s * (s - a) * (s - b) * (s - c), 0.0));
    }

    void dTriangle::Swap() { std::swap(corner0, corner1); }

    int dTriangle::Split(const dPlane& cut, dTriangle& first, dTriangle& second, dTriangle& third, double epsilon)
    {
        const dVec3 p[3] = {corner0, corner1, corner2};
        const int side[3] = {SideOf(cut, corner0, epsilon), SideOf(cut, corner1, epsilon),
                             SideOf(cut, corner2, epsilon)};
        dTriangle* const outputs[3] = {&first, &second, &third};
        return TriangleAlgorithms::Split(
            p, side, GetNormal(), outputs, [&cut](const dVec3& a, const dVec3& b) { return Crossing(cut, a, b); },
            [](dTriangle& piece) { piece.Swap(); });
    }

    bool dTriangle::IntersectsLine(const dVec3& p0, const dVec3& p1, dVec3& hit, double radius)
    {
        // Copied first: the caller may pass the same vector as p1 and hit.
        const dVec3 end = p1;
        if (radius == 0)
        {
            if (plane.DistanceToPoint(p0) < 0 || !plane.IntersectsLine(p0, end, hit, false))
                return false;
            return TriangleAlgorithms::SegmentCrossesInside(p0, end, corner0, corner1, corner2);
        }
        // The sphere must start at least its radius in front of the plane; its centre first touches the face where
        // it crosses the plane moved forward by the radius, else an edge or a corner further along.
        if (plane.DistanceToPoint(p0) < -radius)
            return false;
        dPlane raised = plane;
        raised.d -= radius;
        dVec3 faceContact;
        if (!raised.IntersectsLine(p0, end, faceContact, false))
            return false;
        hit = faceContact;
        const dVec3 corners[3] = {corner0, corner1, corner2};
        return TriangleAlgorithms::SweptSphereContact(p0, end, corners, plane.GetNormal(), radius, hit);
    }
}
