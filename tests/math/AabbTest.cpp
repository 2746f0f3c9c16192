/*
 * Pins how axis-aligned boxes behave in single and double precision, mostly with numbers small
 * enough to work out by hand. The tests first settle what the constructors derive from two
 * corners, then use boxes against points, segments, planes and other boxes. Much of the weight
 * lies on borderline input: touching faces, inverted or flat boxes, planes of any normal length.
 * Many tests share one constant unit box, and a test that grows it works on a copy, so their order
 * does not matter.
 */
#include "MathTestSupport.h"

#include "math/Aabb.h"
#include "math/Plane.h"
#include "math/dAabb.h"
#include "math/dPlane.h"

#include <algorithm>
#include <map>
#include <vector>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    const Aabb unitBox(Vec3(0, 0, 0), Vec3(1, 1, 1));
}

TEST(Aabb, DerivedValues)
{
    // Six loose numbers are sorted per axis: x and y come in reversed and are swapped, z stays.
    // The radius is half the diagonal, so size (2, 5, 1) gives sqrt(4 + 25 + 1) / 2.
    const Aabb box(1, 5, 2, -1, 0, 3);
    EXPECT_EQ(box.min, Vec3(-1, 0, 2));
    EXPECT_EQ(box.max, Vec3(1, 5, 3));
    EXPECT_EQ(box.size, Vec3(2, 5, 1));
    EXPECT_EQ(box.center, Vec3(0, 2.5f, 2.5f));
    EXPECT_NEAR(box.radius, std::sqrt(30.0f) / 2, 1e-6f);
    // Two corners are kept as given, even reversed. The size turns negative, yet the radius stays
    // positive because it comes from squares: sqrt(3) / 2.
    const Aabb inverted(Vec3(1, 1, 1), Vec3(0, 0, 0));
    EXPECT_EQ(inverted.min, Vec3(1, 1, 1));
    EXPECT_EQ(inverted.size, Vec3(-1, -1, -1));
    EXPECT_NEAR(inverted.radius, 0.866f, 1e-3f);
    const Aabb empty;
    EXPECT_EQ(empty.max, Vec3(0));
    EXPECT_EQ(empty.radius, 0);
}

TEST(Aabb, MergeAndUnion)
{
    Aabb box = unitBox;
    box.Merge(Vec3(-1, 3, 0.5f));
    EXPECT_EQ(box.min, Vec3(-1, 0, 0));
    EXPECT_EQ(box.max, Vec3(1, 3, 1));
    EXPECT_EQ(box.size, Vec3(2, 3, 1));
    const Aabb sum = unitBox + Aabb(Vec3(2, 2, 2), Vec3(3, 3, 3));
    EXPECT_EQ(sum.max, Vec3(3, 3, 3));
    EXPECT_EQ(sum.center, Vec3(1.5f));
}

TEST(Aabb, TouchingBoxesIntersectUnlessShrunk)
{
    // Each box shares just a face, an edge or a corner with the unit box. Margin 0 counts that as
    // a hit; the slightest negative margin opens a gap.
    const Aabb face(Vec3(1, 0, 0), Vec3(2, 1, 1)), edge(Vec3(1, 1, 0), Vec3(2, 2, 1)), corner(Vec3(1, 1, 1), Vec3(2, 2, 2));
    for (const Aabb& other : {face, edge, corner})
    {
        EXPECT_TRUE(unitBox.IntersectsAabb(other, 0));
        EXPECT_FALSE(unitBox.IntersectsAabb(other, -0.001f));
    }
    EXPECT_TRUE(unitBox.IntersectsPoint(Vec3(1, 1, 1)));
    EXPECT_TRUE(unitBox.ContainsAabb(unitBox));
    EXPECT_FALSE(unitBox.ContainsAabb(face));
}

TEST(Aabb, OrderingIsAStrictWeakOrder)
{
    // The boxes differ in opposite directions: tall has the smaller x, wide the smaller y. A
    // comparison satisfied by any smaller component would put each before the other.
    const Aabb wide(Vec3(0, 0, 0), Vec3(2, 1, 1)), tall(Vec3(0, 0, 0), Vec3(1, 2, 1));
    EXPECT_FALSE(unitBox < unitBox);
    EXPECT_TRUE(tall < wide);
    EXPECT_FALSE(wide < tall) << "two boxes must not each be less than the other";
    EXPECT_TRUE(unitBox.SharesBound(Aabb(Vec3(0, 0, 0), Vec3(1, 1, 5))));
    EXPECT_FALSE(unitBox.SharesBound(Aabb(Vec3(-1, -1, -1), Vec3(2, 2, 2))));

    // std::map relies on a strict weak order; with a broken one, different boxes could be taken
    // for the same key and the count would fall below 50.
    RandomSource random;
    std::map<Aabb, int> keys;
    for (int n = 0; n < 50; ++n)
        ++keys[Aabb(random.Point(), random.Point())];
    EXPECT_EQ(keys.size(), 50u);
    const dAabb a(0, 0, 0, 2, 1, 1), b(0, 0, 0, 1, 2, 1);
    EXPECT_NE(a < b, b < a);
}

TEST(Aabb, SegmentAgainstGrownBox)
{
    struct Case { Vec3 p0, p1; float margin; bool touches; };
    // The last two rows differ by a hair: x + y = 2 passes exactly through the corner (1, 1), x +
    // y = 2.1 just misses it. The bounds of that second segment still overlap the box, so
    // comparing ranges per axis is not enough.
    const Case cases[] = {
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, 0, true},
        {{-1, 2, 0.5f}, {2, 2, 0.5f}, 0, false},
        {{-1, 1.5f, 0.5f}, {2, 1.5f, 0.5f}, 0.6f, true},
        {{-1, 0, 0.5f}, {2, 0, 0.5f}, 0, true},
        {{2, 2.5f, 0.5f}, {2.5f, 2, 0.5f}, 0, false},
        {{-1, -1, 0.5f}, {3, 3, 0.5f}, 0, true},
        {{-1, 1.5f, 0.5f}, {0.9f, 3, 0.5f}, 0, false},
        {{0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}, 0, true},
        {{-1, 0.5f, 0.5f}, {-0.5f, 0.6f, 0.5f}, 0, false},
        {{-2, 4, 0.5f}, {4, -2, 0.5f}, 0, true},
        {{-2, 4.1f, 0.5f}, {4.1f, -2, 0.5f}, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unitBox.IntersectsLine(c.p0, c.p1, c.margin), c.touches)
            << c.p0.x << "," << c.p0.y << " to " << c.p1.x << "," << c.p1.y;
}

TEST(Aabb, SegmentEnteringThroughAFace)
{
    Vec3 hit;
    EXPECT_TRUE(unitBox.IntersectsLine(Vec3(-1, 0.5f, 0.5f), Vec3(2, 0.5f, 0.5f), hit));
    EXPECT_EQ(hit, Vec3(0, 0.5f, 0.5f));
    EXPECT_TRUE(unitBox.IntersectsLine(Vec3(0.5f, 2, 0.5f), Vec3(0.5f, 0.25f, 0.5f), hit));
    EXPECT_EQ(hit, Vec3(0.5f, 1, 0.5f));
    EXPECT_FALSE(unitBox.IntersectsLine(Vec3(-1, 2, 0.5f), Vec3(2, 2, 0.5f), hit));
}

TEST(Aabb, SegmentStartingInsideReportsTheFaceAhead)
{
    Vec3 hit;
    EXPECT_TRUE(unitBox.IntersectsLine(Vec3(0.5f, 0.5f, 0.5f), Vec3(2, 0.5f, 0.5f), hit));
    EXPECT_EQ(hit, Vec3(1, 0.5f, 0.5f)) << "not the -x face behind the start";
    // The segment ends at z = 0.6, short of the face, and still counts: from an inside start, the
    // hit is where its direction leaves the box.
    EXPECT_TRUE(unitBox.IntersectsLine(Vec3(0.5f, 0.5f, 0.5f), Vec3(0.5f, 0.5f, 0.6f), hit));
    EXPECT_EQ(hit, Vec3(0.5f, 0.5f, 1));
    EXPECT_TRUE(unitBox.IntersectsLine(Vec3(0.25f, 0.5f, 0.5f), Vec3(0, 0.5f, 0.5f), hit));
    EXPECT_EQ(hit, Vec3(0, 0.5f, 0.5f));
}

TEST(Aabb, PlaneDistanceAndCut)
{
    // The distance belongs to the corner farthest from the plane, signed by side, and is 0 for a
    // cut. For z - 5 the box spans -5 to -4, giving -5; for z + 5 it spans 5 to 6, giving 6.
    // Touching is no cut.
    struct Case { Plane plane; float distance; bool cuts; };
    const Case cases[] = {
        {{0, 0, 1, -5}, -5, false},
        {{0, 0, 1, 5}, 6, false},
        {{0, 0, 1, -0.5f}, 0, true},
        {{0, 0, 1, 0}, 1, false},
        {{0, 0, -1, 0}, -1, false},
        {{1, 1, 0, -1}, 0, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(unitBox.DistanceToPlane(c.plane), c.distance) << c.plane.z << " " << c.plane.d;
        EXPECT_EQ(unitBox.IntersectsPlane(c.plane), c.cuts) << c.plane.z << " " << c.plane.d;
    }
}

TEST(Aabb, PlaneTestComparesLengthsForUnnormalisedPlanes)
{
    // The plane z = 0.5 written with a normal of length 10: the centre's raw distance 5 exceeds the radius 0.87,
    // yet the plane cuts the box.
    EXPECT_TRUE(unitBox.IntersectsPlane(Plane(0, 0, 10, -5)));
    EXPECT_TRUE(unitBox.IntersectsPlane(Plane(0, 0, 0.01f, -0.005f)));
    // This is the plane z = 2: the raw values run from -20 to -10 over the box and never change
    // sign.
    EXPECT_FALSE(unitBox.IntersectsPlane(Plane(0, 0, 10, -20)));
    const dAabb box(0, 0, 0, 1, 1, 1);
    EXPECT_EQ(box.IntersectsPlane(dPlane(0, 0, 10, -5)), 0);
}

TEST(dAabb, PlaneSideTellsCutFromInFront)
{
    const dAabb box(0, 0, 0, 1, 1, 1);
    EXPECT_EQ(box.IntersectsPlane(dPlane(0, 0, 1, 50)), 1) << "far in front";
    EXPECT_EQ(box.IntersectsPlane(dPlane(0, 0, 1, -50)), -1) << "far behind";
    EXPECT_EQ(box.IntersectsPlane(dPlane(0, 0, 1, -0.5)), 0) << "cut";
    EXPECT_EQ(box.IntersectsPlane(dPlane(0, 0, 1, 0)), 1) << "touching from the front";
    EXPECT_EQ(box.IntersectsPlane(dPlane(0, 0, 1, -1)), -1) << "touching from behind";
    // With no thickness, the front and behind touching rules would both apply; the answer is 0.
    const dAabb flat(0, 0, 0, 1, 1, 0);
    EXPECT_EQ(flat.IntersectsPlane(dPlane(0, 0, 1, 0)), 0) << "lying in the plane";
}

TEST(Aabb, ClosestPointAndDistance)
{
    EXPECT_EQ(unitBox.ClosestPoint(Vec3(2, 0.5f, -1)), Vec3(1, 0.5f, 0));
    EXPECT_EQ(unitBox.ClosestPoint(Vec3(1.5f, 0.5f, 0.5f), 1), Vec3(1.5f, 0.5f, 0.5f));
    // The margin comes off the plain distance, 2 - 0.5, and the result stops at 0. A negative
    // margin adds instead, so an inside point gives 0 + 1 below.
    EXPECT_EQ(unitBox.DistanceToPoint(Vec3(3, 0.5f, 0.5f), 0.5f), 1.5f);
    EXPECT_EQ(unitBox.DistanceToPoint(Vec3(0.5f), 0), 0);
    EXPECT_EQ(unitBox.DistanceToPoint(Vec3(0.5f), 2), 0);
    EXPECT_EQ(unitBox.DistanceToPoint(Vec3(0.5f), -1), 1);
}

TEST(dAabb, KeepsDoublePrecision)
{
    const dAabb box(0.1, 0, 0, 1, 1, 1);
    EXPECT_EQ(box.min.x, 0.1);
    const dAabb exact(dVec3(1e-12, 0, 0), dVec3(1 + 1e-12, 1, 1));
    // Spelled as the same subtraction because the rounded result need not equal 1.
    EXPECT_EQ(exact.size.x, (1 + 1e-12) - 1e-12);
    EXPECT_EQ(box.ToAnsiString(), "0.100000, 0.000000, 0.000000, 1.000000, 1.000000, 1.000000");
}

TEST(dAabb, DistanceIsZeroInsideTheGrownBox)
{
    const dAabb box(0, 0, 0, 1, 1, 1);
    EXPECT_EQ(box.Distance(dVec3(1.4, 1.4, 0.5), 0.5), 0) << "corner region of the grown box";
    // Here the margin rounds the corners: sqrt(0.16 + 0.16) is about 0.57, beyond 0.5, though each
    // axis alone is within it.
    EXPECT_GT(box.DistanceToPoint(dVec3(1.4, 1.4, 0.5), 0.5), 0);
    EXPECT_NEAR(box.Distance(dVec3(3, 0.5, 0.5), 0.5), 1.5, 1e-12);
    EXPECT_TRUE(box.IntersectsAabb(Aabb(Vec3(1, 1, 1), Vec3(2, 2, 2)), 0));
    EXPECT_TRUE(box.IntersectsLine(dVec3(-1, 0.5, 0.5), dVec3(2, 0.5, 0.5), 0));
}
