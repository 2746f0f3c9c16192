#pragma once

#include "math/dAabb.h"
#include "math/dPlane.h"

namespace Vornek
{
    // Double-precision triangle with its plane and bounding box, for geometry that float rounding would spoil.
    // plane and bounds are derived from the corners by Update; after changing the corners (or Swap) call Update
    // before reading them.
    class dTriangle
    {
    public:
        dVec3 corner0, corner1, corner2;
        dPlane plane;
        dAabb bounds;

        dTriangle() = default;
        dTriangle(const dVec3& corner0, const dVec3& corner1, const dVec3& corner2);
        dTriangle(const dTriangle&) = default;
        dTriangle& operator=(const dTriangle&) = default;
        virtual ~dTriangle() = default;

        virtual void Update();
        // Cuts the triangle by a plane; corners whose distance, rounded to single precision, is below epsilon
        // count as on it. Returns 2 (nothing behind) or -2 (nothing in front) with the outputs untouched; 0 with
        // two pieces in first and second (a corner on the plane); 1 or -1 with three pieces (two corners in front,
        // or behind): first behind, second on the side of the two corners, third in front. Pieces keep this
        // triangle's winding; their plane and bounds are not updated.
        virtual int Split(const dPlane& cut, dTriangle& first, dTriangle& second, dTriangle& third, double epsilon);
        // The segment p0-p1 (radius 0), or a sphere of that radius moving from p0 to p1, against the front side.
        // hit receives the segment's point on the plane, or the sphere's centre at first contact with the face,
        // an edge or a corner.
        virtual bool IntersectsLine(const dVec3& p0, const dVec3& p1, dVec3& hit, double radius);
        // corner1 for 1, corner2 for 2, corner0 for any other index.
        virtual dVec3& GetVertex(int index);
        // The unit normal of the current corners.
        virtual dVec3 GetNormal();
        virtual double GetArea();
        // Exchanges corner0 and corner1, reversing the winding; plane and bounds are left as they were.
        virtual void Swap();
    };
}
