#include "math/iVec3.h"

#include "math/IntegerArithmetic.h"
#include "math/MathLua.h"
#include "math/iVec2.h"

namespace Vornek
{
    sol::table iVec3::debug(sol::this_state state) const
    {
        return MathLua::NamedNumbers(state, {{"x", x}, {"y", y}, {"z", z}});
    }

    // Components written from a number are rounded half away from zero; the constructor truncates its numbers
    // toward zero in double precision, so integers beyond float's 24 bits stay exact.
    void iVec3::BindClass(sol::state* lua)
    {
        auto type = lua->new_usertype<iVec3>("iVec3Class", "x", &iVec3::x, "y", &iVec3::y, "z", &iVec3::z);
        MathLua::BindSwizzles<iVec3, iVec2, iVec3>(type, {"xy", "xz", "yx", "yz", "zx", "zy", "xyz", "xzy", "yxz",
                                                          "yzx", "zxy", "zyx"});
        type.set("debug", &iVec3::debug);
        type.set("__unm", MathLua::Negate<iVec3>());
        type.set("__add", [](const iVec3& a, const iVec3& b) { return a + b; });
        type.set("__sub", [](const iVec3& a, const iVec3& b) { return a - b; });
        type.set("__index", MathLua::IndexRead<iVec3, 3>());
        type.set("__newindex", MathLua::IndexWrite<iVec3, 3, int32_t>());
        // Integer vectors are not ordered in scripts: a < b raises Lua's comparison error.
        type.set("__lt", sol::lua_nil);
        using IntegerArithmetic::Truncate;
        lua->set_function("iVec3", sol::overload(
                                       [](double x, double y, double z) {
                                           return iVec3(Truncate(x), Truncate(y), Truncate(z));
                                       },
                                       [](const iVec2& v) { return iVec3(v.x, v.y, 0); }));
    }
}
