/*
 * An integer 3-vector whose arithmetic passes each component through the IntegerArithmetic
 * helpers, so that overflow and zero divisors have a defined result. The compound operators reuse
 * the binary ones and inherit those rules. Comparison is exact, and the ordering runs from x to z.
 */
#pragma once

#include "math/IntegerArithmetic.h"
#include "math/MathError.h"

#include <cstdint>

namespace sol
{
    class state;
    // A declaration is enough because the table is only named as a return type here; code that
    // calls debug needs the full sol type.
    class table;
    struct this_state;
}

namespace Vornek
{
    class WString;

    // Integer 3-vector. Sums, differences and products wrap as 32-bit integers; division truncates toward zero
    // and gives 0 for a zero divisor component.
    class iVec3
    {
    public:
        int32_t x, y, z;

        constexpr iVec3() : x(0), y(0), z(0) {}
        constexpr explicit iVec3(int32_t f) : x(f), y(f), z(f) {}
        constexpr iVec3(int32_t x, int32_t y, int32_t z) : x(x), y(y), z(z) {}

        int32_t& operator[](int i)
        {
            if (i == 0)
                return x;
            if (i == 1)
                return y;
            if (i == 2)
                return z;
            // An index outside 0 to 2 ends up here, and the call must not return because no value
            // follows.
            RaiseIndexOutOfRange();
        }
        const int32_t& operator[](int i) const { return const_cast<iVec3&>(*this)[i]; }

        constexpr bool operator==(const iVec3& b) const { return x == b.x && y == b.y && z == b.z; }
        constexpr bool operator!=(const iVec3& b) const { return !(*this == b); }
        // The first differing component decides, so (1, 5, 0) < (1, 6, -3) is settled by y and z
        // is not read.
        constexpr bool operator<(const iVec3& b) const
        {
            if (x != b.x)
                return x < b.x;
            if (y != b.y)
                return y < b.y;
            return z < b.z;
        }
        // Defined through operator< so that the two orderings cannot disagree.
        constexpr bool operator>(const iVec3& b) const { return b < *this; }

        constexpr iVec3 operator+(const iVec3& b) const
        {
            using namespace IntegerArithmetic;
            // 2147483647 + 1 wraps to -2147483648; the built-in + would be undefined for that
            // signed overflow.
            return {Add(x, b.x), Add(y, b.y), Add(z, b.z)};
        }
        constexpr iVec3 operator-(const iVec3& b) const
        {
            using namespace IntegerArithmetic;
            return {Subtract(x, b.x), Subtract(y, b.y), Subtract(z, b.z)};
        }
        constexpr iVec3 operator*(const iVec3& b) const
        {
            using namespace IntegerArithmetic;
            return {Multiply(x, b.x), Multiply(y, b.y), Multiply(z, b.z)};
        }
        constexpr iVec3 operator/(const iVec3& b) const
        {
            using namespace IntegerArithmetic;
            // (7, -7, 5) / (2, 2, 0) gives (3, -3, 0).
            return {Divide(x, b.x), Divide(y, b.y), Divide(z, b.z)};
        }
        constexpr iVec3 operator-() const
        {
            using namespace IntegerArithmetic;
            // -2147483648 has no positive counterpart in 32 bits, so a built-in minus would
            // overflow on it.
            return {Negate(x), Negate(y), Negate(z)};
        }
        constexpr iVec3& operator+=(const iVec3& b) { return *this = *this + b; }
        constexpr iVec3& operator-=(const iVec3& b) { return *this = *this - b; }
        constexpr iVec3& operator*=(const iVec3& b) { return *this = *this * b; }
        constexpr iVec3& operator/=(const iVec3& b) { return *this = *this / b; }

        // The components joined by ", ", each as WString writes the number.
        WString ToString() const;
        // A new table of the components for the script debugger.
        sol::table debug(sol::this_state state) const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };
}
