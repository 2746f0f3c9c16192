/*
 * Publishes dQuat to scripts. Slerp is bound through a lambda because the C++ name is overloaded;
 * scripts get the form that returns its result.
 */
#include "math/dQuat.h"

#include "math/MathLua.h"

namespace Vornek
{
    void dQuat::BindClass(sol::state* lua)
    {
        lua->new_usertype<dQuat>("dQuat", "x", &dQuat::x, "y", &dQuat::y, "z", &dQuat::z, "w", &dQuat::w, "Slerp",
                                 [](const dQuat& a, const dQuat& b, double t) { return a.Slerp(b, t); }, "__tostring",
                                 MathLua::AddressText<dQuat>("dQuat: "), "__eq",
                                 [](const dQuat& a, const dQuat& b) { return a == b; }, "Normalize", &dQuat::Normalize);
    }
}
