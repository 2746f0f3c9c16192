/*
 * Checks a double-precision triangle: its derived values, its splitting by a plane, and the sweep
 * of a segment or sphere against it. The comparison helpers return assertion results, so a failing
 * check prints both vectors and, for whole triangles, the corner number. Splits are made against
 * one shared plane, and outputs are filled beforehand with a marker triangle so that a write to an
 * unneeded piece shows up.
 */
#include "math/dTriangle.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace Vornek;

namespace
{
    using Corners = std::array<dVec3, 3>;

    testing::AssertionResult Near(const dVec3& a, const dVec3& b, double tolerance = 1e-9)
    {
        if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                           << b.y << ", " << b.z << ")";
    }

    // Corners are compared in order, so the same triangle listed from another starting corner
    // fails. Near runs a second time on a mismatch because its failure text is what the corner
    // number is appended to.
    testing::AssertionResult SameCorners(const dTriangle& t, const Corners& expected)
    {
        const Corners actual = {t.corner0, t.corner1, t.corner2};
        for (int n = 0; n < 3; ++n)
            if (!Near(actual[n], expected[n]))
                return Near(actual[n], expected[n]) << " at corner " << n;
        return testing::AssertionSuccess();
    }

    const dPlane ground(0, 0, 1, 0);
    // No expected piece has these corners, so an output that still equals the marker was not
    // written.
    const dTriangle marker(dVec3(9, 9, 9), dVec3(8, 8, 8), dVec3(7, 7, 7));
}

TEST(dTriangle, DerivedValuesVertexAreaAndSwap)
{
    dTriangle t(dVec3(0, 0, 0), dVec3(1, 0, 0), dVec3(0, 1, 0));
    EXPECT_TRUE(Near(t.bounds.min, dVec3(0, 0, 0)));
    EXPECT_TRUE(Near(t.bounds.max, dVec3(1, 1, 0)));
    EXPECT_TRUE(Near(t.plane.GetNormal(), dVec3(0, 0, 1)));
    EXPECT_DOUBLE_EQ(t.GetArea(), 0.5);
    EXPECT_DOUBLE_EQ(dTriangle(dVec3(0, 0, 0), dVec3(3, 0, 0), dVec3(0, 4, 0)).GetArea(), 6.0);
    EXPECT_EQ(dTriangle(dVec3(1, 1, 1), dVec3(2, 2, 2), dVec3(3, 3, 3)).GetArea(), 0.0) << "a degenerate triangle";
    // Addresses are compared, so GetVertex must return a reference to the member itself. An index
    // other than 1 or 2 gives corner0.
    EXPECT_EQ(&t.GetVertex(1), &t.corner1);
    EXPECT_EQ(&t.GetVertex(2), &t.corner2);
    for (int index : {0, 3, -1})
        EXPECT_EQ(&t.GetVertex(index), &t.corner0) << index;

    // GetNormal follows the corners at once, while the stored plane keeps its old direction until
    // Update is called.
    t.Swap();
    EXPECT_TRUE(Near(t.GetNormal(), dVec3(0, 0, -1)));
    EXPECT_TRUE(Near(t.plane.GetNormal(), dVec3(0, 0, 1))) << "the plane waits for Update";
    t.Update();
    EXPECT_TRUE(Near(t.plane.GetNormal(), dVec3(0, 0, -1)));
}

TEST(dTriangle, SplitCutsIntoPiecesThatKeepTheWinding)
{
    struct Case
    {
        const char* name;
        dVec3 third;
        // Split answers 1 for a triangle cut into three pieces, 0 for two pieces, and 2 or -2 for
        // one left whole in front or behind.
        int result;
        int pieces;
    };
    const Case cases[] = {
        {"three pieces", dVec3(1, 12, -4), 1, 3},
        {"a corner within epsilon, the others in front", dVec3(1, 12, 0.0005), 2, 0},
        {"lying in the plane", dVec3(1, 12, 0), 2, 0},
    };
    for (const Case& c : cases)
    {
        dTriangle t(dVec3(1, 2, 4), dVec3(11, 2, 4), c.third);
        dTriangle out[3] = {marker, marker, marker};
        EXPECT_EQ(t.Split(ground, out[0], out[1], out[2], 0.001), c.result) << c.name;
        for (int n = c.pieces; n < 3; ++n)
            EXPECT_TRUE(SameCorners(out[n], {marker.corner0, marker.corner1, marker.corner2})) << c.name << " " << n;
        // A positive dot product with the source normal means that the piece was not turned over.
        for (int n = 0; n < c.pieces; ++n)
            EXPECT_GT(out[n].GetNormal().Dot(t.GetNormal()), 0) << c.name << " " << n;
    }
    dTriangle t(dVec3(1, 2, 4), dVec3(11, 2, 4), dVec3(1, 12, -4));
    dTriangle a, b, c;
    t.Split(ground, a, b, c, 0.001);
    // The lone corner behind the plane comes first. Edge (11, 2, 4) to (1, 12, -4) crosses z = 0
    // halfway, at (6, 7, 0), and the other crossing is (1, 7, 0); the remaining quad is then cut
    // into b and c.
    EXPECT_TRUE(SameCorners(a, {dVec3(1, 12, -4), dVec3(1, 7, 0), dVec3(6, 7, 0)}));
    EXPECT_TRUE(SameCorners(b, {dVec3(1, 2, 4), dVec3(11, 2, 4), dVec3(1, 7, 0)}));
    EXPECT_TRUE(SameCorners(c, {dVec3(1, 7, 0), dVec3(11, 2, 4), dVec3(6, 7, 0)}));

    // The third corner is 0.0005 below the plane, inside the 0.001 epsilon, so the two corners at
    // z = -4 decide the side.
    dTriangle below(dVec3(1, 2, -4), dVec3(11, 2, -4), dVec3(1, 12, -0.0005));
    EXPECT_EQ(below.Split(ground, a, b, c, 0.001), -2);

    // A corner on the plane: two pieces meeting at the crossing of the opposite edge.
    dTriangle through(dVec3(1, 2, 4), dVec3(11, 2, 0), dVec3(1, 12, -4));
    dTriangle third = marker;
    EXPECT_EQ(through.Split(ground, a, b, third, 0.001), 0);
    EXPECT_TRUE(SameCorners(a, {dVec3(1, 2, 4), dVec3(11, 2, 0), dVec3(1, 7, 0)}));
    EXPECT_TRUE(SameCorners(b, {dVec3(11, 2, 0), dVec3(1, 12, -4), dVec3(1, 7, 0)}));
    EXPECT_TRUE(SameCorners(third, {marker.corner0, marker.corner1, marker.corner2}));
}

TEST(dTriangle, SegmentHitsTheFrontSideOnly)
{
    dTriangle t(dVec3(0, 0, 0), dVec3(1, 0, 0), dVec3(0, 1, 0));
    dVec3 hit;
    EXPECT_TRUE(t.IntersectsLine(dVec3(0.25, 0.25, 1), dVec3(0.25, 0.25, -1), hit, 0));
    EXPECT_TRUE(Near(hit, dVec3(0.25, 0.25, 0)));
    // A recognisable value shows that a miss leaves the hit vector alone.
    hit = dVec3(7, 7, 7);
    EXPECT_FALSE(t.IntersectsLine(dVec3(0.25, 0.25, -1), dVec3(0.25, 0.25, 1), hit, 0)) << "starts behind";
    EXPECT_TRUE(Near(hit, dVec3(7, 7, 7)));
    EXPECT_FALSE(t.IntersectsLine(dVec3(2, 2, 1), dVec3(2, 2, -1), hit, 0)) << "beside the triangle";
    EXPECT_FALSE(t.IntersectsLine(dVec3(0.25, 0.25, 2), dVec3(0.25, 0.25, 1), hit, 0)) << "stops short";
}

TEST(dTriangle, SweptSphereTouchesTheFaceEveryEdgeAndEveryCorner)
{
    dTriangle t(dVec3(0, 0, 0), dVec3(1, 0, 0), dVec3(0, 1, 0));
    const double r = 0.5;
    struct Case
    {
        double x, y;
        bool hits;
        // Height of the sphere's centre at first touch, which is what hit receives. At (0.5, -0.3)
        // the edge is 0.3 away, so the height is sqrt(0.25 - 0.09) = 0.4. At (0.9, 0.9) the
        // slanted edge is about 0.57 away, more than the radius, and the sphere passes.
        double contactZ;
    };
    const Case cases[] = {
        {0.25, 0.25, true, 0.5},                     // face
        {0.5, -0.3, true, 0.4},                      // edge c0-c1
        {0.8, 0.8, true, std::sqrt(0.25 - 0.18)},    // edge c1-c2
        {-0.3, 0.5, true, 0.4},                      // edge c2-c0
        {-0.2, -0.2, true, std::sqrt(0.25 - 0.08)},  // corner c0
        {1.3, -0.2, true, std::sqrt(0.25 - 0.13)},   // corner c1
        {-0.2, 1.3, true, std::sqrt(0.25 - 0.13)},   // corner c2
        {-0.6, 0.5, false, 0},
        {0.9, 0.9, false, 0},
        {-0.4, -0.4, false, 0},
    };
    for (const Case& c : cases)
    {
        dVec3 hit;
        const bool hits = t.IntersectsLine(dVec3(c.x, c.y, 2), dVec3(c.x, c.y, -2), hit, r);
        EXPECT_EQ(hits, c.hits) << c.x << ", " << c.y;
        if (hits)
        {
            EXPECT_TRUE(Near(hit, dVec3(c.x, c.y, c.contactZ), 1e-12)) << c.x << ", " << c.y;
        }
    }
    dVec3 hit;
    EXPECT_FALSE(t.IntersectsLine(dVec3(0.25, 0.25, 0.3), dVec3(0.25, 0.25, -2), hit, r)) << "starts too close";
    // The same vector is passed as segment end and as output, so the end must not be needed again
    // once the hit is written.
    dVec3 end(0.5, -0.3, -2);
    EXPECT_TRUE(t.IntersectsLine(dVec3(0.5, -0.3, 2), end, end, r)) << "the end and the hit may be one vector";
    EXPECT_TRUE(Near(end, dVec3(0.5, -0.3, 0.4), 1e-12));
}
