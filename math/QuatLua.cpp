#include "math/Quat.h"

#include "math/MathLua.h"

namespace Vornek
{
    // The global stays the usertype: scripts make the identity with Quat.new() and receive others from the engine.
    void Quat::BindClass(sol::state* lua)
    {
        lua->new_usertype<Quat>("Quat", "x", &Quat::x, "y", &Quat::y, "z", &Quat::z, "w", &Quat::w, "Slerp",
                                [](const Quat& a, const Quat& b, float t) { return a.Slerp(b, t); }, "__tostring",
                                MathLua::AddressText<Quat>("Quat: "), "__eq",
                                [](const Quat& a, const Quat& b) { return a == b; }, "Normalize", &Quat::Normalize);
    }
}
