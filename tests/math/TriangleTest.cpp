/*
 * Checks how a Triangle is cut by a plane, how its derived data is kept, and how it is hit by a
 * line or a moving sphere. Split reports the outcome as a number and fills up to three pieces, so
 * the tests look at the number, the pieces and the outputs it must leave alone. IntersectsLine
 * treats a radius of 0 as a bare line and a larger one as a sphere swept along it, and returns the
 * sphere's centre at first contact. Plane and bounds are stored in the triangle and follow its
 * corners only when Update is called.
 */
#include "MathTestSupport.h"

#include "math/Triangle.h"

#include <array>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    using Corners = std::array<Vec3, 3>;

    Corners CornersOf(const Triangle& t) { return {t.p0, t.p1, t.p2}; }

    // Order matters: the same triangle starting at another corner fails, so the tests also pin
    // which corner a piece begins with.
    testing::AssertionResult SameCorners(const Triangle& t, const Corners& expected)
    {
        const Corners actual = CornersOf(t);
        for (int n = 0; n < 3; ++n)
            if (!Near(actual[n], expected[n], 1e-5f))
                return Near(actual[n], expected[n], 1e-5f) << " at corner " << n;
        return testing::AssertionSuccess();
    }

    // The plane z = 0 facing up, so a corner's z is its signed distance.
    const Plane ground(0, 0, 1, 0);
    // Content that no cut below can produce, used to see whether Split wrote to an output.
    const Triangle marker(Vec3(9, 9, 9), Vec3(8, 8, 8), Vec3(7, 7, 7));
}

// Heights 4, 4 and -4 put both crossings halfway along their edges, at (1, 7, 0) and (6, 7, 0).
// The lone corner behind the plane gives out1; the four-sided rest in front is divided into out2
// and out3.
TEST(Triangle, SplitIntoThreePieces)
{
    Triangle t(Vec3(1, 2, 4), Vec3(11, 2, 4), Vec3(1, 12, -4));
    Triangle out1, out2, out3;
    EXPECT_EQ(t.Split(ground, out1, out2, out3, 0.001f), 1);
    EXPECT_TRUE(SameCorners(out1, {Vec3(1, 12, -4), Vec3(1, 7, 0), Vec3(6, 7, 0)}));
    EXPECT_TRUE(SameCorners(out2, {Vec3(1, 2, 4), Vec3(11, 2, 4), Vec3(1, 7, 0)}));
    EXPECT_TRUE(SameCorners(out3, {Vec3(1, 7, 0), Vec3(11, 2, 4), Vec3(6, 7, 0)}));
}

TEST(Triangle, SplitPiecesKeepTheWindingForEverySideCombination)
{
    const Vec3 up(0, 0, 3), down(0, 0, -3);
    const Vec3 base[3] = {Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(0, 4, 0)};
    // Bit n lifts corner n to 3, otherwise it drops to -3. Patterns 0 and 7 are left out because
    // they put the whole triangle on one side.
    for (int pattern = 1; pattern < 7; ++pattern)
    {
        Vec3 corners[3];
        for (int n = 0; n < 3; ++n)
            corners[n] = base[n] + ((pattern >> n) & 1 ? up : down);
        Triangle t(corners[0], corners[1], corners[2]);
        Triangle out[3];
        const int result = t.Split(ground, out[0], out[1], out[2], 0.001f);
        // Two corners in front give 1, one in front gives -1.
        EXPECT_EQ(result, __builtin_popcount(pattern) == 2 ? 1 : -1);
        float area = 0;
        for (Triangle& piece : out)
        {
            EXPECT_GT(piece.GetNormal().Dot(t.GetNormal()), 0.99f) << "pattern " << pattern;
            area += piece.GetArea();
        }
        EXPECT_NEAR(area, t.GetArea(), 1e-3f) << "the pieces cover the triangle, pattern " << pattern;
        // In a three-piece cut out1 lies behind and out3 in front. The side of out2 depends on
        // where the two corners are, so it is not checked.
        EXPECT_LE(ground.DistanceToPoint(out[0].p0) + ground.DistanceToPoint(out[0].p1) + ground.DistanceToPoint(out[0].p2), 0);
        EXPECT_GE(ground.DistanceToPoint(out[2].p0) + ground.DistanceToPoint(out[2].p1) + ground.DistanceToPoint(out[2].p2), 0);
    }
}

TEST(Triangle, SplitWithoutACutLeavesTheOutputsUntouched)
{
    struct Case { float z2; int result; };
    // A third corner on the plane or in front of it makes no cut: both count as wholly in front,
    // result 2.
    for (const Case& c : {Case{0, 2}, Case{4, 2}})
    {
        Triangle t(Vec3(1, 2, 4), Vec3(11, 2, 4), Vec3(1, 12, c.z2));
        Triangle out1 = marker, out2 = marker, out3 = marker;
        EXPECT_EQ(t.Split(ground, out1, out2, out3, 0.001f), c.result);
        EXPECT_TRUE(SameCorners(out1, CornersOf(marker)) && SameCorners(out3, CornersOf(marker)));
    }
    Triangle below(Vec3(1, 2, -4), Vec3(11, 2, -4), Vec3(1, 12, -4)), flat(Vec3(1, 2, 0), Vec3(11, 2, 0), Vec3(1, 12, 0));
    Triangle out1 = marker, out2 = marker, out3 = marker;
    // Wholly behind gives -2, while a triangle lying in the plane counts as in front.
    EXPECT_EQ(below.Split(ground, out1, out2, out3, 0.001f), -2);
    EXPECT_EQ(flat.Split(ground, out1, out2, out3, 0.001f), 2);
    EXPECT_TRUE(SameCorners(out2, CornersOf(marker)));
}

// The plane runs through p1 and the middle of the edge p2-p0, so one crossing is enough. Here out1
// is the piece in front and out2 the one behind, unlike the three-piece cut, where out1 lies
// behind.
TEST(Triangle, SplitThroughACornerMakesTwoPiecesAndLeavesOut3Alone)
{
    Triangle t(Vec3(1, 2, 4), Vec3(11, 2, 0), Vec3(1, 12, -4));
    Triangle out1, out2, out3 = marker;
    EXPECT_EQ(t.Split(ground, out1, out2, out3, 0.001f), 0);
    EXPECT_TRUE(SameCorners(out1, {Vec3(1, 2, 4), Vec3(11, 2, 0), Vec3(1, 7, 0)}));
    EXPECT_TRUE(SameCorners(out2, {Vec3(11, 2, 0), Vec3(1, 12, -4), Vec3(1, 7, 0)}));
    EXPECT_TRUE(SameCorners(out3, CornersOf(marker))) << "out3 keeps the caller's content, unflipped";
}

TEST(Triangle, FailedCrossingIsNotLeftAtTheOrigin)
{
    // With epsilon 0 a corner exactly on the plane counts as in front, and its edge to a corner just behind
    // differs in distance by less than the plane's parallel threshold.
    Triangle t(Vec3(5, 5, 0), Vec3(9, 5, 4), Vec3(5, 9, -0.00001f));
    Triangle out1, out2, out3;
    EXPECT_EQ(t.Split(ground, out1, out2, out3, 0), 1);
    // No corner of this triangle is near the origin, so a zero vector among the pieces could only
    // be a crossing that was never filled in.
    for (const Triangle& piece : {out1, out2, out3})
        for (const Vec3& corner : CornersOf(piece))
            EXPECT_NE(corner, Vec3(0, 0, 0));
    EXPECT_TRUE(Near(out1.p0, Vec3(5, 9, -0.00001f), 1e-6f));
}

TEST(Triangle, VertexAreaNormalAndFlip)
{
    Triangle t(Vec3(0, 0, 0), Vec3(3, 0, 0), Vec3(0, 4, 0));
    // An index outside 0 to 2 falls back to p0. Addresses are compared to show that the corner
    // itself is returned, not a copy.
    EXPECT_EQ(&t.GetVertex(3), &t.p0);
    EXPECT_EQ(&t.GetVertex(-1), &t.p0);
    EXPECT_EQ(&t.GetVertex(2), &t.p2);
    EXPECT_FLOAT_EQ(t.GetArea(), 6);
    EXPECT_EQ(t.GetNormal(), Vec3(0, 0, 1));
    t.Flip();
    // GetNormal works from the corners and turns at once, whereas the stored plane keeps the old
    // side until Update.
    EXPECT_EQ(t.GetNormal(), Vec3(0, 0, -1));
    EXPECT_EQ(t.plane.GetNormal(), Vec3(0, 0, 1)) << "the stored plane waits for Update";
    t.Update();
    EXPECT_EQ(t.plane.GetNormal(), Vec3(0, 0, -1));
    EXPECT_EQ(t.bounds.max, Vec3(3, 4, 0));
}

TEST(Triangle, SegmentHitsTheFrontSideOnly)
{
    Triangle t(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    Vec3 hit(7, 7, 7);
    EXPECT_TRUE(t.IntersectsLine(Vec3(0.25f, 0.25f, 1), Vec3(0.25f, 0.25f, -1), hit, 0));
    EXPECT_EQ(hit, Vec3(0.25f, 0.25f, 0));
    hit = Vec3(7, 7, 7);
    EXPECT_FALSE(t.IntersectsLine(Vec3(0.25f, 0.25f, -1), Vec3(0.25f, 0.25f, 1), hit, 0));
    EXPECT_EQ(hit, Vec3(7, 7, 7));
    EXPECT_FALSE(t.IntersectsLine(Vec3(2, 2, 1), Vec3(2, 2, -1), hit, 0));
    // The line crosses the triangle's plane outside its edges: the call returns false yet has
    // written the crossing to hit. Callers may use hit only after a true result.
    EXPECT_EQ(hit, Vec3(2, 2, 0));
}

TEST(Triangle, SweptSphereTouchesTheFaceEveryEdgeAndEveryCorner)
{
    Triangle t(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    const float r = 0.5f;
    // The sphere comes straight down at this x and y; contactZ is the height of its centre at
    // first contact.
    struct Case { Vec2 at; bool hits; float contactZ; };
    // At distance e from the nearest edge or corner the centre stops at the root of r * r - e * e:
    // 0.3 off an edge gives the root of 0.25 - 0.09, or 0.4. The three misses are 0.6 or about
    // 0.57 away, more than the radius.
    const Case cases[] = {
        {{0.25f, 0.25f}, true, 0.5f},                                    // face
        {{0.5f, -0.3f}, true, 0.4f},                                     // edge p0-p1
        {{-0.3f, 0.5f}, true, 0.4f},                                     // edge p2-p0
        {{0.8f, 0.8f}, true, std::sqrt(0.25f - 0.18f)},                  // edge p1-p2
        {{-0.2f, -0.2f}, true, std::sqrt(0.25f - 0.08f)},                // corner p0
        {{1.3f, -0.2f}, true, std::sqrt(0.25f - 0.13f)},                 // corner p1
        {{-0.2f, 1.3f}, true, std::sqrt(0.25f - 0.13f)},                 // corner p2
        {{-0.6f, 0.5f}, false, 0},
        {{0.9f, 0.9f}, false, 0},
        {{-0.4f, -0.4f}, false, 0},
    };
    for (const Case& c : cases)
    {
        Vec3 hit;
        const bool hits = t.IntersectsLine(Vec3(c.at.x, c.at.y, 2), Vec3(c.at.x, c.at.y, -2), hit, r);
        EXPECT_EQ(hits, c.hits) << c.at.x << ", " << c.at.y;
        if (hits)
        {
            EXPECT_TRUE(Near(hit, Vec3(c.at.x, c.at.y, c.contactZ), 1e-5f)) << c.at.x << ", " << c.at.y;
        }
    }
    Vec3 hit;
    // The centre starts 0.3 above the face with a radius of 0.5, so it already overlaps and no hit
    // is reported.
    EXPECT_FALSE(t.IntersectsLine(Vec3(0.25f, 0.25f, 0.3f), Vec3(0.25f, 0.25f, -2), hit, r)) << "starts too close";
}

TEST(Triangle, SweptSphereAlongASlantedPathTouchesTheEdgeAtTheRightDistance)
{
    Triangle t(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    Vec3 hit;
    // The centre drifts towards the edge x + y = 1 while falling and is still outside it at
    // contact, at a height of about 0.23, so the edge is what it meets first.
    ASSERT_TRUE(t.IntersectsLine(Vec3(0.5f, 0.9f, 2), Vec3(0.5f, 0.3f, -2), hit, 0.25f));
    // First contact: the centre is one radius from the nearest point of the triangle.
    const float toEdge = std::fabs(hit.x + hit.y - 1) / std::sqrt(2.0f);
    const float distance = std::sqrt(toEdge * toEdge + hit.z * hit.z);
    EXPECT_NEAR(distance, 0.25f, 1e-4f);
}

TEST(Triangle, SweptSphereWithTheSameVectorForEndAndHit)
{
    Triangle t(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
    Vec3 end(0.5f, -0.3f, -2);
    // The end point is also the output: the function must be done reading it before writing the
    // hit.
    EXPECT_TRUE(t.IntersectsLine(Vec3(0.5f, -0.3f, 2), end, end, 0.5f));
    EXPECT_TRUE(Near(end, Vec3(0.5f, -0.3f, 0.4f), 1e-5f));
}
