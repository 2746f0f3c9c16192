/*
 * Gives Lua the plane type and a function that constructs planes. The usertype is registered as
 * "PlaneClass", which leaves the global name "Plane" to the constructor function.
 */
#include "math/Plane.h"

#include "math/MathLua.h"

namespace Vornek
{
    sol::table Plane::debug(sol::this_state state) const
    {
        return MathLua::NamedNumbers(state, {{"x", x}, {"y", y}, {"z", z}, {"d", d}});
    }

    void Plane::BindClass(sol::state* lua)
    {
        lua->new_usertype<Plane>(
            "PlaneClass", "x", &Plane::x, "y", &Plane::y, "z", &Plane::z, "d", &Plane::d, "DistanceToPoint",
            sol::overload([](const Plane& p, const Vec3& point) { return p.DistanceToPoint(point); },
                          [](const Plane& p, float x, float y, float z) { return p.DistanceToPoint(x, y, z); }),
            "Normalize", &Plane::Normalize, "Inverse", &Plane::Inverse, "debug", &Plane::debug);
        // The argument list picks the form: four numbers are the equation's coefficients as they
        // stand, two vectors are a point and a normal.
        lua->set_function("Plane", sol::overload([](float x, float y, float z, float d) { return Plane(x, y, z, d); },
                                                 [](const Vec3& point, const Vec3& normal) { return Plane(point, normal); }));
    }
}
