#pragma once

#include "math/MathError.h"
#include "math/Vec2.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    class WString;

    // Single-precision 3-vector: positions, directions, scales, Euler angles (degrees) and RGB/HSL colours.
    class Vec3
    {
    public:
        float x, y, z;

        constexpr Vec3() : x(0), y(0), z(0) {}
        constexpr explicit Vec3(float f) : x(f), y(f), z(f) {}
        // A missing trailing component repeats the last one given.
        constexpr Vec3(float x, float y) : x(x), y(y), z(y) {}
        constexpr Vec3(float x, float y, float z) : x(x), y(y), z(z) {}

        float& operator[](int i)
        {
            if (i == 0)
                return x;
            if (i == 1)
                return y;
            if (i == 2)
                return z;
            RaiseIndexOutOfRange();
        }
        const float& operator[](int i) const { return const_cast<Vec3&>(*this)[i]; }

        constexpr bool operator==(const Vec3& b) const { return x == b.x && y == b.y && z == b.z; }
        constexpr bool operator!=(const Vec3& b) const { return !(*this == b); }
        constexpr bool operator<(const Vec3& b) const
        {
            if (x != b.x)
                return x < b.x;
            if (y != b.y)
                return y < b.y;
            return z < b.z;
        }
        constexpr bool operator>(const Vec3& b) const { return b < *this; }

        constexpr Vec3 operator+(const Vec3& b) const { return {x + b.x, y + b.y, z + b.z}; }
        constexpr Vec3 operator-(const Vec3& b) const { return {x - b.x, y - b.y, z - b.z}; }
        constexpr Vec3 operator*(const Vec3& b) const { return {x * b.x, y * b.y, z * b.z}; }
        constexpr Vec3 operator/(const Vec3& b) const { return {x / b.x, y / b.y, z / b.z}; }
        constexpr Vec3 operator-() const { return {-x, -y, -z}; }
        constexpr Vec3 operator+(float s) const { return {x + s, y + s, z + s}; }
        constexpr Vec3 operator-(float s) const { return {x - s, y - s, z - s}; }
        constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
        // Multiplies by the reciprocal of s.
        constexpr Vec3 operator/(float s) const { return *this * (1.0f / s); }
        // Dot product.
        constexpr float operator%(const Vec3& b) const { return Dot(b); }

        constexpr Vec3& operator+=(const Vec3& b) { return *this = *this + b; }
        constexpr Vec3& operator-=(const Vec3& b) { return *this = *this - b; }
        constexpr Vec3& operator*=(const Vec3& b) { return *this = *this * b; }
        constexpr Vec3& operator/=(const Vec3& b) { return *this = *this / b; }

        constexpr float Dot(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }
        float Length() const { return __builtin_sqrtf(Dot(*this)); }
        constexpr Vec3 Cross(const Vec3& v) const
        {
            return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
        }
        void Cross(const Vec3& v, Vec3& result) const { result = Cross(v); }
        Vec3 Normalize() const;
        constexpr Vec3 Inverse() const { return -*this; }
        constexpr Vec3 Reflect(const Vec3& n) const { return *this - n * (2.0f * Dot(n)); }
        float DistanceToPoint(const Vec3& p) const { return (p - *this).Length(); }
        // Distance to the line through a and b, or to the segment a-b when infinite is false.
        float DistanceToLine(const Vec3& a, const Vec3& b, bool infinite) const;
        // RGB (0..1) to HSL with the hue in degrees, and back.
        Vec3 Hsl() const;
        Vec3 Rgb() const;

        constexpr Vec2 xy() const { return {x, y}; }
        constexpr Vec2 xz() const { return {x, z}; }
        constexpr Vec2 zy() const { return {z, y}; }

        // The components joined by ", ", each as WString writes the number.
        WString ToString() const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };

    // Scalar-first arithmetic: the scalar is the left operand of every component.
    constexpr Vec3 operator*(float s, const Vec3& v) { return {s * v.x, s * v.y, s * v.z}; }
    constexpr Vec3 operator+(float s, const Vec3& v) { return {s + v.x, s + v.y, s + v.z}; }
    constexpr Vec3 operator-(float s, const Vec3& v) { return {s - v.x, s - v.y, s - v.z}; }
    constexpr Vec3 operator/(float s, const Vec3& v) { return {s / v.x, s / v.y, s / v.z}; }
}
