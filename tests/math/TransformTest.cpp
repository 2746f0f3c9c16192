/*
 * Checks the functions that carry points, vectors, normals, rotations, planes and boxes from the
 * space of one matrix to that of another. A value goes out through the first matrix into world
 * space and then through the inverse of the second, so passing the identity for either one means
 * world space on that side. Simple matrices give results that can be worked out by hand, while
 * random ones are checked against the plain matrix product or a property the result must keep.
 * Double versions are held to much tighter tolerances than float ones.
 */
#include "MathTestSupport.h"

#include "math/Aabb.h"
#include "math/Plane.h"
#include "math/Quat.h"
#include "math/Transform.h"
#include "math/dAabb.h"
#include "math/dPlane.h"
#include "math/dQuat.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // A default Mat4 is the identity; it stands for world space in the calls below.
    const Mat4 identity;

    // Compares the four coefficients as they are, so the same plane written with a negated or
    // rescaled normal counts as different.
    testing::AssertionResult SamePlane(const Plane& a, const Plane& b, float tolerance)
    {
        if (Near(Vec4(a.x, a.y, a.z, a.d), Vec4(b.x, b.y, b.z, b.d), tolerance))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.d << ") vs ("
                                           << b.x << ", " << b.y << ", " << b.z << ", " << b.d << ")";
    }
}

TEST(Transform, IdentityLeavesValuesUnchanged)
{
    const Vec3 p(1, 2, 3);
    EXPECT_EQ(TransformPoint(p, identity, identity), p);
    EXPECT_EQ(TransformVector(p, identity, identity), p);
    // A zero normal has no direction to normalize and must come back as zero, not as NaN.
    EXPECT_EQ(TransformNormal(Vec3(0, 0, 0), identity, identity), Vec3(0, 0, 0));
    const Quat q(Vec3(10, 20, 30));
    const Quat back = TransformRotation(q, identity, identity);
    // Compared as matrices because a quaternion and its negative describe the same rotation.
    EXPECT_TRUE(Near(Mat4().MakeRotation(back), Mat4().MakeRotation(q), 1e-6f));
    EXPECT_TRUE(SamePlane(TransformPlane(Plane(0, 1, 0, -5), identity, identity), Plane(0, 1, 0, -5), 0));
    const Aabb box(Vec3(-1, -2, -3), Vec3(1, 2, 3));
    const Aabb exact = TransformAabb(box, identity, identity, true);
    EXPECT_EQ(exact.min, box.min);
    EXPECT_EQ(exact.max, box.max);
    const Aabb approximate = TransformAabb(box, identity, identity, false);
    // The inexact mode returns a cube whose half side is half the box's diagonal. Here the size is
    // (2, 4, 6), its length about 7.48, and each component of max about 3.74.
    EXPECT_TRUE(Near(approximate.max, Vec3(box.size.Length() * 0.5f), 1e-5f)) << "the cube around the centre";
}

TEST(Transform, PointsBetweenSpaces)
{
    RandomSource random;
    for (int n = 0; n < 100; ++n)
    {
        const Mat4 a = random.Affine(), b = random.Affine();
        const Vec3 p = random.Point();
        EXPECT_TRUE(Near(TransformPoint(p, a, a), p, 2e-3f));
        // With the identity as target the result is the world point, which the checks below reuse
        // as their reference.
        const Vec3 world = TransformPoint(p, a, identity);
        EXPECT_TRUE(Near(world, a * p, 1e-3f));
        EXPECT_TRUE(Near(TransformPoint(world, identity, b), b.Inverse() * world, 1e-3f));
        // Into b's space and back to world gives the world point.
        EXPECT_TRUE(Near(b * TransformPoint(p, a, b), world, 5e-3f));
        // The overload taking three separate numbers must give the same result as the one taking a
        // Vec3.
        EXPECT_TRUE(Near(TransformPoint(p.x, p.y, p.z, a, b), TransformPoint(p, a, b), 0));
        const dVec3 dp(p);
        EXPECT_TRUE(Near(TransformPoint(dp, dMat4(a), dMat4(a)), dp, 1e-9));
    }
}

// A point takes translation and scale, a vector only the scale, and a normal neither, as it keeps
// unit length. With the doubled matrix as target the vector halves, since it passes through the
// inverse.
TEST(Transform, VectorsIgnoreTranslationAndKeepScale)
{
    const Mat4 moved = Mat4().MakeTranslation(5, 0, 0);
    EXPECT_EQ(TransformVector(Vec3(1, 0, 0), moved, identity), Vec3(1, 0, 0));
    EXPECT_EQ(TransformPoint(Vec3(1, 0, 0), moved, identity), Vec3(6, 0, 0));
    const Mat4 doubled = Mat4().MakeScale(Vec3(2, 2, 2));
    EXPECT_EQ(TransformVector(Vec3(1, 0, 0), doubled, identity), Vec3(2, 0, 0));
    EXPECT_EQ(TransformNormal(Vec3(1, 0, 0), doubled, identity), Vec3(1, 0, 0));
    EXPECT_EQ(TransformVector(Vec3(2, 0, 0), identity, doubled), Vec3(1, 0, 0));
    EXPECT_EQ(TransformVector(dVec3(1, 0, 0), dMat4(doubled), dMat4()), dVec3(2, 0, 0));
}

TEST(Transform, RotationsComposeWithTheMatrixRotation)
{
    RandomSource random;
    for (int n = 0; n < 50; ++n)
    {
        // Uniform scale: under a non-uniform one a rotation followed by the matrix is no longer a rotation.
        const Quat q(random.Angles());
        const Mat4 a(random.Point(), random.Angles(), Vec3(random.Uniform(0.2f, 3)));
        const Mat4 b(random.Point(), random.Angles(), Vec3(random.Uniform(0.2f, 3)));
        const Quat carried = TransformRotation(q, a, b);
        // An orientation q in a's space carries object directions v to v·R(q)·R(a); in b's space that is
        // v·R(q)·R(a)·Inverse(R(b)), which must be the carried orientation's own rotation of v.
        const Mat4 ra = Mat4().MakeRotation(a.GetQuaternion()), rb = Mat4().MakeRotation(b.GetQuaternion());
        // Unit length keeps the tolerance below independent of how far out the random point lies.
        const Vec3 v = random.Point().Normalize();
        // The rightmost factor acts first: turn by q, go out of a's space, then into b's.
        const Vec3 expected = rb.Inverse() * (ra * (Mat4().MakeRotation(q) * v));
        const Vec3 actual = Mat4().MakeRotation(carried) * v;
        EXPECT_TRUE(Near(actual, expected, 1e-4f));
        // The Euler overload is compared with the quaternion one through matrices, because
        // different angle triples can describe the same rotation.
        const Vec3 euler = TransformRotation(Vec3(10, 20, 30), a, identity);
        EXPECT_TRUE(Near(Mat4().SetRotation(euler), Mat4().MakeRotation(TransformRotation(Quat(Vec3(10, 20, 30)), a, identity)), 1e-4f));
    }
}

// The plane y = 5 has d = -5. Moved out of a space raised by 2 it becomes y = 7, so d = -7; seen
// from inside that space it is y = 3, so d = -3.
TEST(Transform, PlaneFollowsTranslation)
{
    const Mat4 up = Mat4().MakeTranslation(0, 2, 0);
    EXPECT_TRUE(SamePlane(TransformPlane(Plane(0, 1, 0, -5), up, identity), Plane(0, 1, 0, -7), 1e-6f));
    EXPECT_TRUE(SamePlane(TransformPlane(0, 1, 0, -5, identity, up), Plane(0, 1, 0, -3), 1e-6f));
}

TEST(Transform, PlaneUnderNonUniformScaleStaysThroughTheCarriedPoints)
{
    // The plane x + y = 2 through (2, 0, 0) and (0, 2, 0); scaling x by 4 moves those points to (8, 0, 0) and
    // (0, 2, 0), whose plane is x + 4y = 8, not the one a normal carried as a direction would give.
    const Mat4 stretch = Mat4().MakeScale(Vec3(4, 1, 1));
    // Scales the normal (1, 1, 0) to unit length; d takes the same factor so that the plane
    // remains x + y = 2.
    const float s = std::sqrt(2.0f) / 2;
    const Plane carried = TransformPlane(Plane(s, s, 0, -2 * s), stretch, identity);
    // The third point checks that z plays no part: (1, 1, 5) goes to (4, 1, 5), and 4 + 4 * 1 = 8
    // holds.
    for (const Vec3& point : {Vec3(2, 0, 0), Vec3(0, 2, 0), Vec3(1, 1, 5)})
        EXPECT_NEAR(carried.DistanceToPoint(stretch * point), 0, 1e-5f);
    // The stretch changes the normal's length, so it has to be normalized again, and d with it, or
    // DistanceToPoint would no longer return a distance.
    EXPECT_NEAR(carried.GetNormal().Length(), 1, 1e-6f);

    RandomSource random;
    for (int n = 0; n < 50; ++n)
    {
        const Mat4 a = random.Affine(), b = random.Affine();
        const Vec3 p0 = random.Point(), p1 = random.Point(), p2 = random.Point();
        // Built from three points, which are then carried on their own: the moved plane must still
        // pass through them, whatever scale the matrices hold.
        const Plane plane(p0, p1, p2);
        const Plane moved = TransformPlane(plane, a, b);
        for (const Vec3& p : {p0, p1, p2})
            EXPECT_NEAR(moved.DistanceToPoint(TransformPoint(p, a, b)), 0, 2e-2f);
        const dPlane dmoved = TransformPlane(dPlane(dVec3(p0), dVec3(p1), dVec3(p2)), dMat4(a), dMat4(b));
        EXPECT_NEAR(dmoved.DistanceToPoint(TransformPoint(dVec3(p0), dMat4(a), dMat4(b))), 0, 1e-9);
    }
}

// Turning the cube by 45 degrees about y brings its vertical edges onto the x and z axes, at a
// distance of the square root of 2. The exact box must reach that far there and stay at 1 in y.
TEST(Transform, ExactBoxThroughARotation)
{
    const Aabb box(Vec3(-1, -1, -1), Vec3(1, 1, 1));
    const Aabb turned = TransformAabb(box, Mat4().MakeRotationY(45), identity, true);
    EXPECT_TRUE(Near(turned.min, Vec3(-1.4142136f, -1, -1.4142136f), 1e-5f));
    EXPECT_TRUE(Near(turned.max, Vec3(1.4142136f, 1, 1.4142136f), 1e-5f));
    const dAabb dturned = TransformAabb(dAabb(-1, -1, -1, 1, 1, 1), dMat4().MakeRotationY(45), dMat4(), true);
    EXPECT_NEAR(dturned.max.x, std::sqrt(2.0), 1e-7);
}

TEST(Transform, ApproximateBoxContainsTheCarriedBox)
{
    RandomSource random;
    for (int n = 0; n < 50; ++n)
    {
        const Mat4 a = random.Affine(), b = random.Affine();
        const Aabb box(random.Point(), random.Point() + Vec3(120));
        const Aabb exact = TransformAabb(box, a, b, true);
        const Aabb approximate = TransformAabb(box, a, b, false);
        // The exact box is shrunk by 0.01 on each side to absorb float rounding. The double check
        // below needs no such slack.
        EXPECT_TRUE(approximate.ContainsAabb(Aabb(exact.min + Vec3(1e-2f), exact.max - Vec3(1e-2f))));
        const dAabb dbox(dVec3(box.min), dVec3(box.max));
        const dAabb dexact = TransformAabb(dbox, dMat4(a), dMat4(b), true);
        const dAabb dapproximate = TransformAabb(dbox, dMat4(a), dMat4(b), false);
        EXPECT_TRUE(dapproximate.ContainsAabb(dexact));
    }
}
