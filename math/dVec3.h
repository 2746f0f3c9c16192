/*
 * A double 3-vector with componentwise arithmetic, a strict ordering and the usual dot, cross and
 * reflection products. Length, Distance and the % operator all come down to Dot, and the compound
 * operators to their binary forms. Widening from Vec3 is explicit and loses nothing, while the
 * two-letter accessors narrow to float.
 */
#pragma once

#include "math/MathError.h"
#include "math/Vec3.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    class WString;

    // Double-precision 3-vector, the component type of the double math types.
    class dVec3
    {
    public:
        double x, y, z;

        constexpr dVec3() : x(0), y(0), z(0) {}
        constexpr explicit dVec3(double f) : x(f), y(f), z(f) {}
        // The missing z repeats y rather than becoming 0: (1, 2) gives (1, 2, 2).
        constexpr dVec3(double x, double y) : x(x), y(y), z(y) {}
        constexpr dVec3(double x, double y, double z) : x(x), y(y), z(z) {}
        constexpr explicit dVec3(const Vec3& v) : x(v.x), y(v.y), z(v.z) {}

        double& operator[](int i)
        {
            if (i == 0)
                return x;
            if (i == 1)
                return y;
            if (i == 2)
                return z;
            RaiseIndexOutOfRange();
        }
        // Shares the index check of the writable version; the cast only serves to read, and the
        // result is const again.
        const double& operator[](int i) const { return const_cast<dVec3&>(*this)[i]; }

        // Exact comparison with no tolerance, so values that differ only by rounding are unequal,
        // and a not-a-number component makes a vector unequal even to itself.
        constexpr bool operator==(const dVec3& b) const { return x == b.x && y == b.y && z == b.z; }
        constexpr bool operator!=(const dVec3& b) const { return !(*this == b); }
        // The first component that differs decides: (1, 9, 9) < (2, 0, 0), and z matters only when
        // x and y are equal.
        constexpr bool operator<(const dVec3& b) const
        {
            if (x != b.x)
                return x < b.x;
            if (y != b.y)
                return y < b.y;
            return z < b.z;
        }
        constexpr bool operator>(const dVec3& b) const { return b < *this; }

        constexpr dVec3 operator+(const dVec3& b) const { return {x + b.x, y + b.y, z + b.z}; }
        constexpr dVec3 operator-(const dVec3& b) const { return {x - b.x, y - b.y, z - b.z}; }
        constexpr dVec3 operator*(const dVec3& b) const { return {x * b.x, y * b.y, z * b.z}; }
        constexpr dVec3 operator/(const dVec3& b) const { return {x / b.x, y / b.y, z / b.z}; }
        constexpr dVec3 operator-() const { return {-x, -y, -z}; }
        constexpr dVec3 operator+(double s) const { return {x + s, y + s, z + s}; }
        constexpr dVec3 operator-(double s) const { return {x - s, y - s, z - s}; }
        constexpr dVec3 operator*(double s) const { return {x * s, y * s, z * s}; }
        constexpr dVec3 operator/(double s) const { return *this * (1.0 / s); }
        constexpr double operator%(const dVec3& b) const { return Dot(b); }

        constexpr dVec3& operator+=(const dVec3& b) { return *this = *this + b; }
        constexpr dVec3& operator-=(const dVec3& b) { return *this = *this - b; }
        constexpr dVec3& operator*=(const dVec3& b) { return *this = *this * b; }
        constexpr dVec3& operator/=(const dVec3& b) { return *this = *this / b; }

        constexpr double Dot(const dVec3& v) const { return x * v.x + y * v.y + z * v.z; }
        double Length() const { return __builtin_sqrt(Dot(*this)); }
        constexpr dVec3 Cross(const dVec3& v) const
        {
            // Right-handed order: (1, 0, 0) cross (0, 1, 0) gives (0, 0, 1), and swapping the
            // operands flips the sign.
            return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
        }
        // The product is complete before it is stored, so result may be this vector or v.
        void Cross(const dVec3& v, dVec3& result) const { result = Cross(v); }
        dVec3 Normalize() const;
        // The opposite vector, not the reciprocals of the components.
        constexpr dVec3 Inverse() const { return -*this; }
        // n must have unit length, or the result is scaled wrongly along it. For (1, -1, 0) and n
        // (0, 1, 0) the dot product is -1, so n times -2 is subtracted, giving (1, 1, 0).
        constexpr dVec3 Reflect(const dVec3& n) const { return *this - n * (2.0 * Dot(n)); }
        double Distance(const dVec3& p) const { return (p - *this).Length(); }

        // Single-precision pairs of the named components.
        constexpr Vec2 xy() const { return {float(x), float(y)}; }
        constexpr Vec2 xz() const { return {float(x), float(z)}; }
        // z comes first here, so the pair's x holds this vector's z.
        constexpr Vec2 zy() const { return {float(z), float(y)}; }

        // The components joined by ", ", each as WString writes the number.
        WString ToString() const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };
}
