/*
 * Checks how Plane and dPlane are built, normalised, flipped and intersected. A plane is four
 * numbers, and a point lies on it when the dot product with the first three plus the fourth is
 * zero. The normal need not have unit length, so distances scale with it until Normalize is
 * called. The intersection tests also check that a miss returns false and leaves the output point
 * as it was.
 */
#include "MathTestSupport.h"

#include "math/Plane.h"
#include "math/dPlane.h"

using namespace Vornek;
using namespace Vornek::Testing;

TEST(Plane, ConstructorsFromPoints)
{
    EXPECT_EQ(Plane(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)), Plane(0, 0, 1, 0));
    // Parallel edges have a zero cross product, and it stays zero instead of becoming NaN through
    // a normalisation.
    EXPECT_EQ(Plane(Vec3(0, 0, 0), Vec3(1, 1, 1), Vec3(2, 2, 2)), Plane(0, 0, 0, 0)) << "collinear points";
    const Plane throughPoint(Vec3(0, 5, 0), Vec3(0, 2, 0));
    // The normal is stored as given and the fourth value is -(2 * 5) = -10. A point at y = 6
    // therefore measures 2 * 6 - 10 = 2, although it is one unit away.
    EXPECT_EQ(throughPoint, Plane(0, 2, 0, -10));
    EXPECT_EQ(throughPoint.DistanceToPoint(Vec3(0, 6, 0)), 2) << "distances are not divided by |n|";
    EXPECT_EQ(throughPoint.DistanceToPoint(0, 6, 0), 2);
    const dPlane d(dVec3(0, 0, 0), dVec3(1, 0, 0), dVec3(0, 1, 0));
    EXPECT_EQ(d.GetNormal(), dVec3(0, 0, 1));
}

TEST(Plane, NormalizeKeepsThePlaneInPlace)
{
    Plane p(0, 2, 0, -10);
    p.Normalize();
    // The fourth value has to be divided by the normal's length too: -10 / 2 = -5.
    EXPECT_EQ(p, Plane(0, 1, 0, -5)) << "y = 5 must stay y = 5";
    dPlane d(0, 0, 4, 8);
    d.Normalize();
    EXPECT_EQ(d.d, 2);
    EXPECT_EQ(d.z, 1);
    Plane zero;
    zero.Normalize();
    EXPECT_TRUE(std::isnan(zero.x));
}

TEST(Plane, InverseAndFlip)
{
    EXPECT_EQ(Plane(0, 1, 0, -5).Inverse(), Plane(0, -1, 0, 5));
    Plane p(0, 1, 0, -5);
    p.Flip();
    EXPECT_EQ(p, Plane(0, -1, 0, 5));
}

TEST(Plane, IntersectsLineCases)
{
    const Plane ground(0, 1, 0, 0);
    struct Case
    {
        Vec3 p0, p1;
        bool twosided, infinite;
        float epsilon;
        bool hits;
        Vec3 hit;
    };
    // One-sided tests reject the crossing from y = -1 to 1. A finite segment must reach the plane,
    // while an infinite line from 0.5 to 1 hits at t = -1, behind its start. A drop of only
    // 0.00005 counts as parallel, and epsilon 0.1 rejects a hit exactly at the segment's end.
    const Case cases[] = {
        {{0, 1, 0}, {0, -1, 0}, false, false, 0, true, {0, 0, 0}},
        {{0, -1, 0}, {0, 1, 0}, false, false, 0, false, {}},
        {{0, -1, 0}, {0, 1, 0}, true, false, 0, true, {0, 0, 0}},
        {{0, 1, 0}, {0, 0.5f, 0}, false, false, 0, false, {}},
        {{0, 1, 0}, {0, 0.5f, 0}, true, false, 0, false, {}},
        {{0, 1, 0}, {0, 0.5f, 0}, false, true, 0, true, {0, 0, 0}},
        {{0, 0.5f, 0}, {0, 1, 0}, false, true, 0, true, {0, 0, 0}},
        {{0, 1, 0}, {5, 1, 0}, true, true, 0, false, {}},
        {{0, 1, 0}, {0, 1 - 0.00005f, 0}, true, true, 0, false, {}},
        {{0, 1, 0}, {0, 0, 0}, false, false, 0.1f, false, {}},
    };
    for (const Case& c : cases)
    {
        // No case expects (7, 7, 7), so any write on a miss is noticed.
        Vec3 hit(7, 7, 7);
        EXPECT_EQ(ground.IntersectsLine(c.p0, c.p1, hit, c.twosided, c.infinite, c.epsilon), c.hits)
            << c.p0.y << " to " << c.p1.y;
        EXPECT_EQ(hit, c.hits ? c.hit : Vec3(7, 7, 7)) << "hit is written only on success";
    }
    dVec3 dhit;
    EXPECT_TRUE(dPlane(0, 1, 0, 0).IntersectsLine(dVec3(0, 1, 0), dVec3(0, -3, 0), dhit, false));
    EXPECT_EQ(dhit, dVec3(0, 0, 0));
    EXPECT_FALSE(dPlane(0, 1, 0, 0).IntersectsLine(dVec3(0, -1, 0), dVec3(0, 3, 0), dhit, false));
}

TEST(Plane, IntersectsPlanes)
{
    Vec3 point;
    EXPECT_TRUE(Plane(1, 0, 0, -1).IntersectsPlanes(Plane(0, 1, 0, -2), Plane(0, 0, 1, -3), point));
    EXPECT_TRUE(Near(point, Vec3(1, 2, 3), 1e-6f));
    Vec3 untouched(9, 9, 9);
    // The planes x = 1 and x = 2 are parallel, so no common point exists.
    EXPECT_FALSE(Plane(1, 0, 0, -1).IntersectsPlanes(Plane(1, 0, 0, -2), Plane(0, 0, 1, -3), untouched));
    EXPECT_EQ(untouched, Vec3(9, 9, 9));
    dVec3 d;
    EXPECT_TRUE(dPlane(1, 0, 0, -1).IntersectsPlanes(dPlane(0, 1, 0, -2), dPlane(0, 0, 1, -3), d));
    EXPECT_TRUE(Near(d, dVec3(1, 2, 3), 1e-12));
}
