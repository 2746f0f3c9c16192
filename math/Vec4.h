/*
 * Defines a four-float value type with component-wise arithmetic, a strict ordering and
 * conversions from and to the smaller vectors. The plain operators build new values and the
 * compound ones assign those results back. w is treated like the other components throughout,
 * including in Dot, Length and comparisons, so code that wants only the spatial part must take
 * xyz() first.
 */
#pragma once

#include "math/Vec3.h"

namespace sol
{
    class state;
    class table;
    struct this_state;
}

namespace Vornek
{
    class WString;

    // Single-precision 4-vector: the row type of Mat4 and the engine's RGBA colour (never clamped).
    class Vec4
    {
    public:
        float x, y, z, w;

        constexpr Vec4() : x(0), y(0), z(0), w(0) {}
        // Explicit, so a lone number does not silently turn into a vector.
        constexpr explicit Vec4(float f) : x(f), y(f), z(f), w(f) {}
        // Missing trailing components repeat the last one given.
        constexpr Vec4(float x, float y) : x(x), y(y), z(y), w(y) {}
        // For a colour this repeats blue into alpha: (1, 0.5, 0) becomes (1, 0.5, 0, 0). Pass w
        // when another alpha is wanted.
        constexpr Vec4(float x, float y, float z) : x(x), y(y), z(z), w(z) {}
        // Not explicit, because the operators below return braced lists of four values through it.
        constexpr Vec4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
        constexpr Vec4(const Vec3& v, float w) : x(v.x), y(v.y), z(v.z), w(w) {}

        // 0 x, 1 y, 2 z, any other index w.
        constexpr float& operator[](int n) { return n == 0 ? x : n == 1 ? y : n == 2 ? z : w; }
        // Must keep the same index mapping as the writable overload above, including w for any
        // index outside 0..2.
        constexpr const float& operator[](int n) const { return n == 0 ? x : n == 1 ? y : n == 2 ? z : w; }

        // Exact comparison with no tolerance: values that differ by rounding are unequal, and a
        // NaN component makes a vector unequal even to itself.
        constexpr bool operator==(const Vec4& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
        constexpr bool operator!=(const Vec4& b) const { return !(*this == b); }
        // The first differing component decides: (1, 2, 9, 9) < (1, 3, 0, 0) because y differs
        // before z and w are looked at.
        constexpr bool operator<(const Vec4& b) const
        {
            if (x != b.x)
                return x < b.x;
            if (y != b.y)
                return y < b.y;
            if (z != b.z)
                return z < b.z;
            return w < b.w;
        }
        // Swapping the operands keeps both directions on one ordering.
        constexpr bool operator>(const Vec4& b) const { return b < *this; }

        constexpr Vec4 operator+(const Vec4& b) const { return {x + b.x, y + b.y, z + b.z, w + b.w}; }
        constexpr Vec4 operator-(const Vec4& b) const { return {x - b.x, y - b.y, z - b.z, w - b.w}; }
        constexpr Vec4 operator*(const Vec4& b) const { return {x * b.x, y * b.y, z * b.z, w * b.w}; }
        constexpr Vec4 operator/(const Vec4& b) const { return {x / b.x, y / b.y, z / b.z, w / b.w}; }
        constexpr Vec4 operator-() const { return {-x, -y, -z, -w}; }
        constexpr Vec4 operator+(float s) const { return {x + s, y + s, z + s, w + s}; }
        constexpr Vec4 operator-(float s) const { return {x - s, y - s, z - s, w - s}; }
        constexpr Vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
        // One reciprocal serves the four components, so a result can differ in the last bit from
        // dividing them one by one.
        constexpr Vec4 operator/(float s) const { return *this * (1.0f / s); }

        // The compound operators return nothing, unlike those of Vec2 and Vec3, so they cannot be
        // chained or used as values.
        constexpr void operator+=(const Vec4& b) { *this = *this + b; }
        constexpr void operator-=(const Vec4& b) { *this = *this - b; }
        constexpr void operator*=(const Vec4& b) { *this = *this * b; }
        constexpr void operator/=(const Vec4& b) { *this = *this / b; }

        constexpr float Dot(const Vec4& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
        float Length() const { return __builtin_sqrtf(Dot(*this)); }
        // All four components count.
        float Distance(const Vec4& b) const { return (b - *this).Length(); }

        constexpr Vec2 xy() const { return {x, y}; }
        // Drops w without dividing by it.
        constexpr Vec3 xyz() const { return {x, y, z}; }

        // The components joined by ", ", each as WString writes the number.
        WString ToString() const;
        // A new table of the components for the script debugger.
        sol::table debug(sol::this_state state) const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };
}
