/*
 * Registers Vec2 with a script state through sol: its fields, with r and g as second names for x
 * and y, then swizzles, metamethods and methods, and finally a global constructor function.
 */
#include "math/Vec2.h"

#include "math/MathLua.h"

namespace Vornek
{
    void Vec2::BindClass(sol::state* lua)
    {
        auto type = lua->new_usertype<Vec2>("Vec2", "x", &Vec2::x, "y", &Vec2::y, "r", &Vec2::x, "g", &Vec2::y);
        MathLua::BindSwizzles<Vec2, Vec2, Vec2>(type, {"xy", "rg", "yx", "gr"});
        type.set("__tostring", MathLua::AddressText<Vec2>("Vec2: "));
        type.set("__index", MathLua::IndexRead<Vec2, 2>());
        type.set("__newindex", MathLua::IndexWrite<Vec2, 2>());
        type.set("__lt", [](const Vec2& a, const Vec2& b) { return a < b; });
        MathLua::BindArithmetic(type);
        type.set("Length", sol::direct<&Vec2::Length>);
        type.set("Normalize", sol::direct<&Vec2::Normalize>);
        type.set("Distance", sol::direct<&Vec2::Distance>);
        // Set after new_usertype, whose table already holds the global name Vec2; this function
        // replaces it there, so scripts write Vec2(1, 2), or Vec2(3) for (3, 3).
        lua->set_function("Vec2", sol::overload([](float x, float y) { return Vec2(x, y); },
                                                [](float f) { return Vec2(f); }));
    }
}
