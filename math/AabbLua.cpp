#include "math/Aabb.h"

#include "math/MathLua.h"

namespace Vornek
{
    // "min", "max", "size" and "center" refer to the box itself (and keep it alive); writing min or max leaves
    // the derived values stale until "Update".
    void Aabb::BindClass(sol::state* lua)
    {
        lua->new_usertype<Aabb>("AABBClass", "min", &Aabb::min, "max", &Aabb::max, "size", &Aabb::size, "center",
                                &Aabb::center, "radius", &Aabb::radius, "Update", &Aabb::Update, "__tostring",
                                MathLua::AddressText<Aabb>("Aabb: "));
        lua->set_function("Aabb", sol::overload(
                                      [](float x0, float y0, float z0, float x1, float y1, float z1) {
                                          return Aabb(x0, y0, z0, x1, y1, z1);
                                      },
                                      [](const Vec3& min, const Vec3& max) { return Aabb(min, max); },
                                      [] { return Aabb(); }));
    }
}
