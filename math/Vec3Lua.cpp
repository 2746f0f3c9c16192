/*
 * Registers Vec3 with a script state through sol, exposing the same three floats as a position (x,
 * y, z) and as a colour (r, g, b). Fields, swizzles and metamethods go onto the usertype first;
 * the global constructor function comes last because it takes over the name Vec3 that new_usertype
 * has filled.
 */
#include "math/Vec3.h"

#include "math/MathLua.h"

namespace Vornek
{
    namespace
    {
        // Every ordering of two or three distinct components; repeats such as "xx" are left out.
        constexpr std::initializer_list<const char*> positionSwizzles = {
            "xy", "xz", "yx", "yz", "zx", "zy", "xyz", "xzy", "yxz", "yzx", "zxy", "zyx"};
        // The same orderings with the colour names, in the same sequence.
        constexpr std::initializer_list<const char*> colourSwizzles = {
            "rg", "rb", "gr", "gb", "br", "bg", "rgb", "rbg", "grb", "gbr", "brg", "bgr"};
    }

    void Vec3::BindClass(sol::state* lua)
    {
        auto type = lua->new_usertype<Vec3>("Vec3", "x", &Vec3::x, "y", &Vec3::y, "z", &Vec3::z, "r", &Vec3::x, "g",
                                            &Vec3::y, "b", &Vec3::z);
        MathLua::BindSwizzles<Vec3, Vec2, Vec3>(type, positionSwizzles);
        MathLua::BindSwizzles<Vec3, Vec2, Vec3>(type, colourSwizzles);
        type.set("__index", MathLua::IndexRead<Vec3, 3>());
        type.set("__newindex", MathLua::IndexWrite<Vec3, 3>());
        type.set("__eq", [](const Vec3& a, const Vec3& b) { return a == b; });
        type.set("__lt", [](Vec3 a, Vec3 b) { return a < b; });
        MathLua::BindArithmetic(type);
        // The script's % operator yields the dot product, a number and not a vector.
        type.set("__mod", [](const Vec3& a, const Vec3& b) { return a % b; });
        type.set("Rgb", sol::direct<&Vec3::Rgb>);
        type.set("Hsl", sol::direct<&Vec3::Hsl>);
        type.set("Length", sol::direct<&Vec3::Length>);
        // Vec3::Cross is overloaded, so its address alone would be ambiguous; the lambda picks the
        // form that returns the result.
        type.set("Cross", [](const Vec3& a, const Vec3& b) { return a.Cross(b); });
        type.set("Dot", sol::direct<&Vec3::Dot>);
        type.set("Normalize", sol::direct<&Vec3::Normalize>);
        type.set("Inverse", sol::direct<&Vec3::Inverse>);
        type.set("Reflect", sol::direct<&Vec3::Reflect>);
        type.set("DistanceToPoint", sol::direct<&Vec3::DistanceToPoint>);
        // Two numbers and a Vec2 differ in z: Vec3(1, 2) is (1, 2, 2), while Vec3(Vec2(1, 2)) is
        // (1, 2, 0).
        lua->set_function("Vec3", sol::overload([](float x, float y, float z) { return Vec3(x, y, z); },
                                                [](float x, float y) { return Vec3(x, y); },
                                                [](float f) { return Vec3(f); },
                                                [](const Vec2& v) { return Vec3(v.x, v.y, 0); }));
    }
}
