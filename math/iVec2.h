#pragma once

#include "math/MathError.h"

#include <cstdint>

namespace sol
{
    class state;
    class table;
    struct this_state;
}

namespace Vornek
{
    class WString;

    // Integer pair for pixel positions and sizes (windows, displays, widgets, framebuffers, events).
    class iVec2
    {
    public:
        int32_t x, y;

        constexpr iVec2() : x(0), y(0) {}
        constexpr explicit iVec2(int32_t f) : x(f), y(f) {}
        constexpr iVec2(int32_t x, int32_t y) : x(x), y(y) {}

        int32_t& operator[](int n)
        {
            if (n == 0)
                return x;
            if (n == 1)
                return y;
            RaiseIndexOutOfRange();
        }
        const int32_t& operator[](int n) const { return const_cast<iVec2&>(*this)[n]; }

        constexpr bool operator==(const iVec2& b) const { return x == b.x && y == b.y; }
        constexpr bool operator!=(const iVec2& b) const { return !(*this == b); }
        constexpr bool operator<(const iVec2& b) const { return x != b.x ? x < b.x : y < b.y; }
        constexpr bool operator>(const iVec2& b) const { return x != b.x ? x > b.x : y > b.y; }

        iVec2 operator+(const iVec2& b) const;
        iVec2 operator-(const iVec2& b) const;
        iVec2 operator*(const iVec2& b) const;
        // Truncates toward zero; a zero divisor component gives 0 in that component.
        iVec2 operator/(const iVec2& b) const;
        iVec2 operator-() const;
        iVec2& operator+=(const iVec2& b);
        iVec2& operator-=(const iVec2& b);
        iVec2& operator*=(const iVec2& b);
        iVec2& operator/=(const iVec2& b);

        // Each component times s in float, truncated toward zero.
        iVec2 operator*(float s) const;
        // Each component times 1/s (formed in float), truncated toward zero.
        iVec2 operator/(float s) const;

        // The components joined by ", ", each as WString writes the number.
        WString ToString() const;
        // A new table of the components for the script debugger.
        sol::table debug(sol::this_state state) const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };
}
