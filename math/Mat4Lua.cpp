/*
 * Makes the 4x4 matrix usable from Lua by registering its usertype and then a constructor function
 * under the same global name. Existing matrices reach their methods and operators through the
 * usertype, while a call to the global picks the constructor that fits the arguments.
 */
#include "math/Mat4.h"

#include "math/MathLua.h"
#include "math/Quat.h"

namespace Vornek
{
    // The rows "i", "j", "k", "t" refer to the matrix itself (and keep it alive); m[n] gives a copy of row n.
    void Mat4::BindClass(sol::state* lua)
    {
        auto type = lua->new_usertype<Mat4>("Mat4", "Determinant", &Mat4::Determinant, "GetRotation",
                                            &Mat4::GetRotation, "GetQuaternion", &Mat4::GetQuaternion, "GetScale",
                                            &Mat4::GetScale, "Inverse", &Mat4::Inverse, "i", &Mat4::i, "j", &Mat4::j,
                                            "k", &Mat4::k, "t", &Mat4::t);
        type.set("__tostring", MathLua::AddressText<Mat4>("Mat4: "));
        type.set("__mul", [](const Mat4& a, const Mat4& b) { return a * b; });
        type.set("__index", MathLua::RowRead<Mat4, Vec4, 4>());
        type.set("__newindex", MathLua::RowFill<Mat4, Vec4>());
        // Has to come after new_usertype: both write the global "Mat4" and the later one stays,
        // which is what lets scripts call Mat4(...).
        lua->set_function("Mat4", sol::overload([] { return Mat4(); }, [](float s) { return Mat4(s); },
                                                [](const Vec4& i, const Vec4& j, const Vec4& k, const Vec4& t) {
                                                    return Mat4(i, j, k, t);
                                                }));
    }
}
