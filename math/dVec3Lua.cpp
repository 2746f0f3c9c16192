/*
 * Registers the double 3-vector with Lua: fields, swizzles, operators and a constructor function.
 */
#include "math/dVec3.h"

#include "math/MathLua.h"
#include "math/dVec2.h"

namespace Vornek
{
    // Numbers keep double precision, in the constructor and in the arithmetic.
    void dVec3::BindClass(sol::state* lua)
    {
        // The type goes under dVec3Class, which leaves the global name dVec3 to the constructor
        // function below. The r, g and b entries are second names for the same fields, so a write
        // through either name is seen through both.
        auto type = lua->new_usertype<dVec3>("dVec3Class", "Distance", &dVec3::Distance, "x", &dVec3::x, "y",
                                             &dVec3::y, "z", &dVec3::z, "r", &dVec3::x, "g", &dVec3::y, "b", &dVec3::z,
                                             "Length", &dVec3::Length);
        MathLua::BindSwizzles<dVec3, dVec2, dVec3>(type, {"xy", "xz", "yx", "yz", "zx", "zy", "xyz", "xzy", "yxz",
                                                          "yzx", "zxy", "zyx", "rg", "rb", "gr", "gb", "br", "bg",
                                                          "rgb", "rbg", "grb", "gbr", "brg", "bgr"});
        MathLua::BindArithmetic(type);
        // In scripts a % b is the dot product, a number and not a vector.
        type.set("__mod", [](const dVec3& a, const dVec3& b) { return a % b; });
        // Two numbers and a dVec2 fill z differently: dVec3(1, 2) repeats the last number and
        // gives (1, 2, 2), while dVec3 of a dVec2 holding (1, 2) gives (1, 2, 0).
        lua->set_function("dVec3", sol::overload([](double x, double y, double z) { return dVec3(x, y, z); },
                                                 [](double x, double y) { return dVec3(x, y); },
                                                 [](double f) { return dVec3(f); },
                                                 [](const dVec2& v) { return dVec3(v.x, v.y, 0); }));
    }
}
