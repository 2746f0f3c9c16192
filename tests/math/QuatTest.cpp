/*
 * Tests Quat and dQuat: conversion from and to angles, normalisation, slerp and angular velocity.
 * Because q and -q are the same rotation, some checks compare signs exactly and others compare
 * only the angle between rotations. Slerp has a returning form, whose interpolated result has unit
 * length, and an out form that writes the blend unnormalised. Both must stay finite when the
 * inputs nearly coincide.
 */
#include "MathTestSupport.h"

#include "math/Quat.h"
#include "math/dQuat.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Signs count here, so q and -q are reported as different; use AngleBetween where only the
    // rotation matters.
    testing::AssertionResult Near(const Quat& a, const Quat& b, float tolerance)
    {
        if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
            std::fabs(a.z - b.z) <= tolerance && std::fabs(a.w - b.w) <= tolerance)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                           << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
    }

    bool Finite(const Quat& q)
    {
        return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    }

    float AngleBetween(const Quat& a, const Quat& b)
    {
        // The dot product of unit quaternions is the cosine of half the angle. fabs treats q and
        // -q as one rotation, and fmin stops a dot product rounded above 1 from making acos return
        // NaN. The last factor converts radians to degrees.
        return 2 * std::acos(std::fmin(1.0f, std::fabs(a.Dot(b)))) * 57.29578f;
    }
}

TEST(Quat, EulerConstructorWrapsBeforeHalving)
{
    EXPECT_EQ(Quat(), Quat(0, 0, 0, 1));
    EXPECT_TRUE(Near(Quat(Vec3(0, 0, 0)), Quat(), 0));
    EXPECT_TRUE(Near(Quat(Vec3(90, 0, 0)), Quat(-0.7071068f, 0, 0, 0.7071068f), 1e-6f));
    // -90 wraps to 270 and is then halved to 135, whose cosine is -0.7071. Halving -90 directly
    // would give a positive w and flip the sign of x.
    EXPECT_TRUE(Near(Quat(Vec3(-90, 0, 0)), Quat(-0.7071068f, 0, 0, -0.7071068f), 1e-6f));
    EXPECT_EQ(Quat(Vec3(-90, 0, 0)), Quat(Vec3(270, 0, 0)));
}

TEST(Quat, AngleAxisAndBack)
{
    const Quat q(90, Vec3(0, 0, 1));
    EXPECT_TRUE(Near(q, Quat(0, 0, 0.7071068f, 0.7071068f), 1e-6f));
    float angle = 0;
    Vec3 axis;
    q.ToAxisAngle(angle, axis);
    EXPECT_NEAR(angle, 90, 1e-3f);
    EXPECT_TRUE(Near(axis, Vec3(0, 0, 1), 1e-5f));
    // The identity has no axis. angle and axis still hold 90 and z from the call above, so leaving
    // them unwritten would fail the checks.
    Quat().ToAxisAngle(angle, axis);
    EXPECT_EQ(axis, Vec3(0, 0, 0));
    EXPECT_EQ(angle, 0);
}

TEST(Quat, NormalizeUsesTheRefinedReciprocal)
{
    const Quat n = Quat(0, 3, 0, 4).Normalize();
    EXPECT_NEAR(n.y, 0.6f, 1e-6f);
    EXPECT_NEAR(n.w, 0.8f, 1e-6f);
    // A zero quaternion is not special-cased, so callers get non-finite components.
    EXPECT_FALSE(Finite(Quat(0, 0, 0, 0).Normalize()));
    const dQuat d = dQuat(0, 3, 0, 4).Normalize();
    EXPECT_EQ(d.y, 0.6);
}

TEST(Quat, SlerpShortcutsAndShorterArc)
{
    const Quat a(Vec3(10, 20, 30)), b(Vec3(40, -30, 80));
    EXPECT_EQ(a.Slerp(a, 0.3f), a);
    const Quat unnormalised(0, 0, 0, 2);
    // At t = 0 the first input comes back untouched, even with length 2.
    EXPECT_EQ(unnormalised.Slerp(b, 0), unnormalised);
    EXPECT_EQ(a.Slerp(b, 1), b);
    const Quat negated(-a.x, -a.y, -a.z, -a.w);
    // Blending a with -a directly would pass through zero at t = 0.5. Flipping one sign first
    // makes the path constant.
    for (float t : {0.1f, 0.5f, 0.9f})
        EXPECT_TRUE(Near(a.Slerp(negated, t), a, 1e-6f)) << t;
    // The end point is returned as passed in, not as the sign-flipped copy used for blending.
    EXPECT_EQ(a.Slerp(negated, 1), negated);

    // Half of 350 is 175 degrees, whose cosine is negative, so the dot product is negative and the
    // target is negated. Halfway along the remaining 10 degrees is 5.
    const Quat from(0, Vec3(0, 1, 0)), to(350, Vec3(0, 1, 0));
    EXPECT_NEAR(AngleBetween(from, from.Slerp(to, 0.5f)), 5, 1e-2f) << "350 degrees apart takes the 10 degree arc";
    const Quat half = a.Slerp(b, 0.5f);
    EXPECT_NEAR(AngleBetween(a, half), AngleBetween(half, b), 1e-2f);
    EXPECT_NEAR(half.Dot(half), 1, 1e-6f);
}

TEST(Quat, SlerpOfEqualOrNearlyEqualRotationsIsFinite)
{
    RandomSource random;
    for (int n = 0; n < 200; ++n)
    {
        const Quat a = Quat(random.Angles()).Normalize();
        // So small an offset puts the dot product at or next to 1, where the sine of the angle is
        // zero or tiny and dividing by it could give infinity or NaN.
        const float tiny = random.Uniform(-1e-6f, 1e-6f);
        const Quat b = Quat(a.x + tiny, a.y, a.z - tiny, a.w).Normalize();
        for (float t : {0.25f, 0.5f, 0.75f})
        {
            Quat out;
            a.Slerp(a, t, out);
            EXPECT_TRUE(Finite(out) && Near(out, a, 1e-5f)) << "out form of equal rotations";
            a.Slerp(b, t, out);
            EXPECT_TRUE(Finite(out) && Near(out, a, 1e-5f)) << "out form of nearly equal rotations";
            EXPECT_TRUE(Finite(a.Slerp(b, t)));
            const dQuat da(a), db(b);
            dQuat dout;
            da.Slerp(da, double(t), dout);
            EXPECT_TRUE(std::isfinite(dout.x) && std::isfinite(dout.w));
            EXPECT_TRUE(std::isfinite(da.Slerp(db, double(t)).w));
        }
    }
}

TEST(Quat, OutFormIsTheUnnormalisedBlend)
{
    const Quat a(Vec3(0, 0, 0)), b(Vec3(0, 90, 0));
    Quat out;
    a.Slerp(b, 0.5f, out);
    EXPECT_TRUE(Near(out.Normalize(), a.Slerp(b, 0.5f), 1e-6f));
    // The inputs are 90 degrees apart, so an unclamped t of 2 reaches 180.
    a.Slerp(b, 2.0f, out);
    EXPECT_NEAR(AngleBetween(a, out.Normalize()), 180, 0.05f) << "t beyond 1 extrapolates";
}

TEST(Quat, CrossAndInverse)
{
    // Only the vector part takes part, (1, 0, 0) cross (0, 1, 0) = (0, 0, 1), and w = 5 is carried
    // over.
    EXPECT_EQ(Quat(1, 0, 0, 5).Cross(Vec3(0, 1, 0)), Quat(0, 0, 1, 5));
    const Quat q(Vec3(10, 20, 30));
    EXPECT_TRUE(Near(q * q.Inverse(), Quat(), 1e-6f));
}

TEST(dQuat, AngularVelocityTurnsOneRotationIntoTheOther)
{
    const dQuat from, to(dVec3(0, 90, 0));
    const dVec3 velocity = from.AngularVelocity(to, 2.0);
    // 90 degrees over a time of 2 gives 45, so the velocity is in degrees per time unit.
    EXPECT_NEAR(velocity.Length(), 45, 1e-6);
    // Negating the target must not send the turn the long way round.
    EXPECT_TRUE(Near(from.AngularVelocity(dQuat(-to.x, -to.y, -to.z, -to.w), 2.0), velocity, 1e-9));
    EXPECT_EQ(from.AngularVelocity(from, 1.0), dVec3(0, 0, 0));
}

TEST(Quat, SlerpResultHasUnitLength)
{
    RandomSource random;
    for (int n = 0; n < 200; ++n)
    {
        const Quat a = Quat(random.Angles()), b = Quat(random.Angles());
        const float t = random.Uniform(0.01f, 0.99f);
        EXPECT_NEAR(a.Slerp(b, t).Dot(a.Slerp(b, t)), 1, 1e-6f);
        // Lengths of about 3 and 0.5 show that the result is normalised regardless of the inputs'
        // lengths.
        const Quat longA(a.x * 3, a.y * 3, a.z * 3, a.w * 3), shortB(b.x * 0.5f, b.y * 0.5f, b.z * 0.5f, b.w * 0.5f);
        EXPECT_NEAR(longA.Slerp(shortB, t).Dot(longA.Slerp(shortB, t)), 1, 1e-6f) << "inputs that are not unit";
    }
    const Quat doubled(0, 0, 0, 2);
    // Equal inputs are the exception to unit length, so a caller that relies on it must normalise
    // first.
    EXPECT_EQ(doubled.Slerp(doubled, 0.5f), doubled) << "equal quaternions give q itself, unnormalised";
}
