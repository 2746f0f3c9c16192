#include "math/dVec2.h"

#include "math/MathLua.h"

namespace Vornek
{
    // The global stays the usertype table: scripts make one with dVec2.new() and set its fields. Numbers keep
    // double precision.
    void dVec2::BindClass(sol::state* lua)
    {
        auto type = lua->new_usertype<dVec2>("dVec2", "Length", &dVec2::Length);
        MathLua::BindArithmetic(type);
        type.set("__mod", &dVec2::Dot);
        type.set("x", &dVec2::x);
        type.set("y", &dVec2::y);
        type.set("r", &dVec2::x);
        type.set("g", &dVec2::y);
    }
}
