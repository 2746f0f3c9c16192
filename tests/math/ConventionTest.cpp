// Pins the conventions every later subsystem builds on: row vectors, a * b applying b first, Euler order
// Rz(roll)·Rx(pitch)·Ry(yaw), the quaternion product order, inverses, and the clip space of the projections.
#include "MathTestSupport.h"

#include "math/Quat.h"
#include "math/dQuat.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Rotations are compared as matrices throughout, since q and -q are the same rotation and
    // would differ component by component.
    Mat4 RotationOf(const Quat& q) { return Mat4().MakeRotation(q); }
    Mat4 EulerMatrix(const Vec3& e) { return Mat4().SetRotation(e); }
    // Returns the clip position before the division by w; tests of perspective matrices divide by
    // w themselves.
    Vec4 Project(const Mat4& projection, const Vec3& p) { return projection.Transform(Vec4(p, 1)); }
}

TEST(MathConventions, ProductAppliesTheRightOperandFirst)
{
    const Mat4 a = Mat4().MakeTranslation(1, 0, 0);
    const Mat4 b = Mat4().MakeScale(Vec3(2, 2, 2));
    // The scale goes first: 1 becomes 2, then x moves to 3. With the operands swapped, x moves to
    // 2 first and is then doubled to 4.
    EXPECT_EQ((a * b) * Vec3(1, 1, 1), Vec3(3, 2, 2));
    EXPECT_EQ(a * (b * Vec3(1, 1, 1)), Vec3(3, 2, 2));
    EXPECT_EQ((b * a) * Vec3(1, 1, 1), Vec3(4, 2, 2));
    Mat4 c = a;
    c *= b;
    EXPECT_EQ(c, a * b);
}

TEST(MathConventions, ParentTimesLocalGivesTheWorldMatrix)
{
    RandomSource random;
    for (int n = 0; n < 50; ++n)
    {
        const Mat4 parent = random.Affine(), local = random.Affine();
        const Vec3 p = random.Point();
        // Joining the matrices first or moving the point in two steps rounds differently, hence a
        // tolerance in place of equality.
        EXPECT_TRUE(Near((parent * local) * p, parent * (local * p), 2e-3f));
    }
}

TEST(MathConventions, IdentityIsNeutralOnBothSides)
{
    RandomSource random;
    const Mat4 m = random.Affine();
    // Exact equality holds here because multiplying by 0 and 1 and adding zeros does not round.
    EXPECT_EQ(Mat4() * m, m);
    EXPECT_EQ(m * Mat4(), m);
    EXPECT_EQ(Mat4Identity, Mat4());
}

TEST(MathConventions, EulerMatrixIsRollThenPitchThenYawForRowVectors)
{
    RandomSource random;
    for (int n = 0; n < 50; ++n)
    {
        const Vec3 e = random.Angles();
        // The rightmost factor acts first, so roll stands last in the product although it is
        // applied first.
        const Mat4 expected = Mat4().MakeRotationY(e.y) * Mat4().MakeRotationX(e.x) * Mat4().MakeRotationZ(e.z);
        EXPECT_TRUE(Near(EulerMatrix(e), expected, 1e-5f));
    }
    // Fixes the sign of a turn, which the comparison above could miss if both sides shared a
    // mistake: the x axis goes to -z and the z axis to +x.
    EXPECT_TRUE(Near(EulerMatrix(Vec3(0, 90, 0)), Mat4(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1), 1e-6f));
}

TEST(MathConventions, EulerQuaternionAndMatrixAgreeOverRandomAngles)
{
    RandomSource random;
    for (int n = 0; n < 500; ++n)
    {
        const Vec3 e = random.Angles();
        // Two separate routes from the same angles, one through a quaternion and one straight to a
        // matrix, must meet.
        EXPECT_TRUE(Near(RotationOf(Quat(e)), EulerMatrix(e), 2e-5f)) << e.x << ", " << e.y << ", " << e.z;
        const dVec3 de(e);
        EXPECT_TRUE(Near(dMat4().MakeRotation(dQuat(de)), dMat4().SetRotation(e), 1e-7));
    }
    for (const Vec3& e : {Vec3(10, 20, 30), Vec3(-35, 120, 75)})
        EXPECT_TRUE(Near(RotationOf(Quat(e)), EulerMatrix(e), 1e-6f));
}

TEST(MathConventions, QuaternionToEulerGivesBackTheSameRotation)
{
    RandomSource random;
    for (int n = 0; n < 500; ++n)
    {
        const Vec3 e = random.Angles();
        const Vec3 back = Quat(e).ToEuler();
        // Angles are not compared directly because several triples name one rotation: pitch 120
        // with no yaw or roll equals pitch 60 with yaw and roll of 180. The checks below hold the
        // returned pitch to -90..90.
        EXPECT_TRUE(Near(EulerMatrix(back), EulerMatrix(e), 5e-4f)) << e.x << ", " << e.y << ", " << e.z;
        EXPECT_GE(back.x, -90.0f);
        EXPECT_LE(back.x, 90.0f);
        const dVec3 dback = dQuat(dVec3(e)).ToEuler();
        // The angles are narrowed to float for SetRotation, so this tolerance is looser than for
        // the purely forward conversion.
        EXPECT_TRUE(Near(dMat4().SetRotation(Vec3(float(dback.x), float(dback.y), float(dback.z))),
                         dMat4().SetRotation(e), 1e-5));
    }
    // With pitch inside -90..90 the triple is unique up to full turns, so here the angles
    // themselves must come back.
    EXPECT_TRUE(Near(Quat(Vec3(10, 20, 30)).ToEuler(), Vec3(10, 20, 30), 1e-3f));
    EXPECT_TRUE(Near(Quat(Vec3(-45, 120, -60)).ToEuler(), Vec3(-45, 120, -60), 1e-3f));
}

TEST(MathConventions, EulerRoundTripAtAndNearThePoles)
{
    // At a pitch of 90 or -90, yaw and roll turn about the same line and only their combination is
    // defined. The neighbours 89.9 and 89.99 probe the change from the general case to that one.
    for (float pitch : {90.0f, -90.0f, 89.9f, -89.9f, 89.99f, 89.0f})
        for (float yaw : {0.0f, 30.0f, -140.0f})
            for (float roll : {0.0f, 25.0f})
            {
                const Vec3 e(pitch, yaw, roll);
                const Vec3 back = Quat(e).ToEuler();
                EXPECT_TRUE(Near(EulerMatrix(back), EulerMatrix(e), 2e-3f)) << pitch << ", " << yaw << ", " << roll;
            }
    // Away from the pole the general branch keeps roll and yaw apart.
    EXPECT_TRUE(Near(Quat(Vec3(89, 30, 25)).ToEuler(), Vec3(89, 30, 25), 0.05f));
}

TEST(MathConventions, QuaternionProductAppliesTheLeftOperandFirst)
{
    RandomSource random;
    for (int n = 0; n < 50; ++n)
    {
        const Quat a(random.Angles()), b(random.Angles());
        // M(a·b) = M(a)·M(b) as a mathematical product, which the engine writes M(b) * M(a).
        EXPECT_TRUE(Near(RotationOf(a * b), RotationOf(b) * RotationOf(a), 1e-5f));
        const Vec3 p = random.Point();
        EXPECT_TRUE(Near(RotationOf(a * b) * p, RotationOf(b) * (RotationOf(a) * p), 1e-3f));
    }
    // The Euler quaternion is roll·pitch·yaw in this product.
    const Vec3 e(20, 30, 40);
    // The left factor acts first here, so the order reads opposite to the matrix product Y * X * Z
    // for the same rotation.
    const Quat composed = Quat(Vec3(0, 0, e.z)) * Quat(Vec3(e.x, 0, 0)) * Quat(Vec3(0, e.y, 0));
    EXPECT_TRUE(Near(RotationOf(composed), RotationOf(Quat(e)), 1e-6f));
}

TEST(MathConventions, MatrixQuaternionRoundTrip)
{
    RandomSource random;
    for (int n = 0; n < 200; ++n)
    {
        const Quat q(random.Angles());
        EXPECT_TRUE(Near(RotationOf(RotationOf(q).GetQuaternion()), RotationOf(q), 1e-5f));
        // Uneven scale and a position are added to show that GetQuaternion takes out the scale
        // before reading the rotation.
        const Mat4 scaled = Mat4(Vec3(1, 2, 3), q, Vec3(2, 3, 4));
        EXPECT_TRUE(Near(RotationOf(scaled.GetQuaternion()), RotationOf(q), 1e-5f));
    }
}

TEST(MathConventions, InverseRoundTrips)
{
    RandomSource random;
    for (int n = 0; n < 200; ++n)
    {
        const Mat4 m = random.Affine();
        EXPECT_TRUE(Near(m * m.Inverse(), Mat4(), 1e-4f));
        EXPECT_TRUE(Near(m.Inverse() * m, Mat4(), 1e-4f));
        const Vec3 p = random.Point();
        EXPECT_TRUE(Near(m.Inverse() * (m * p), p, 1e-3f));
        const dMat4 d(m);
        // The input is widened from the float matrix, so the much tighter bound tests the double
        // arithmetic and not the random values.
        EXPECT_TRUE(Near(d * d.Inverse(), dMat4(), 1e-12));
    }
}

TEST(MathConventions, OrthographicMapsToOpenGlClipSpace)
{
    // Left, right, top, bottom, near, far.
    const Mat4 ortho = Mat4().MakeOrthographic(-4, 4, 3, -3, 1, 11);
    // Depth grows with positive z here: z = 1 is near and maps to -1, z = 11 is far and maps to
    // +1. The frustum below takes negative z as forward.
    EXPECT_TRUE(Near(Project(ortho, Vec3(-4, 3, 1)), Vec4(-1, 1, -1, 1), 1e-6f));
    EXPECT_TRUE(Near(Project(ortho, Vec3(4, -3, 11)), Vec4(1, -1, 1, 1), 1e-6f));
    // A pixel-space projection with the top edge at y = 0 puts row 0 at clip y = +1.
    const Mat4 pixels = Mat4().MakeOrthographic(0, 640, 0, 480, 0, 1);
    EXPECT_TRUE(Near(Project(pixels, Vec3(0, 0, 0)), Vec4(-1, 1, -1, 1), 1e-6f));
    EXPECT_TRUE(Near(Project(pixels, Vec3(640, 480, 1)), Vec4(1, -1, 1, 1), 1e-6f));
}

TEST(MathConventions, FrustumLooksDownNegativeZWithDepthFromMinusOneToOne)
{
    const float n = 0.5f, f = 100;
    const Mat4 frustum = Mat4().MakeFrustum(-0.4f, 0.4f, -0.3f, 0.3f, n, f);
    // The near window's corner lies at z = -n. Its w is 0.5, so the clip position has to be scaled
    // by 1 / w = 2 before it can be compared with 1.
    const Vec4 nearTopRight = Project(frustum, Vec3(0.4f, 0.3f, -n));
    EXPECT_TRUE(Near(nearTopRight * (1 / nearTopRight.w), Vec4(1, 1, -1, 1), 1e-5f));
    const Vec4 farCentre = Project(frustum, Vec3(0, 0, -f));
    EXPECT_FLOAT_EQ(farCentre.w, f);
    EXPECT_NEAR(farCentre.z / farCentre.w, 1, 1e-5f);
    // Clip w is the distance in front of the eye.
    EXPECT_FLOAT_EQ(Project(frustum, Vec3(0, 0, -7)).w, 7);
}

// What the renderer does with these matrices for Vulkan: it negates z first (the camera looks down +z), negates
// row j of the product (Vulkan's y runs down) and maps the depth range -w..w to 0..w.
TEST(MathConventions, RendererCorrectionGivesVulkanClipSpace)
{
    const float n = 0.5f, f = 100;
    const Mat4 negateZ(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1);
    // Standing on the right, negateZ acts first: a point at z = 0.5 becomes -0.5, which the
    // frustum takes as its near plane.
    Mat4 projection = Mat4().MakeFrustum(-0.4f, 0.4f, -0.3f, 0.3f, n, f) * negateZ;
    // Row j carries what the input y contributes. The window is symmetric, so clip y comes from
    // that row alone and negating it flips the picture.
    projection.j = -projection.j;
    // The last row adds half of w to half of z: z = -w gives 0 and z = w gives w. It must act on
    // clip coordinates, so it is multiplied on the left.
    const Mat4 depthZeroToOne(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 1);
    const Mat4 vulkan = depthZeroToOne * projection;

    const Vec4 nearTop = Project(vulkan, Vec3(0, 0.3f, n));
    EXPECT_NEAR(nearTop.y / nearTop.w, -1, 1e-5f) << "the top of the view is Vulkan's y = -1";
    EXPECT_NEAR(nearTop.z / nearTop.w, 0, 1e-5f) << "near maps to depth 0";
    const Vec4 far = Project(vulkan, Vec3(0, 0, f));
    EXPECT_NEAR(far.z / far.w, 1, 1e-5f) << "far maps to depth 1";
    EXPECT_GT(Project(vulkan, Vec3(0, 0, 10)).w, 0) << "points in front have positive w";
}
