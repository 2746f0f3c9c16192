/*
 * Fills one Lua state with the math library by handing the same pointer to one registrar after
 * another, the value types first and the free functions last. A Lua global set twice keeps its
 * last value, so the order matters wherever two registrars use the same name.
 */
#include "math/MathBindings.h"

#include "math/Aabb.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Plane.h"
#include "math/Quat.h"
#include "math/ScalarMath.h"
#include "math/Transform.h"
#include "math/dAabb.h"
#include "math/dMat4.h"
#include "math/dQuat.h"
#include "math/iVec2.h"
#include "math/iVec3.h"
#include "math/iVec4.h"

namespace Vornek
{
    void BindMath(sol::state* lua)
    {
        Vec2::BindClass(lua);
        dVec2::BindClass(lua);
        iVec2::BindClass(lua);
        Vec3::BindClass(lua);
        dVec3::BindClass(lua);
        iVec3::BindClass(lua);
        Vec4::BindClass(lua);
        dVec4::BindClass(lua);
        iVec4::BindClass(lua);
        Mat3::BindClass(lua);
        Mat4::BindClass(lua);
        dMat4::BindClass(lua);
        Quat::BindClass(lua);
        dQuat::BindClass(lua);
        Aabb::BindClass(lua);
        dAabb::BindClass(lua);
        Plane::BindClass(lua);
        BindScalarMath(lua);
        BindTransformFunctions(lua);
    }
}
