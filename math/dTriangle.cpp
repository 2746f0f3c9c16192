/*
 * Implements a triangle that stores its bounds and plane beside its corners. Update recomputes
 * both from the corners, so it must run after a corner changes. GetNormal and GetArea work from
 * the corners directly, whereas IntersectsLine relies on the stored plane. Splitting and line
 * tests are delegated to TriangleAlgorithms, with the crossing functions below passed in.
 */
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

        bool TwoSidedCrossing(const dPlane& cut, const dVec3& a, const dVec3& b, dVec3& point)
        {
            // An edge may cross the cutting plane in either direction, so both are accepted.
            return cut.IntersectsLine(a, b, point, true);
        }

        bool OneSidedCrossing(const dPlane& plane, const dVec3& a, const dVec3& b, dVec3& point)
        {
            // Accepts only a segment that runs from the front of the plane to its back.
            return plane.IntersectsLine(a, b, point, false);
        }

        // The distance is rounded to single precision before it is compared with epsilon.
        int SideOf(const dPlane& cut, const dVec3& corner, double epsilon)
        {
            return TriangleAlgorithms::SideOf(double(float(cut.DistanceToPoint(corner))), epsilon);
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
        // Has to follow both assignments, since it derives the box's other fields from min and
        // max.
        bounds.Update();
        plane = dPlane(corner0, corner1, corner2);
    }

    dVec3& dTriangle::GetVertex(int index)
    {
        // Any index other than 1 or 2 gives corner0. The reference is writable, so call Update
        // after changing a corner through it.
        return index == 1 ? corner1 : index == 2 ? corner2 : corner0;
    }

    dVec3 dTriangle::GetNormal() { return dPlane(corner0, corner1, corner2).GetNormal(); }

    double dTriangle::GetArea()
    {
        const double a = corner0.Distance(corner1), b = corner1.Distance(corner2), c = corner2.Distance(corner0);
        const double s = (a + b + c) / 2;
        // Heron's formula: sides 3, 4 and 5 give s = 6 and the root of 36, so 6. For a very thin
        // triangle rounding can make the product negative, and the clamp keeps the root from being
        // not-a-number.
        return std::sqrt(std::max(s * (s - a) * (s - b) * (s - c), 0.0));
    }

    // Reverses the winding and with it the direction GetNormal returns; the stored plane follows
    // only on Update.
    void dTriangle::Swap() { std::swap(corner0, corner1); }

    int dTriangle::Split(const dPlane& cut, dTriangle& first, dTriangle& second, dTriangle& third, double epsilon)
    {
        // The corners are copied first, so an output that is this same triangle cannot disturb the
        // input.
        const dVec3 p[3] = {corner0, corner1, corner2};
        const int side[3] = {SideOf(cut, corner0, epsilon), SideOf(cut, corner1, epsilon),
                             SideOf(cut, corner2, epsilon)};
        dTriangle* const outputs[3] = {&first, &second, &third};
        return TriangleAlgorithms::Split(
            p, side, GetNormal(), outputs,
            [&cut](const dVec3& a, const dVec3& b) { return TriangleAlgorithms::Crossing(cut, a, b, TwoSidedCrossing); },
            [](dTriangle& piece) { piece.Swap(); });
    }

    bool dTriangle::IntersectsLine(const dVec3& p0, const dVec3& p1, dVec3& hit, double radius)
    {
        const dVec3 corners[3] = {corner0, corner1, corner2};
        return TriangleAlgorithms::LineHits(plane, corners, p0, p1, hit, radius, OneSidedCrossing);
    }
}
