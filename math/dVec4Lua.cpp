/*
 * Registers the double 4-vector with Lua, with its text, arithmetic and dot product as
 * metamethods.
 */
#include "math/dVec4.h"

#include "core/WString.h"
#include "math/MathLua.h"

namespace Vornek
{
    // Numbers keep double precision.
    void dVec4::BindClass(sol::state* lua)
    {
        auto type = lua->new_usertype<dVec4>("dVec4", "x", &dVec4::x, "y", &dVec4::y, "z", &dVec4::z, "w", &dVec4::w);
        type.set("__tostring", &dVec4::ToString);
        MathLua::BindArithmetic(type);
        type.set("__mod", &dVec4::Dot);
        // This must follow new_usertype: both write the global dVec4, and the function has to be
        // the one that stays. It accepts four numbers and no shorter form.
        lua->set_function("dVec4", sol::overload([](double x, double y, double z, double w) { return dVec4(x, y, z, w); }));
    }
}
