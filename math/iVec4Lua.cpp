/*
 * Registers the integer rectangle with Lua: fields, negation, sum, difference and a constructor
 * function.
 */
#include "math/iVec4.h"

#include "math/MathLua.h"

namespace Vornek
{
    // A rectangle: x, y the position, z and w also readable as "width" and "height".
    void iVec4::BindClass(sol::state* lua)
    {
        // width and height are the same storage as z and w, so writing one changes the other.
        auto type = lua->new_usertype<iVec4>("iVec4", "__tostring", MathLua::AddressText<iVec4>("iVec4: "), "x",
                                             &iVec4::x, "y", &iVec4::y, "z", &iVec4::z, "w", &iVec4::w, "width",
                                             &iVec4::z, "height", &iVec4::w);
        type.set("__unm", MathLua::Negate<iVec4>());
        type.set("__add", [](const iVec4& a, const iVec4& b) { return a + b; });
        type.set("__sub", [](const iVec4& a, const iVec4& b) { return a - b; });
        // Takes over the global iVec4 that new_usertype has just set, so it has to come last; all
        // four numbers are required.
        lua->set_function("iVec4", sol::overload([](int32_t x, int32_t y, int32_t z, int32_t w) {
            return iVec4(x, y, z, w);
        }));
    }
}
