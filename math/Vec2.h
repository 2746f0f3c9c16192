/*
 * Defines a two-float value type whose arithmetic works component by component and returns new
 * values, with the compound operators built on the plain ones. Most of it is inline and constexpr;
 * normalizing, text output and script registration are defined out of line. Indexing accepts 0 and
 * 1 and raises an error otherwise.
 */
#pragma once

#include "math/MathError.h"

namespace sol
{
    // Declared without its header, which is enough for the pointer that BindClass takes.
    class state;
}

namespace Vornek
{
    // Incomplete here, so code that calls ToString must also include the full definition.
    class WString;

    // Single-precision pair: texture coordinates, pad axes, 2D positions.
    class Vec2
    {
    public:
        float x, y;

        constexpr Vec2() : x(0), y(0) {}
        constexpr explicit Vec2(float f) : x(f), y(f) {}
        constexpr Vec2(float x, float y) : x(x), y(y) {}

        float& operator[](int n)
        {
            if (n == 0)
                return x;
            if (n == 1)
                return y;
            // This call must not return, since there is no component left to hand back.
            RaiseIndexOutOfRange();
        }
        // The cast reuses the overload above, which merely picks a reference and writes nothing.
        const float& operator[](int n) const { return const_cast<Vec2&>(*this)[n]; }

        constexpr bool operator==(const Vec2& b) const { return x == b.x && y == b.y; }
        constexpr bool operator!=(const Vec2& b) const { return !(*this == b); }
        // x decides and y breaks ties: (1, 5) < (2, 0) and (1, 2) < (1, 3). If x is NaN on either
        // side, neither x test holds and y decides.
        constexpr bool operator<(const Vec2& b) const { return x < b.x || (!(x > b.x) && y < b.y); }
        constexpr bool operator>(const Vec2& b) const { return x > b.x || (!(x < b.x) && y > b.y); }

        constexpr Vec2 operator+(const Vec2& b) const { return {x + b.x, y + b.y}; }
        constexpr Vec2 operator-(const Vec2& b) const { return {x - b.x, y - b.y}; }
        constexpr Vec2 operator*(const Vec2& b) const { return {x * b.x, y * b.y}; }
        // Zero components in b are not checked; they give infinity or NaN as float division does.
        constexpr Vec2 operator/(const Vec2& b) const { return {x / b.x, y / b.y}; }
        constexpr Vec2 operator-() const { return {-x, -y}; }
        constexpr Vec2 operator+(float s) const { return {x + s, y + s}; }
        constexpr Vec2 operator-(float s) const { return {x - s, y - s}; }
        constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
        // Multiplies by the reciprocal of s, as the script arithmetic does.
        constexpr Vec2 operator/(float s) const { return *this * (1.0f / s); }

        constexpr Vec2& operator+=(const Vec2& b) { return *this = *this + b; }
        // The result is complete before it is assigned, so b may be this same object: v -= v gives
        // (0, 0).
        constexpr Vec2& operator-=(const Vec2& b) { return *this = *this - b; }
        constexpr Vec2& operator*=(const Vec2& b) { return *this = *this * b; }
        constexpr Vec2& operator/=(const Vec2& b) { return *this = *this / b; }

        constexpr float Dot(const Vec2& b) const { return x * b.x + y * b.y; }
        float Length() const { return __builtin_sqrtf(x * x + y * y); }
        float Distance(const Vec2& b) const { return (b - *this).Length(); }
        Vec2 Normalize() const;

        // The components joined by ", ", each as WString writes the number.
        WString ToString() const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };
}
