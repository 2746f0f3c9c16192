/*
 * Gives scripts access to dAabb. The type is registered as dAabbClass, while the global dAabb is a
 * plain function that builds boxes, so neither name overwrites the other.
 */
#include "math/dAabb.h"

#include "math/MathLua.h"

namespace Vornek
{
    sol::table dAabb::debug(sol::this_state state) const
    {
        sol::table fields = sol::state_view(state).create_table(0, 5);
        fields.set("min", min);
        fields.set("max", max);
        fields.set("center", center);
        fields.set("size", size);
        fields.set("radius", radius);
        return fields;
    }

    // Numbers and dVec3 corners keep double precision; Vec3 corners are widened.
    void dAabb::BindClass(sol::state* lua)
    {
        // min and max are bound as plain fields, so a script that changes them must call Update to
        // refresh center, size and radius.
        lua->new_usertype<dAabb>("dAabbClass", "min", &dAabb::min, "max", &dAabb::max, "size", &dAabb::size, "center",
                                 &dAabb::center, "radius", &dAabb::radius, "Update", &dAabb::Update, "debug",
                                 &dAabb::debug);
        // Only the six-number form sorts its bounds; the corner forms expect min and max in the
        // right order.
        lua->set_function("dAabb", sol::overload(
                                       [](double x0, double y0, double z0, double x1, double y1, double z1) {
                                           return dAabb(x0, y0, z0, x1, y1, z1);
                                       },
                                       [](const dVec3& min, const dVec3& max) { return dAabb(min, max); },
                                       [](const Vec3& min, const Vec3& max) { return dAabb(dVec3(min), dVec3(max)); },
                                       [] { return dAabb(); }));
    }
}
