/*
 * Checks the free functions for angles, rounding, bit casts, gamma, integer powers and random
 * numbers. Angles are in degrees throughout. Several tables run the same cases through the float
 * and double overloads, with a looser tolerance for float. Random depends on state kept between
 * calls, which Seed resets, so the tests that use it seed first.
 */
#include "math/ScalarMath.h"
#include "math/Vec4.h"
#include "math/dVec3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace Vornek;

TEST(ScalarMath, ModIsNeverOutsideTheDivisorsRange)
{
    struct Case { double a, b, expected; };
    // std::fmod would return -30 for the first case; Mod shifts it to 330. With a negative divisor
    // the result still is not negative: 5 mod -3 is 2.
    for (const Case& c : {Case{-30, 360, 330}, Case{720, 360, 0}, Case{5, -3, 2}, Case{370, 360, 10}})
    {
        EXPECT_NEAR(Mod(c.a, c.b), c.expected, 1e-9) << c.a << " mod " << c.b;
        EXPECT_NEAR(Mod(float(c.a), float(c.b)), float(c.expected), 1e-4f) << c.a << " mod " << c.b;
    }
}

TEST(ScalarMath, DeltaAngleTakesTheShorterTurnAndBreaksTiesByOrder)
{
    struct Case { float a, b, expected; };
    // A half turn is equally short both ways, so its sign follows the order of the wrapped angles:
    // 0 to 180 gives 180 and 180 to 0 gives -180. -90 wraps to 270 first, so going to 90 gives
    // -180.
    for (const Case& c : {Case{10, 350, -20}, Case{350, 10, 20}, Case{0, 180, 180}, Case{180, 0, -180},
                          Case{-90, 90, -180}, Case{720, 30, 30}})
    {
        EXPECT_NEAR(DeltaAngle(c.a, c.b), c.expected, 1e-3f) << c.a << " to " << c.b;
        EXPECT_NEAR(DeltaAngle(double(c.a), double(c.b)), c.expected, 1e-9) << c.a << " to " << c.b;
    }
}

TEST(ScalarMath, MixAngleCrossesThreeSixtyWithoutWrapping)
{
    // The shorter turn from 350 to 10 is +20, and half of it lands on 360, not 0. Callers that
    // need a wrapped angle must wrap it themselves.
    EXPECT_NEAR(MixAngle(350.0, 10.0, 0.5), 360.0, 1e-9);
    EXPECT_NEAR(MixAngle(350.0f, 10.0f, 0.5f), 360.0f, 1e-3f);
    // A divisor of 3 covers a third of the remaining 90 degrees.
    EXPECT_NEAR(ApproachAngle(0.0, 90.0, 3.0), 30.0, 1e-9);
}

TEST(ScalarMath, MoveAngleMovesTheSecondArgumentTowardTheFirst)
{
    EXPECT_FLOAT_EQ(MoveAngle(0, 90, 10), 80);
    // The step of 10 exceeds the remaining 5, so the result stops at the target.
    EXPECT_FLOAT_EQ(MoveAngle(0, 5, 10), 0);
    // From 350 the short way to 0 leads up through 360, hence 354.
    EXPECT_FLOAT_EQ(MoveAngle(0, 350, 4), 354);
    EXPECT_FLOAT_EQ(MoveAngle(30, 30, 4), 30);
}

TEST(ScalarMath, MoveTowardsSnapsOnlyForAPositiveStep)
{
    EXPECT_EQ(MoveTowards(0.0, 10.0, 3.0), 3.0);
    EXPECT_EQ(MoveTowards(9.0, 10.0, 3.0), 10.0);
    // A negative step moves away from the target, so the snap that prevents overshooting must not
    // apply.
    EXPECT_EQ(MoveTowards(0.0, 10.0, -3.0), -3.0);
    EXPECT_EQ(MoveTowards(10.0f, 0.0f, 3.0f), 7.0f);
}

TEST(ScalarMath, RoundGoesHalfAwayFromZero)
{
    EXPECT_EQ(Round(2.5f), 3);
    EXPECT_EQ(Round(-2.5f), -3);
    EXPECT_EQ(Round(2.4999f), 2);
    // 16777217 is 2^24 + 1, which float cannot hold, so the double overload must not pass through
    // float.
    EXPECT_EQ(Round(16777217.0), 16777217);
    EXPECT_EQ(Round(-0.5), -1);
    // Converting an out-of-range or NaN float to int is undefined in C++, so Round has to catch
    // both: large values saturate and NaN becomes 0.
    EXPECT_EQ(Round(1e30f), INT32_MAX);
    EXPECT_EQ(Round(NAN), 0);
}

TEST(ScalarMath, Pow2RoundsTheLogarithm)
{
    struct Case { int32_t x, expected; };
    // This picks the nearest exponent, not the next power up: log2(5) is 2.32 and gives 4, while
    // log2(6) is 2.58 and gives 8. INT32_MAX would round to 2^31, which does not fit, so it stays
    // at 2^30. Zero and negative input give 0.
    for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{-4, 0}, Case{3, 4}, Case{5, 4}, Case{6, 8}, Case{11, 8},
                          Case{12, 16}, Case{1 << 30, 1 << 30}, Case{INT32_MAX, 1 << 30}})
        EXPECT_EQ(Pow2(c.x), c.expected) << c.x;
}

TEST(ScalarMath, SignOfNegativeZeroIsPositive)
{
    EXPECT_EQ(Sign(-0.0f), 1.0f);
    EXPECT_EQ(Sign(3.0f), 1.0f);
    EXPECT_EQ(Sign(-3.0f), -1.0f);
    // The results match a test of x >= 0, which is true for -0.0 and false for NaN.
    EXPECT_EQ(Sign(NAN), -1.0f);
}

TEST(ScalarMath, BitReinterpretationKeepsAllBits)
{
    // A numeric conversion would give 1; the expected value is the IEEE 754 bit pattern of 1.0f.
    EXPECT_EQ(FloatBitsToUint(1.0f), 0x3f800000u);
    EXPECT_EQ(FloatBitsToInt(-2.0f), int32_t(0xc0000000u));
    EXPECT_EQ(IntBitsToFloat(0x3f800000), 1.0f);
    EXPECT_EQ(UintBitsToFloat(0xbf800000u), -1.0f);
    EXPECT_EQ(DoubleBitsToInt64(1.0), int64_t(0x3ff0000000000000ull));
}

TEST(ScalarMath, GammaConversionLeavesAlphaAlone)
{
    const Vec4 gamma = LinearToGamma(Vec4(0.25f, 1, 0, 0.3f));
    // The exponent is 1 / 2.2 and applies to the colour channels only.
    EXPECT_NEAR(gamma.x, std::pow(0.25f, 0.45454544f), 1e-6f);
    EXPECT_EQ(gamma.y, 1);
    EXPECT_EQ(gamma.w, 0.3f);
    const Vec3 back = GammaToLinear(gamma.xyz());
    EXPECT_NEAR(back.x, 0.25f, 1e-4f);
}

TEST(ScalarMath, ComponentwiseMinAndMax)
{
    EXPECT_EQ(Max(Vec3(1, 5, 3), Vec3(2, 4, 3)), Vec3(2, 5, 3));
    EXPECT_EQ(Min(Vec3(1, 5, 3), Vec3(2, 4, 3)), Vec3(1, 4, 3));
    EXPECT_EQ(Max(dVec3(1, 5, 3), dVec3(2, 4, 3)), dVec3(2, 5, 3));
    EXPECT_EQ(Min(dVec3(1, 5, 3), dVec3(2, 4, 3)), dVec3(1, 4, 3));
}

TEST(ScalarMath, IntegerPowWrapsInItsType)
{
    EXPECT_EQ(Pow(int32_t(3), int32_t(4)), 81);
    EXPECT_EQ(Pow(int32_t(-2), int32_t(3)), -8);
    EXPECT_EQ(Pow(int32_t(7), int32_t(0)), 1);
    // 2^16 is 65536, which wraps to 0 in 16 bits; in the signed case below, 2^15 wraps to the
    // lowest value.
    EXPECT_EQ(Pow(uint16_t(2), uint16_t(16)), 0);
    EXPECT_EQ(Pow(int16_t(2), int16_t(15)), INT16_MIN);
    // 3^40 fits in 64 bits but exceeds what a double holds exactly, so the power must be computed
    // in integers.
    EXPECT_EQ(Pow(uint64_t(3), uint64_t(40)), 12157665459056928801ull);
    EXPECT_EQ(Pow(int64_t(2), int64_t(62)), int64_t(1) << 62);
}

TEST(ScalarMath, IntegerPowWithANegativeExponentIsTheTruncatedReciprocal)
{
    // 1/8 truncates to 0. Only the bases 1 and -1 survive a negative exponent, with the sign set
    // by whether it is odd. Base 0 gives 0 without dividing by zero.
    EXPECT_EQ(Pow(int32_t(2), int32_t(-3)), 0);
    EXPECT_EQ(Pow(int32_t(1), int32_t(-3)), 1);
    EXPECT_EQ(Pow(int32_t(-1), int32_t(-3)), -1);
    EXPECT_EQ(Pow(int32_t(-1), int32_t(-4)), 1);
    EXPECT_EQ(Pow(int64_t(0), int64_t(-1)), 0);
}

TEST(ScalarMath, DegreeFunctions)
{
    EXPECT_NEAR(Sin(90), 1, 1e-9);
    EXPECT_NEAR(Cos(180), -1, 1e-9);
    EXPECT_NEAR(ATan(1, 0), 90, 1e-6);
    EXPECT_NEAR(ACos(0), 90, 1e-6);
    // 2 is outside the domain of arc cosine and is not clamped to 1.
    EXPECT_TRUE(std::isnan(ACos(2)));
    EXPECT_EQ(Ceil(1.2), 2);
    EXPECT_EQ(Floor(-1.2), -2);
    EXPECT_EQ(Clamp(5, 0, 3), 3);
    EXPECT_EQ(Clamp(-5, 0, 3), 0);
}

TEST(ScalarMath, RandomDrawsWholeNumbersWithEqualChances)
{
    Seed(42);
    int counts[7] = {};
    // Random(6) has seven outcomes, 0 to 6, so each is expected 10000 times. The standard
    // deviation is about 93, which puts the allowed 400 beyond four deviations.
    const int draws = 70000;
    for (int n = 0; n < draws; ++n)
    {
        const float value = Random(6.0f);
        ASSERT_EQ(value, std::floor(value));
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 6);
        ++counts[int(value)];
    }
    // The ends are as likely as the middle values (rounding a product would halve their share).
    for (int count : counts)
        EXPECT_NEAR(count, draws / 7, 400);
    for (int n = 0; n < 100; ++n)
    {
        const float one = Random(1.0f);
        EXPECT_TRUE(one == 0 || one == 1);
        // Whole steps are added to the lower bound, so 2.5 to 5 yields 2.5, 3.5 or 4.5 and does
        // not reach 5.
        const float ranged = Random(2.5f, 5.0f);
        EXPECT_TRUE(ranged == 2.5f || ranged == 3.5f || ranged == 4.5f) << ranged;
        // Reversed bounds are allowed and count down from the first argument.
        const float downward = Random(3.0f, 1.0f);
        EXPECT_TRUE(downward == 3 || downward == 2 || downward == 1) << downward;
    }
    EXPECT_EQ(Random(0.0f), 0);
}

TEST(ScalarMath, SeedRepeatsTheSequence)
{
    Seed(7);
    // A braced list is evaluated left to right, so the array holds the draws in sequence order.
    const float first[3] = {Random(1000.0f), Random(1000.0f), Random(1000.0f)};
    Seed(7);
    for (float value : first)
        EXPECT_EQ(Random(1000.0f), value);
}
