/*
 * Registers the 3x3 matrix with Lua: rows i, j, k as fields, indexing through metamethods, and a
 * global function that takes nothing (identity) or three rows.
 */
#include "math/Mat3.h"

#include "core/WString.h"
#include "math/MathLua.h"

namespace Vornek
{
    void Mat3::BindClass(sol::state* lua)
    {
        auto type = lua->new_usertype<Mat3>("Mat3", "i", &Mat3::i, "j", &Mat3::j, "k", &Mat3::k);
        type.set("__index", MathLua::RowRead<Mat3, Vec3, 3>());
        type.set("__tostring", &Mat3::ToString);
        type.set("__newindex", MathLua::RowFill<Mat3, Vec3>());
        lua->set_function("Mat3", sol::overload([] { return Mat3(); },
                                                [](const Vec3& i, const Vec3& j, const Vec3& k) { return Mat3(i, j, k); }));
    }
}
