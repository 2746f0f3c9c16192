/*
 * Implements the scalar math functions: wrapping and blending of angles, rounding, powers, random
 * numbers, bit casts, colour curves and trigonometry in degrees. Templates in the unnamed
 * namespaces hold most of the longer formulas, and the public overloads choose the number type.
 * The functions for angle differences and blends first bring both angles through ShortestPair, and
 * conversions to whole numbers go through RoundTo. Seed and Random share the state of one
 * generator, so the order of those calls decides the numbers drawn; the other functions depend
 * only on their arguments.
 */
#include "math/ScalarMath.h"

#include "core/RandomGenerator.h"

#include "math/dVec3.h"
#include "math/Vec4.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

namespace Vornek
{
    namespace
    {
        // Truncation goes towards zero, so the sign stays: -1.25 gives -0.25. The callers below
        // therefore have to lift negative results themselves.
        template <typename T> T Fraction(T value) { return value - std::trunc(value); }

        template <typename T> T ModOf(T a, T b)
        {
            // The quotient's fraction scaled back by b is the remainder: for a = -30 and b = 360
            // it is -30, which the next line lifts to 330. With b = 0 the result is NaN.
            const T r = Fraction(a / b) * b;
            return r >= 0 ? r : r + b;
        }

        // Wraps an angle into [0, 360) by multiplying with the nearest value of 1/360 in the type.
        template <typename T> T Wrap(T angle);
        template <> float Wrap(float angle)
        {
            // For -90 the fraction is -0.25 and r is -90, so 270 is returned.
            const float r = Fraction(angle * 0.0027777778f) * 360.0f;
            return r < 0 ? r + 360.0f : r;
        }
        template <> double Wrap(double angle)
        {
            const double r = Fraction(angle * 0.002777777777777778) * 360.0;
            return r < 0 ? r + 360.0 : r;
        }

        // Both angles wrapped, then one of them lifted by 360 so that their difference is the shorter turn.
        template <typename T> void ShortestPair(T a, T b, T& wrappedA, T& wrappedB)
        {
            T A = Wrap(a), B = Wrap(b);
            // For a = 350 and b = 10 the way through 360 is 20 against 340, so B becomes 370. At
            // most one of the two lifts happens. Angles exactly 180 apart pass both strict tests
            // unlifted, so their order decides the direction of the turn.
            if ((B + 360) - A < A - B)
                B += 360;
            if ((A + 360) - B < B - A)
                A += 360;
            wrappedA = A;
            wrappedB = B;
        }

        template <typename T> T DeltaAngleOf(T a, T b)
        {
            T A, B;
            ShortestPair(a, b, A, B);
            // Lies within -180 ... 180: from 350 to 10 it is 20, from 10 to 350 it is -20.
            return B - A;
        }

        template <typename T> T MixAngleOf(T a, T b, T t)
        {
            T A, B;
            ShortestPair(a, b, A, B);
            // The result is not wrapped again: halfway between 350 and 10 it is 360, not 0.
            return (1 - t) * A + B * t;
        }

        // Expects a value that is already whole and clamps it to the integer's range, because
        // converting a double that does not fit is undefined in C++.
        template <typename Integer> Integer RoundTo(double rounded)
        {
            constexpr double low = double(std::numeric_limits<Integer>::min());
            constexpr double high = double(std::numeric_limits<Integer>::max());
            // Must come before the cast: NaN fails both range comparisons below and would reach
            // it.
            if (std::isnan(rounded))
                return 0;
            if (rounded <= low)
                return std::numeric_limits<Integer>::min();
            // For int64_t, high is rounded up to 2^63, which no longer fits the type, so equality
            // has to be caught here as well.
            if (rounded >= high)
                return std::numeric_limits<Integer>::max();
            return Integer(rounded);
        }

        template <typename Integer> Integer PowerBySquaring(Integer base, Integer exponent)
        {
            using Unsigned = std::make_unsigned_t<Integer>;
            Unsigned result = 1, factor = Unsigned(base);
            // Each pass handles one bit of the exponent while factor runs through base, base²,
            // base⁴ and so on. For 3 to the power 5 (binary 101) the result takes 3 and then 81,
            // giving 243. An exponent of 0 skips the loop and gives 1, even for base 0.
            for (Unsigned e = Unsigned(exponent); e != 0; e >>= 1)
            {
                if (e & 1)
                    result = Unsigned(result * factor);
                factor = Unsigned(factor * factor);
            }
            return Integer(result);
        }

        template <typename Integer> Integer IntegerPower(Integer base, Integer exponent)
        {
            if constexpr (std::is_signed_v<Integer>)
            {
                // A negative exponent must not reach PowerBySquaring, where the unsigned
                // conversion would make it huge. The answer is the reciprocal cut to a whole
                // number: 1 and -1 keep a magnitude of 1, other bases give 0, base 0 included.
                if (exponent < 0)
                {
                    if (base == 1)
                        return 1;
                    if (base == -1)
                        return (exponent % 2 == 0) ? 1 : -1;
                    return 0;
                }
            }
            return PowerBySquaring(base, exponent);
        }
    }

    float Mod(float a, float b) { return ModOf(a, b); }
    double Mod(double a, double b) { return ModOf(a, b); }
    // This form returns exactly a at t = 0 and b at t = 1 for finite inputs. t is not clamped:
    // Mix(10, 20, 1.5) is 25.
    float Mix(float a, float b, float t) { return (1 - t) * a + b * t; }
    double Mix(double a, double b, double t) { return (1 - t) * a + b * t; }

    float MoveTowards(float a, float b, float step)
    {
        // Only a positive step can land on b this way. A negative step moves away from it: from 5
        // towards 10 with step -2 gives 3.
        if (std::fabs(b - a) < std::fabs(step) && step > 0)
            return b;
        return a < b ? a + step : a - step;
    }

    double MoveTowards(double a, double b, double step)
    {
        // The comparison is made in float, so a distance that differs from the step by less than
        // float precision counts as equal and takes the full step below.
        if (float(std::fabs(b - a)) < float(std::fabs(step)) && step > 0)
            return b;
        return a < b ? a + step : a - step;
    }

    float DeltaAngle(float a, float b) { return DeltaAngleOf(a, b); }
    double DeltaAngle(double a, double b) { return DeltaAngleOf(a, b); }
    float MixAngle(float a, float b, float t) { return MixAngleOf(a, b, t); }
    double MixAngle(double a, double b, double t) { return MixAngleOf(a, b, t); }
    // Covers 1/d of the shorter turn: from 350 to 10 with d = 4 gives 355.
    float ApproachAngle(float a, float b, float d) { return MixAngleOf(a, b, 1 / d); }
    double ApproachAngle(double a, double b, double d) { return MixAngleOf(a, b, 1 / d); }

    float MoveAngle(float a, float b, float step)
    {
        const float d = DeltaAngleOf(a, b);
        const float magnitude = std::fabs(step);
        if (d > 0)
            return b - std::min(magnitude, d);
        if (d < 0)
            return b + std::min(magnitude, -d);
        return b;
    }

    float Log2(float x) { return std::log2(x); }
    double Log2(double x) { return std::log2(x); }
    float Pow(float base, float exponent) { return std::pow(base, exponent); }
    double Pow(double base, double exponent) { return std::pow(base, exponent); }
    // The argument type chooses the result type: float gives int32_t, double gives int64_t. Halves
    // go away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    int32_t Round(float x) { return RoundTo<int32_t>(std::round(double(x))); }
    int64_t Round(double x) { return RoundTo<int64_t>(std::round(x)); }

    int32_t Pow2(int32_t x)
    {
        if (x <= 0)
            return 0;
        // Rounding the logarithm picks the nearest power by ratio, not by difference: 5 has 2.32
        // and gives 4, 6 has 2.58 and gives 8. The cap at 30 is needed because 2^31 does not fit
        // int32_t.
        const int32_t exponent = std::min(Round(std::log2(float(x))), 30);
        return int32_t(std::pow(2.0, exponent));
    }

    // Zero counts as positive, so the result is never 0.
    float Sign(float x) { return x >= 0 ? 1.0f : -1.0f; }

    namespace
    {
        // A whole number in 0 ... steps, every value equally likely: draws outside the largest multiple of
        // steps + 1 below 2^32 are rejected, so no value gets a larger share of the generator's outputs.
        double UniformSteps(double steps)
        {
            // Written as a negation so that NaN also ends here. No number is drawn in this case,
            // which leaves the generator's state as it was.
            if (!(steps >= 1))
                return 0;
            // From here on a single 32-bit draw cannot serve every range, so a 53-bit fraction is
            // scaled instead.
            if (steps >= 4294967295.0)
                return std::floor(genrand_res53() * (steps + 1));
            const uint64_t count = uint64_t(steps) + 1;
            // For steps = 9 the count is 10 and the limit 4294967290, so only the six highest
            // draws are repeated. The limit stays above half of 2^32, which keeps repeats few.
            const uint64_t limit = (uint64_t(1) << 32) / count * count;
            uint64_t draw;
            do
                draw = genrand_int32();
            while (draw >= limit);
            return double(draw % count);
        }

        float RandomSteps(float origin, float span)
        {
            // Results lie whole steps from origin, both ends included when the span is whole:
            // Random(2.5, 5) gives 2.5, 3.5 or 4.5. A negative span counts downwards, so
            // Random(-3) gives 0, -1, -2 or -3.
            const double steps = UniformSteps(std::floor(std::fabs(double(span))));
            return float(double(origin) + (span >= 0 ? steps : -steps));
        }
    }

    float Random(float max) { return RandomSteps(0, max); }
    float Random(float min, float max) { return RandomSteps(min, max - min); }
    void Seed(int32_t seed) { init_genrand(uint32_t(seed)); }

    // Copies the bit pattern without converting the number: 1.0f gives 1065353216, not 1.
    int32_t FloatBitsToInt(float value) { return std::bit_cast<int32_t>(value); }
    uint32_t FloatBitsToUint(float value) { return std::bit_cast<uint32_t>(value); }
    float IntBitsToFloat(int32_t value) { return std::bit_cast<float>(value); }
    float UintBitsToFloat(uint32_t value) { return std::bit_cast<float>(value); }
    int64_t DoubleBitsToInt64(double value) { return std::bit_cast<int64_t>(value); }

    namespace
    {
        Vec3 RaiseColor(const Vec3& c, float exponent)
        {
            return {std::pow(c.x, exponent), std::pow(c.y, exponent), std::pow(c.z, exponent)};
        }
        // The two exponents are reciprocals, so each conversion undoes the other up to rounding;
        // change them together.
        constexpr float gammaExponent = 0.45454544f;
        constexpr float linearExponent = 2.2f;
    }

    Vec3 LinearToGamma(const Vec3& color) { return RaiseColor(color, gammaExponent); }
    // Only the colour channels are raised; w passes through unchanged.
    Vec4 LinearToGamma(const Vec4& color) { return {RaiseColor(color.xyz(), gammaExponent), color.w}; }
    Vec3 GammaToLinear(const Vec3& color) { return RaiseColor(color, linearExponent); }
    Vec4 GammaToLinear(const Vec4& color) { return {RaiseColor(color.xyz(), linearExponent), color.w}; }

    Vec3 Max(const Vec3& a, const Vec3& b)
    {
        // Each component is chosen on its own, so the result can mix a and b. A comparison with
        // NaN is false and takes the component of b.
        return {a.x >= b.x ? a.x : b.x, a.y >= b.y ? a.y : b.y, a.z >= b.z ? a.z : b.z};
    }
    Vec3 Min(const Vec3& a, const Vec3& b)
    {
        return {a.x <= b.x ? a.x : b.x, a.y <= b.y ? a.y : b.y, a.z <= b.z ? a.z : b.z};
    }
    dVec3 Max(const dVec3& a, const dVec3& b)
    {
        return {a.x >= b.x ? a.x : b.x, a.y >= b.y ? a.y : b.y, a.z >= b.z ? a.z : b.z};
    }
    dVec3 Min(const dVec3& a, const dVec3& b)
    {
        return {a.x <= b.x ? a.x : b.x, a.y <= b.y ? a.y : b.y, a.z <= b.z ? a.z : b.z};
    }

    int16_t Pow(int16_t base, int16_t exponent) { return IntegerPower(base, exponent); }
    uint16_t Pow(uint16_t base, uint16_t exponent) { return IntegerPower(base, exponent); }
    int32_t Pow(int32_t base, int32_t exponent) { return IntegerPower(base, exponent); }
    uint32_t Pow(uint32_t base, uint32_t exponent) { return IntegerPower(base, exponent); }
    int64_t Pow(int64_t base, int64_t exponent) { return IntegerPower(base, exponent); }
    uint64_t Pow(uint64_t base, uint64_t exponent) { return IntegerPower(base, exponent); }

    namespace
    {
        // This is the reciprocal of the rounded constant below, not of the closest double to pi /
        // 180, so that Degrees undoes Radians. Changing only one of them breaks that.
        constexpr double degreesPerRadian = 57.2957795785523;
        constexpr double radiansPerDegree = 0.0174532925;
    }

    double ACos(double x) { return std::acos(x) * degreesPerRadian; }
    double ASin(double x) { return std::asin(x) * degreesPerRadian; }
    double ATan(double x) { return std::atan(x) * degreesPerRadian; }
    // Uses the signs of both arguments to find the quadrant: ATan(1, -1) is 135, while ATan(-1) is
    // -45.
    double ATan(double y, double x) { return std::atan2(y, x) * degreesPerRadian; }
    double Cos(double degrees) { return std::cos(degrees * radiansPerDegree); }
    double Sin(double degrees) { return std::sin(degrees * radiansPerDegree); }
    double Tan(double degrees) { return std::tan(degrees * radiansPerDegree); }
    double Degrees(double radians) { return radians * degreesPerRadian; }
    double Radians(double degrees) { return degrees * radiansPerDegree; }
    double Max(double a, double b) { return a > b ? a : b; }
    double Min(double a, double b) { return a < b ? a : b; }
    // The upper bound is applied last, so hi wins if lo is greater than hi. A NaN x gives lo when
    // the bounds are in order.
    double Clamp(double x, double lo, double hi) { return Min(Max(x, lo), hi); }
    double Abs(double x) { return std::fabs(x); }
    // The value is already whole here; Round only converts it, clamping to the int64_t range and
    // turning NaN into 0.
    int64_t Ceil(double x) { return Round(std::ceil(x)); }
    int64_t Floor(double x) { return Round(std::floor(x)); }
}
