/*
 * A pair of doubles with componentwise arithmetic, ordering and length functions. The compound
 * operators assign the result of the matching binary operator, so a change to the binary one
 * reaches both. The arithmetic checks nothing, so a zero divisor follows floating-point rules; an
 * index other than 0 or 1 is refused.
 */
#pragma once

#include "math/MathError.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    class WString;

    // Double-precision pair.
    class dVec2
    {
    public:
        double x, y;

        constexpr dVec2() : x(0), y(0) {}
        constexpr explicit dVec2(double f) : x(f), y(f) {}
        constexpr dVec2(double x, double y) : x(x), y(y) {}

        double& operator[](int n)
        {
            if (n == 0)
                return x;
            if (n == 1)
                return y;
            // No return follows, so this call must not come back to the caller.
            RaiseIndexOutOfRange();
        }
        const double& operator[](int n) const { return const_cast<dVec2&>(*this)[n]; }

        // y counts only when neither x is smaller, so (1, 5) < (1, 7) and (1, 7) < (2, 0).
        constexpr bool operator<(const dVec2& b) const { return x < b.x || (!(x > b.x) && y < b.y); }
        constexpr bool operator>(const dVec2& b) const { return x > b.x || (!(x < b.x) && y > b.y); }

        constexpr dVec2 operator+(const dVec2& b) const { return {x + b.x, y + b.y}; }
        constexpr dVec2 operator-(const dVec2& b) const { return {x - b.x, y - b.y}; }
        constexpr dVec2 operator*(const dVec2& b) const { return {x * b.x, y * b.y}; }
        constexpr dVec2 operator/(const dVec2& b) const { return {x / b.x, y / b.y}; }
        constexpr dVec2 operator-() const { return {-x, -y}; }
        constexpr dVec2 operator+(double s) const { return {x + s, y + s}; }
        constexpr dVec2 operator-(double s) const { return {x - s, y - s}; }
        constexpr dVec2 operator*(double s) const { return {x * s, y * s}; }
        // One reciprocal serves both components, so a result can differ in its last bit from a
        // direct division. With s at 0 the reciprocal is infinite, and a zero component becomes
        // not-a-number.
        constexpr dVec2 operator/(double s) const { return *this * (1.0 / s); }

        constexpr dVec2& operator+=(const dVec2& b) { return *this = *this + b; }
        constexpr dVec2& operator-=(const dVec2& b) { return *this = *this - b; }
        constexpr dVec2& operator*=(const dVec2& b) { return *this = *this * b; }
        // Multiplies both components by 1/s.
        constexpr dVec2& operator/=(double s) { return *this = *this / s; }

        // The full double sum: the product of two double pairs is not rounded to float.
        constexpr double Dot(const dVec2& b) const { return x * b.x + y * b.y; }
        // The squares overflow to infinity for components beyond about 1e154, although the true
        // length would still fit a double.
        double Length() const { return __builtin_sqrt(x * x + y * y); }
        double Distance(const dVec2& b) const { return (b - *this).Length(); }
        dVec2 Normalize() const;

        // The components joined by ", ", each as WString writes the number.
        WString ToString() const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };
}
