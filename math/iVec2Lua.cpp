/*
 * Registers the integer pair with Lua and supplies its debugger table.
 */
#include "math/iVec2.h"

#include "math/MathLua.h"

namespace Vornek
{
    sol::table iVec2::debug(sol::this_state state) const
    {
        return MathLua::NamedNumbers(state, {{"x", x}, {"y", y}});
    }

    // Numbers written to the components, or given to the constructor, are rounded half away from zero.
    void iVec2::BindClass(sol::state* lua)
    {
        // Fills the global iVec2 with the type, which the constructor function below then
        // replaces, so the two steps must keep this order.
        auto type = lua->new_usertype<iVec2>("iVec2", "x", &iVec2::x, "y", &iVec2::y, "r", &iVec2::x, "g", &iVec2::y);
        type.set("debug", &iVec2::debug);
        type.set("__unm", MathLua::Negate<iVec2>());
        type.set("__add", [](const iVec2& a, const iVec2& b) { return a + b; });
        // The lambda picks the two-operand minus; the member's name alone would also match the
        // unary one.
        type.set("__sub", [](const iVec2& a, const iVec2& b) { return a - b; });
        // A single number fills both components: iVec2(4) is (4, 4).
        lua->set_function("iVec2", sol::overload([](int32_t x, int32_t y) { return iVec2(x, y); },
                                                 [](int32_t f) { return iVec2(f); }));
    }
}
