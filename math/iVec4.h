#pragma once

#include "math/IntegerArithmetic.h"
#include "math/iVec2.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    class WString;

    // Integer 4-vector and the engine's rectangle: x, y the position, z, w the width and height.
    class iVec4
    {
    public:
        int32_t x, y, z, w;

        constexpr iVec4() : x(0), y(0), z(0), w(0) {}
        constexpr explicit iVec4(int32_t n) : x(n), y(n), z(n), w(n) {}
        // Missing trailing components repeat the last one given.
        constexpr iVec4(int32_t x, int32_t y) : x(x), y(y), z(y), w(y) {}
        constexpr iVec4(int32_t x, int32_t y, int32_t z) : x(x), y(y), z(z), w(z) {}
        constexpr iVec4(int32_t x, int32_t y, int32_t z, int32_t w) : x(x), y(y), z(z), w(w) {}
        // A rectangle from its corner and its size.
        constexpr iVec4(const iVec2& position, const iVec2& size) : x(position.x), y(position.y), z(size.x), w(size.y) {}

        // 0 x, 1 y, 2 z, any other index w.
        constexpr int32_t& operator[](int n) { return n == 0 ? x : n == 1 ? y : n == 2 ? z : w; }
        constexpr const int32_t& operator[](int n) const { return n == 0 ? x : n == 1 ? y : n == 2 ? z : w; }

        constexpr bool operator==(const iVec4& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
        constexpr bool operator!=(const iVec4& b) const { return !(*this == b); }
        constexpr bool operator<(const iVec4& b) const
        {
            if (x != b.x)
                return x < b.x;
            if (y != b.y)
                return y < b.y;
            if (z != b.z)
                return z < b.z;
            return w < b.w;
        }

        constexpr iVec4 operator+(const iVec4& b) const
        {
            using namespace IntegerArithmetic;
            return {Add(x, b.x), Add(y, b.y), Add(z, b.z), Add(w, b.w)};
        }
        constexpr iVec4 operator-(const iVec4& b) const
        {
            using namespace IntegerArithmetic;
            return {Subtract(x, b.x), Subtract(y, b.y), Subtract(z, b.z), Subtract(w, b.w)};
        }
        constexpr iVec4 operator*(const iVec4& b) const
        {
            using namespace IntegerArithmetic;
            return {Multiply(x, b.x), Multiply(y, b.y), Multiply(z, b.z), Multiply(w, b.w)};
        }
        // Truncates toward zero; a zero divisor component gives 0.
        constexpr iVec4 operator/(const iVec4& b) const
        {
            using namespace IntegerArithmetic;
            return {Divide(x, b.x), Divide(y, b.y), Divide(z, b.z), Divide(w, b.w)};
        }
        constexpr iVec4 operator-() const
        {
            using namespace IntegerArithmetic;
            return {Negate(x), Negate(y), Negate(z), Negate(w)};
        }
        constexpr void operator+=(const iVec4& b) { *this = *this + b; }
        constexpr void operator-=(const iVec4& b) { *this = *this - b; }

        // The components joined by ", ", each as WString writes the number.
        WString ToString() const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };
}
