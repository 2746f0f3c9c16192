/*
 * A double 4-vector whose arithmetic, ordering, dot product and length treat w like the other
 * three components. Length and Distance rest on Dot, and the compound operators on their binary
 * forms. Conversion from the float Vec4 is explicit in construction but allowed in plain
 * assignment. On the way out, xy keeps double precision while xyz rounds to float.
 */
#pragma once

#include "math/Vec4.h"
#include "math/dVec2.h"
#include "math/dVec3.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    class WString;

    // Double-precision 4-vector, the row type of dMat4.
    class dVec4
    {
    public:
        double x, y, z, w;

        constexpr dVec4() : x(0), y(0), z(0), w(0) {}
        constexpr explicit dVec4(double f) : x(f), y(f), z(f), w(f) {}
        // Missing trailing components repeat the last one given: (1, 2) gives (1, 2, 2, 2).
        constexpr dVec4(double x, double y) : x(x), y(y), z(y), w(y) {}
        // Here w repeats z, so (1, 2, 3) gives (1, 2, 3, 3); pass all four numbers when w must be
        // 0 or 1.
        constexpr dVec4(double x, double y, double z) : x(x), y(y), z(z), w(z) {}
        constexpr dVec4(double x, double y, double z, double w) : x(x), y(y), z(z), w(w) {}
        constexpr dVec4(const dVec3& v, double w) : x(v.x), y(v.y), z(v.z), w(w) {}
        constexpr explicit dVec4(const Vec4& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}
        // Lets a Vec4 be assigned without a cast even though the converting constructor is
        // explicit.
        constexpr dVec4& operator=(const Vec4& v) { return *this = dVec4(v); }
        constexpr dVec4(const dVec4&) = default;
        constexpr dVec4& operator=(const dVec4&) = default;

        // Any index other than 0, 1 or 2 means w, negative ones included; unlike dVec3, nothing is
        // raised for a bad index.
        constexpr double& operator[](int n) { return n == 0 ? x : n == 1 ? y : n == 2 ? z : w; }
        constexpr const double& operator[](int n) const { return n == 0 ? x : n == 1 ? y : n == 2 ? z : w; }

        constexpr bool operator==(const dVec4& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
        constexpr bool operator!=(const dVec4& b) const { return !(*this == b); }
        // Compares x, then y, z and w, moving on only while the components are equal: (1, 2, 0, 9)
        // < (1, 3, 0, 0) is settled by y.
        constexpr bool operator<(const dVec4& b) const
        {
            if (x != b.x)
                return x < b.x;
            if (y != b.y)
                return y < b.y;
            if (z != b.z)
                return z < b.z;
            return w < b.w;
        }
        constexpr bool operator>(const dVec4& b) const { return b < *this; }

        constexpr dVec4 operator+(const dVec4& b) const { return {x + b.x, y + b.y, z + b.z, w + b.w}; }
        constexpr dVec4 operator-(const dVec4& b) const { return {x - b.x, y - b.y, z - b.z, w - b.w}; }
        constexpr dVec4 operator*(const dVec4& b) const { return {x * b.x, y * b.y, z * b.z, w * b.w}; }
        // Nothing guards a zero component in b: a nonzero numerator over it gives infinity, and 0
        // / 0 gives not-a-number.
        constexpr dVec4 operator/(const dVec4& b) const { return {x / b.x, y / b.y, z / b.z, w / b.w}; }
        constexpr dVec4 operator-() const { return {-x, -y, -z, -w}; }
        constexpr dVec4 operator+(double s) const { return {x + s, y + s, z + s, w + s}; }
        constexpr dVec4 operator-(double s) const { return {x - s, y - s, z - s, w - s}; }
        constexpr dVec4 operator*(double s) const { return {x * s, y * s, z * s, w * s}; }
        // Multiplies by a single rounded reciprocal, so the last bit can differ from dividing each
        // component as Normalize does.
        constexpr dVec4 operator/(double s) const { return *this * (1.0 / s); }

        // The compound operators return nothing, so unlike those of dVec3 they cannot be chained
        // or used inside an expression.
        constexpr void operator+=(const dVec4& b) { *this = *this + b; }
        constexpr void operator-=(const dVec4& b) { *this = *this - b; }
        constexpr void operator*=(const dVec4& b) { *this = *this * b; }
        constexpr void operator/=(const dVec4& b) { *this = *this / b; }

        constexpr double Dot(const dVec4& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
        // Includes w, so a vector (3, 4, 0, 1) has length sqrt(26), not 5.
        double Length() const { return __builtin_sqrt(Dot(*this)); }
        double Distance(const dVec4& b) const { return (b - *this).Length(); }
        // Each component divided by the length; a zero vector gives not-a-number components.
        dVec4 Normalize() const { const double l = Length(); return {x / l, y / l, z / l, w / l}; }

        constexpr dVec2 xy() const { return {x, y}; }
        // Single precision: each component rounded to float.
        constexpr Vec3 xyz() const { return {float(x), float(y), float(z)}; }

        // The components joined by ", ", each as WString writes the number.
        WString ToString() const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };
}
