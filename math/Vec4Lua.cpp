/*
 * Publishes Vec4 to Lua scripts, with its components, swizzle keys, indexed access, operators and
 * constructor. BindClass creates the usertype and then adds to it key by key. Each swizzle helper
 * below turns its key into component positions once, at binding time, and stores them in the
 * accessor, so a script access parses no text. Some keys can be read, while those bound through
 * GatherOnly and ScatterOnly accept writes and stop on a read.
 */
#include "math/Vec4.h"

#include "core/Print.h"
#include "math/MathLua.h"

namespace Vornek
{
    namespace
    {
        // Keys that can only be written: reading one fails an assertion.
        [[noreturn]] Vec4 ReadWriteOnly(const Vec4&)
        {
            // The throw keeps the noreturn promise should Assert come back, so callers may leave
            // out a return statement.
            Assert(false);
            throw std::logic_error("unreachable");
        }

        // Writing a four-letter key gathers from the written vector: component n becomes the component of u named
        // by letter n of the key (v.zxyw = u sets v to (u.z, u.x, u.y, u.w)).
        auto GatherOnly(std::string_view key)
        {
            // The positions are captured by value, so the accessor does not depend on the key's
            // characters staying alive.
            const std::array<int, 4> at = MathLua::Letters<4>(key);
            // A complete new Vec4 is built before v is assigned, so v.zxyw = v works although
            // source and target are the same object.
            return sol::property(&ReadWriteOnly, [at](Vec4& v, const Vec4& u) { v = Vec4(u[at[0]], u[at[1]], u[at[2]], u[at[3]]); });
        }

        // Three-letter colour keys that scatter like the readable ones but cannot be read.
        auto ScatterOnly(std::string_view key)
        {
            // Position n of the key says where u[n] goes: v.bgr = (1, 2, 3) stores 1 in z, 2 in y
            // and 3 in x, and leaves w alone.
            const std::array<int, 3> at = MathLua::Letters<3>(key);
            // The explicit Vec3 return type gives the property a matching read and write type,
            // although the getter never returns a value.
            return sol::property([](const Vec4& v) -> Vec3 { ReadWriteOnly(v); },
                                 [at](Vec4& v, const Vec3& u) {
                                     for (int n = 0; n < 3; ++n)
                                         v[at[n]] = u[n];
                                 });
        }
    }

    sol::table Vec4::debug(sol::this_state state) const
    {
        return MathLua::NamedNumbers(state, {{"x", x}, {"y", y}, {"z", z}, {"w", w}});
    }

    void Vec4::BindClass(sol::state* lua)
    {
        // The colour names are second names for the same four members, so writing v.r changes v.x.
        auto type = lua->new_usertype<Vec4>("Vec4", "x", &Vec4::x, "y", &Vec4::y, "z", &Vec4::z, "w", &Vec4::w, "r",
                                            &Vec4::x, "g", &Vec4::y, "b", &Vec4::z, "a", &Vec4::w);
        MathLua::BindSwizzles<Vec4, Vec2, Vec3>(type, {"xy", "xz", "yx", "yz", "zx", "zy", "xyz", "xzy", "yxz", "yzx",
                                                       "zxy", "zyx"});
        for (const char* key : {"xyzw", "xzyw", "yxzw", "yzxw", "zxyw", "zyxw", "wzxy", "wzyx", "zwxy", "zwyx",
                                "zxwy", "zywx"})
            type.set(key, GatherOnly(key));
        MathLua::BindSwizzles<Vec4, Vec2, Vec3>(type, {"rg", "rb", "gr", "gb", "br", "bg", "rgb"});
        // Of the three-letter colour keys only rgb is bound as readable, above; these other orders
        // are write-only.
        for (const char* key : {"rbg", "grb", "gbr", "brg", "bgr"})
            type.set(key, ScatterOnly(key));
        for (const char* key : {"rgba", "rbga", "grba", "gbra", "brga", "bgra", "abrg", "abgr", "barg", "bagr",
                                "brag", "bgar"})
            type.set(key, GatherOnly(key));
        type.set("__index", MathLua::IndexRead<Vec4, 4>());
        type.set("__newindex", MathLua::IndexWrite<Vec4, 4>());
        type.set("__eq", [](const Vec4& a, const Vec4& b) { return a == b; });
        type.set("__lt", [](const Vec4& a, const Vec4& b) { return a < b; });
        MathLua::BindArithmetic(type);
        type.set("debug", &Vec4::debug);
        type.set("Distance", sol::direct<&Vec4::Distance>);
        // This must follow new_usertype: both use the global name Vec4, and the function takes the
        // place of the type's table there, so scripts write Vec4(1, 2, 3, 4). The usertype itself
        // keeps working through the metatable of its objects.
        lua->set_function("Vec4", sol::overload([](float x, float y, float z, float w) { return Vec4(x, y, z, w); },
                                                [](float x, float y, float z) { return Vec4(x, y, z); },
                                                [](float x, float y) { return Vec4(x, y); },
                                                [](float f) { return Vec4(f); },
                                                [](const Vec2& v) { return Vec4(v.x, v.y, 0, 0); },
                                                [](const Vec3& v) { return Vec4(v, 0); }));
    }
}
