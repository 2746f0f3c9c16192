/*
 * Pins the arithmetic, ordering, indexing and conversions of the vector types, above all where
 * they differ from each other. Integer vectors must not fault on a zero divisor or on overflow,
 * whereas float ones follow the usual floating-point rules and may give infinity. A bad index
 * throws for the two- and three-component types tested here, but gives the last component for Vec4
 * and iVec4.
 */
#include "math/iVec2.h"
#include "math/Vec2.h"
#include "math/dVec2.h"
#include "math/Vec3.h"
#include "math/dVec3.h"
#include "math/Vec4.h"
#include "math/dVec4.h"
#include "math/iVec3.h"
#include "math/iVec4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Vornek;

TEST(iVec2, ConstructorsKeepTheirValues)
{
    EXPECT_EQ(iVec2(), iVec2(0, 0));
    EXPECT_EQ(iVec2(3), iVec2(3, 3));
    EXPECT_EQ(iVec2(-1, 7).x, -1);
    EXPECT_EQ(iVec2(-1, 7).y, 7);
}

// Scaling by a float also drops the fraction: 5 * 0.5 = 2.5 becomes 2, and -5 / 2 = -2.5 becomes
// -2.
TEST(iVec2, DivisionTruncatesTowardZero)
{
    EXPECT_EQ(iVec2(7, -7) / iVec2(2, 2), iVec2(3, -3));
    EXPECT_EQ(iVec2(5, 5) * 0.5f, iVec2(2, 2));
    EXPECT_EQ(iVec2(-5, 5) / 2.0f, iVec2(-2, 2));
}

TEST(iVec2, DivisionByZeroOrOverflowDoesNotFault)
{
    // A zero divisor gives 0 in its own component and leaves the other one to divide normally.
    EXPECT_EQ(iVec2(7, 8) / iVec2(0, 2), iVec2(0, 4));
    // The true quotient, 2147483648, does not fit in an int, and the plain division is undefined
    // in C++. The result wraps back to INT32_MIN, and the sum below wraps too.
    EXPECT_EQ(iVec2(INT32_MIN, 4) / iVec2(-1, -1), iVec2(INT32_MIN, -4));
    EXPECT_EQ(iVec2(INT32_MAX, 0) + iVec2(1, 0), iVec2(INT32_MIN, 0));
    // A float product beyond the int range is clamped to the limit instead of wrapping.
    EXPECT_EQ(iVec2(1, 1) * 1e20f, iVec2(INT32_MAX, INT32_MAX));
}

TEST(iVec2, IndexOutsideTheComponentsIsAnError)
{
    iVec2 v(4, 5);
    // The index operator returns a reference, so it can be assigned through.
    v[1] = 9;
    EXPECT_EQ(v, iVec2(4, 9));
    EXPECT_THROW(v[2], std::exception);
    EXPECT_THROW(v[-1], std::exception);
}

TEST(iVec2, OrderIsLexicographic)
{
    EXPECT_TRUE(iVec2(1, 5) < iVec2(2, 0));
    EXPECT_TRUE(iVec2(1, 5) < iVec2(1, 6));
    // Equal vectors must not compare as less, as sorting and ordered containers rely on that.
    EXPECT_FALSE(iVec2(1, 5) < iVec2(1, 5));
    EXPECT_TRUE(iVec2(2, 0) > iVec2(1, 5));
}

TEST(Vec2, LengthAndNormalize)
{
    EXPECT_EQ(Vec2(3, 4).Length(), 5);
    EXPECT_EQ(Vec2(3, 4).Normalize(), Vec2(0.6f, 0.8f));
    // A zero vector stays zero instead of being divided by its length.
    EXPECT_EQ(Vec2(0, 0).Normalize(), Vec2(0, 0));
    EXPECT_EQ(Vec2(1, 1).Distance(Vec2(4, 5)), 5);
}

TEST(Vec2, OrderIsLexicographic)
{
    EXPECT_TRUE(Vec2(1, 5) < Vec2(2, 0));
    EXPECT_TRUE(Vec2(1, 5) < Vec2(1, 6));
    EXPECT_FALSE(Vec2(1, 5) < Vec2(1, 5));
    EXPECT_FALSE(Vec2(1, 5) > Vec2(1, 5));
    EXPECT_THROW(Vec2()[2], std::exception);
}

TEST(dVec2, DotStaysInDoublePrecision)
{
    // A detour through float would change the digits of 1e-10 and break the exact comparison.
    EXPECT_EQ(dVec2(1e-10, 0).Dot(dVec2(1, 0)), 1e-10);
    EXPECT_EQ(dVec2(0.1, 0.2).Dot(dVec2(3, 7)), 0.1 * 3 + 0.2 * 7);
    dVec2 v(2, 4);
    v /= 4.0;
    EXPECT_EQ(v.x, 0.5);
    EXPECT_EQ(v.y, 1.0);
}

// The last number given fills the components left out: Vec4(1, 2) is (1, 2, 2, 2), not padded with
// zeros.
TEST(Vec3, MissingComponentsRepeatTheLastOne)
{
    EXPECT_EQ(Vec3(2, 3), Vec3(2, 3, 3));
    EXPECT_EQ(Vec3(2), Vec3(2, 2, 2));
    EXPECT_EQ(dVec3(2, 3), dVec3(2, 3, 3));
    EXPECT_EQ(Vec4(1, 2), Vec4(1, 2, 2, 2));
    EXPECT_EQ(Vec4(1, 2, 3), Vec4(1, 2, 3, 3));
    EXPECT_EQ(dVec4(1, 2), dVec4(1, 2, 2, 2));
}

TEST(Vec3, NormalizeGuardsZeroAndKeepsUnitVectors)
{
    EXPECT_EQ(Vec3(0, 0, 0).Normalize(), Vec3(0, 0, 0));
    EXPECT_EQ(Vec3(1, 0, 0).Normalize(), Vec3(1, 0, 0));
    const Vec3 n = Vec3(3, 0, 4).Normalize();
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
    // The square, 1e-60, is below the range of float and becomes 0, so the vector is treated as
    // having no length.
    EXPECT_EQ(Vec3(1e-30f, 0, 0).Normalize(), Vec3(0, 0, 0));
    EXPECT_EQ(dVec3(0, 0, 0).Normalize(), dVec3(0, 0, 0));
}

TEST(Vec3, OrderIsLexicographic)
{
    EXPECT_TRUE(Vec3(1, 2, 3) < Vec3(1, 2, 4));
    EXPECT_FALSE(Vec3(1, 2, 3) < Vec3(1, 2, 3));
    EXPECT_TRUE(Vec3(2, 0, 0) > Vec3(1, 9, 9));
    EXPECT_TRUE(dVec3(1, 2, 3) < dVec3(1, 3, 0));
}

TEST(Vec3, ArithmeticIsComponentwise)
{
    EXPECT_EQ(Vec3(1, 2, 3) / 2.0f, Vec3(0.5f, 1, 1.5f));
    // Unlike the integer vectors, a zero divisor here gives infinity.
    EXPECT_TRUE(std::isinf((Vec3(1, 2, 3) / Vec3(1, 0, 1)).y));
    EXPECT_EQ(2.0f - Vec3(1, 2, 3), Vec3(1, 0, -1));
    EXPECT_EQ(6.0f / Vec3(1, 2, 3), Vec3(6, 3, 2));
    // Between two vectors % is the dot product: 4 + 10 + 18 = 32.
    EXPECT_EQ(Vec3(1, 2, 3) % Vec3(4, 5, 6), 32);
    EXPECT_EQ(Vec3(1, 0, 0).Cross(Vec3(0, 1, 0)), Vec3(0, 0, 1));
    EXPECT_EQ(Vec3(1, -1, 0).Reflect(Vec3(0, 1, 0)), Vec3(1, 1, 0));
    // Inverse negates the vector; it does not take reciprocals.
    EXPECT_EQ(Vec3(1, 2, 3).Inverse(), Vec3(-1, -2, -3));
    EXPECT_EQ(Vec3(1, 2, 3).zy(), Vec2(3, 2));
    EXPECT_THROW(Vec3()[3], std::exception);
    EXPECT_THROW(dVec3()[-1], std::exception);
}

TEST(Vec3, DistanceToLineOnSegmentAndInfiniteLine)
{
    const Vec3 a(0, 0, 0), b(1, 0, 0);
    EXPECT_FLOAT_EQ(Vec3(0, 1, 0).DistanceToLine(a, b, true), 1);
    EXPECT_FLOAT_EQ(Vec3(0, 1, 0).DistanceToLine(a, b, false), 1);
    // The flag chooses the endless line. From (2, 1, 0) the nearest point on it is (2, 0, 0), at
    // distance 1; on the segment it is the end b, at the square root of 2.
    EXPECT_FLOAT_EQ(Vec3(2, 1, 0).DistanceToLine(a, b, true), 1);
    EXPECT_FLOAT_EQ(Vec3(2, 1, 0).DistanceToLine(a, b, false), std::sqrt(2.0f));
    // A line of zero length must fall back to the distance from its point.
    EXPECT_FLOAT_EQ(Vec3(0, 3, 4).DistanceToLine(a, a, false), 5);
}

// Hue is in degrees, saturation and lightness run from 0 to 1. Grey has no hue and reports 0 for
// both hue and saturation.
TEST(Vec3, HslRoundTrip)
{
    struct Case { Vec3 rgb, hsl; };
    for (const Case& c : {Case{{1, 0, 0}, {0, 1, 0.5f}}, Case{{0, 1, 0}, {120, 1, 0.5f}},
                          Case{{0, 0, 1}, {240, 1, 0.5f}}, Case{{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}}})
    {
        const Vec3 hsl = c.rgb.Hsl();
        // Looser than the other two because hue is a far larger number.
        EXPECT_NEAR(hsl.x, c.hsl.x, 1e-3f);
        EXPECT_NEAR(hsl.y, c.hsl.y, 1e-6f);
        EXPECT_NEAR(hsl.z, c.hsl.z, 1e-6f);
        const Vec3 rgb = hsl.Rgb();
        EXPECT_NEAR(rgb.x, c.rgb.x, 1e-5f);
        EXPECT_NEAR(rgb.y, c.rgb.y, 1e-5f);
        EXPECT_NEAR(rgb.z, c.rgb.z, 1e-5f);
    }
    EXPECT_EQ(Vec3(0, 0, 0.25f).Rgb(), Vec3(0.25f));
}

TEST(Vec4, IndexAndOrder)
{
    Vec4 v(1, 2, 3, 4);
    EXPECT_EQ(v[3], 4);
    // An index past the end gives the last component here instead of throwing.
    EXPECT_EQ(v[7], 4);
    EXPECT_TRUE(Vec4(1, 2, 3, 4) < Vec4(1, 3, 0, 0));
    EXPECT_FALSE(Vec4(1, 2, 3, 4) < Vec4(1, 2, 3, 4));
    EXPECT_FALSE(Vec4(1, 2, 3, 4) > Vec4(1, 2, 3, 4));
    EXPECT_NE(Vec4(1, 2, 3, 4), Vec4(1, 2, 3, 5));
    EXPECT_EQ(Vec4(0, 0, 0, 0).Distance(Vec4(0, 0, 0, 2)), 2);
}

TEST(dVec4, NormalizeAndNarrowing)
{
    EXPECT_EQ(dVec4(1, 2, 3, 4) - dVec4(1, 1, 1, 1), dVec4(0, 1, 2, 3));
    EXPECT_EQ(dVec4(8, 8, 8, 8) / 2.0, dVec4(4, 4, 4, 4));
    // Unlike the other vectors tested here, dVec4 does not guard a zero length, so 0 / 0 gives
    // NaN.
    EXPECT_TRUE(std::isnan(dVec4(0, 0, 0, 0).Normalize().x));
    // xyz narrows to float, whose largest value is about 3.4e38, so 1e40 turns into infinity.
    EXPECT_TRUE(std::isinf(dVec4(1e40, 0, 0, 1).xyz().x));
    dVec4 widened;
    widened = Vec4(0.1f);
    // Widening keeps the rounding of the float: the result is double(0.1f), not 0.1.
    EXPECT_EQ(widened.x, double(0.1f));
}

TEST(iVec3, DivisionTruncatesAndNeverFaults)
{
    EXPECT_EQ(iVec3(7, -7, 9) / iVec3(2, 2, 10), iVec3(3, -3, 0));
    EXPECT_EQ(iVec3(7, 7, INT32_MIN) / iVec3(0, 1, -1), iVec3(0, 7, INT32_MIN));
    // The negative of INT32_MIN does not fit in an int and wraps to the same value.
    EXPECT_EQ(-iVec3(1, -2, INT32_MIN), iVec3(-1, 2, INT32_MIN));
    iVec3 v(1, 2, 3);
    v[2] = 7;
    EXPECT_EQ(v, iVec3(1, 2, 7));
    EXPECT_THROW(v[3], std::exception);
    EXPECT_THROW(v[-1], std::exception);
    EXPECT_TRUE(iVec3(1, 2, 3) < iVec3(1, 3, 0));
    EXPECT_TRUE(iVec3(1, 3, 0) > iVec3(1, 2, 3));
}

TEST(iVec4, RectangleArithmetic)
{
    EXPECT_EQ(iVec4(1, 2), iVec4(1, 2, 2, 2));
    EXPECT_EQ(iVec4(1, 2, 3), iVec4(1, 2, 3, 3));
    // The first pair fills x and y, the second z and w.
    EXPECT_EQ(iVec4(iVec2(10, 20), iVec2(300, 200)), iVec4(10, 20, 300, 200));
    EXPECT_EQ(iVec4(1, 2, 3, 4) + iVec4(10, 20, 30, 40), iVec4(11, 22, 33, 44));
    EXPECT_EQ(iVec4(1, 2, 3, 4) - iVec4(1, 1, 1, 1), iVec4(0, 1, 2, 3));
    EXPECT_EQ(-iVec4(1, -2, 3, 0), iVec4(-1, 2, -3, 0));
    EXPECT_EQ(iVec4(7, -7, 8, 9) / iVec4(2, 2, 3, 3), iVec4(3, -3, 2, 3));
    // As with the smaller integer vectors, a component divided by zero becomes 0.
    EXPECT_EQ(iVec4(7, 7, 7, 7) / iVec4(0, 7, 0, 7), iVec4(0, 1, 0, 1));
    iVec4 r(1, 2, 3, 4);
    r += iVec4(1);
    EXPECT_EQ(r, iVec4(2, 3, 4, 5));
    r -= iVec4(1);
    EXPECT_EQ(r, iVec4(1, 2, 3, 4));
    EXPECT_EQ(r[9], 4);
    EXPECT_TRUE(iVec4(1, 2, 3, 4) < iVec4(1, 2, 4, 0));
    // x decides alone, although y is larger on the left.
    EXPECT_TRUE(iVec4(0, 5, 0, 0) < iVec4(1, 1, 1, 1));
    EXPECT_FALSE(iVec4(1, 2, 3, 4) < iVec4(1, 2, 3, 4));
}
