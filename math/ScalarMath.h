#pragma once

#include <cstdint>

namespace sol
{
    class state;
}

// Scalar helpers in degrees: angle wrapping and interpolation, stepping, rounding, bit reinterpretation, gamma.
namespace Vornek
{
    class Vec3;
    class Vec4;
    class dVec3;

    // frac(a / b) * b, moved into the sign of b's range: Mod(-30, 360) = 330, Mod(5, -3) = 2.
    float Mod(float a, float b);
    double Mod(double a, double b);
    float Mix(float a, float b, float t);
    double Mix(double a, double b, double t);
    // b once within |step| of it (for a positive step); otherwise a moved by step toward b.
    float MoveTowards(float a, float b, float step);
    double MoveTowards(double a, double b, double step);
    // Signed shortest turn from a to b, in [-180, 180].
    float DeltaAngle(float a, float b);
    double DeltaAngle(double a, double b);
    // From a (t = 0) to b (t = 1) along the shorter way; not wrapped afterwards.
    float MixAngle(float a, float b, float t);
    double MixAngle(double a, double b, double t);
    // One d-th of the shorter way from a toward b.
    float ApproachAngle(float a, float b, float d);
    double ApproachAngle(double a, double b, double d);
    // b moved toward a by at most |step| along the shorter way.
    float MoveAngle(float a, float b, float step);
    float Log2(float x);
    double Log2(double x);
    float Pow(float base, float exponent);
    double Pow(double base, double exponent);
    // Half away from zero, saturating at the result type's range.
    int32_t Round(float x);
    int64_t Round(double x);
    // 2 raised to round(log2(x)); 0 for x <= 0; at most 2^30.
    int32_t Pow2(int32_t x);
    // 1 for x >= 0 (also -0), otherwise -1 (also not-a-number).
    float Sign(float x);

    // A whole number drawn with equal chances from 0 ... floor(|max|), with the sign of max (from the engine's
    // Mersenne Twister).
    float Random(float max);
    // min plus a whole number of unit steps toward max, drawn with equal chances, staying within min ... max.
    float Random(float min, float max);
    void Seed(int32_t seed);

    int32_t FloatBitsToInt(float value);
    uint32_t FloatBitsToUint(float value);
    float IntBitsToFloat(int32_t value);
    float UintBitsToFloat(uint32_t value);
    int64_t DoubleBitsToInt64(double value);

    // x, y, z raised to 1/2.2 (or 2.2); w copied.
    Vec3 LinearToGamma(const Vec3& color);
    Vec4 LinearToGamma(const Vec4& color);
    Vec3 GammaToLinear(const Vec3& color);
    Vec4 GammaToLinear(const Vec4& color);

    Vec3 Max(const Vec3& a, const Vec3& b);
    Vec3 Min(const Vec3& a, const Vec3& b);
    dVec3 Max(const dVec3& a, const dVec3& b);
    dVec3 Min(const dVec3& a, const dVec3& b);

    // Integer power by squaring, wrapping in the type. A negative exponent gives the truncated value of
    // 1 / base^|exponent|: 1 for base 1, +-1 for base -1, otherwise 0.
    int16_t Pow(int16_t base, int16_t exponent);
    uint16_t Pow(uint16_t base, uint16_t exponent);
    int32_t Pow(int32_t base, int32_t exponent);
    uint32_t Pow(uint32_t base, uint32_t exponent);
    int64_t Pow(int64_t base, int64_t exponent);
    uint64_t Pow(uint64_t base, uint64_t exponent);

    // Degree-based trigonometry and double helpers published to scripts.
    double ACos(double x);
    double ASin(double x);
    double ATan(double x);
    double ATan(double y, double x);
    double Cos(double degrees);
    double Sin(double degrees);
    double Tan(double degrees);
    double Degrees(double radians);
    double Radians(double degrees);
    double Max(double a, double b);
    double Min(double a, double b);
    double Clamp(double x, double lo, double hi);
    double Abs(double x);
    int64_t Ceil(double x);
    int64_t Floor(double x);

    // Publishes the scalar functions to scripts as globals ("Abs", "Sin", "Mix", "Random", ...).
    void BindScalarMath(sol::state* lua);
}
