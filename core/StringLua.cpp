#include "core/String.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <cmath>

namespace Vornek
{
    namespace
    {
        constexpr double twoTo63 = 9223372036854775808.0;
        constexpr double twoTo64 = 18446744073709551616.0;

        // A Lua float as an unsigned 64-bit value: truncated, wrapping below zero; beyond the 64-bit range it
        // saturates.
        uint64_t FloatAsUnsigned(double value)
        {
            if (std::isnan(value))
                return 0;
            value = std::trunc(value);
            if (value >= twoTo64)
                return UINT64_MAX;
            if (value >= twoTo63)
                return static_cast<uint64_t>(value - twoTo63) | (uint64_t(1) << 63);
            if (value <= -twoTo63)
                return uint64_t(1) << 63;
            return static_cast<uint64_t>(static_cast<int64_t>(value));
        }

        // An integer keeps all 64 bits; a float is truncated.
        String HexOfLuaNumber(double number, sol::this_state lua)
        {
            if (lua_isinteger(lua, 1))
                return Hex(static_cast<uint64_t>(lua_tointeger(lua, 1)));
            return Hex(FloatAsUnsigned(number));
        }

        // Lua integers are 64-bit two's complement, like Lua's own hexadecimal literals: "ffffffffffffffff" reads
        // as -1, so Hex(Dec(text)) gives the digits back.
        lua_Integer DecForLua(const String& text)
        {
            return static_cast<lua_Integer>(text.Dec());
        }
    }

    void String::BindClass(sol::state* lua)
    {
        lua->set_function("Dec", &DecForLua);
        lua->set_function("Hex", &HexOfLuaNumber);
    }
}
