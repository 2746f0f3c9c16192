#pragma once

#include <cstdint>

// Two's-complement arithmetic for the integer vectors: sums, differences and products wrap as 32-bit integers do,
// and division never faults (a zero divisor gives 0, the smallest integer divided by -1 wraps to itself).
namespace Vornek::IntegerArithmetic
{
    constexpr int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
    constexpr int32_t Subtract(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
    constexpr int32_t Multiply(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
    constexpr int32_t Negate(int32_t a) { return int32_t(0u - uint32_t(a)); }

    constexpr int32_t Divide(int32_t a, int32_t b)
    {
        if (b == 0)
            return 0;
        if (b == -1)
            return Negate(a);
        return a / b;
    }

    // Truncation toward zero that saturates at the int32 range; not-a-number gives 0.
    constexpr int32_t Truncate(double value)
    {
        if (!(value == value))
            return 0;
        if (value >= 2147483647.0)
            return INT32_MAX;
        if (value <= -2147483648.0)
            return INT32_MIN;
        return int32_t(value);
    }
}
