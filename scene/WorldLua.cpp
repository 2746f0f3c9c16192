#include "scene/World.h"

#include "scene/Entity.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void World::BindClass(sol::state* lua)
    {
        lua->new_usertype<World>(
            "World", sol::base_classes, sol::bases<Object>(), "new", sol::no_constructor,
            "GetEntitiesInArea", [](World& world, const Vec3& min, const Vec3& max) { return world.GetEntitiesInArea(min, max); },
            "GetTaggedEntities", [](World& world, const WString& tag) { return world.GetTaggedEntities(tag); },
            "SetOctreeSize", &World::SetOctreeSize,
            "GetCollisionResponse", &World::GetCollisionResponse,
            "SetCollisionResponse", &World::SetCollisionResponse,
            "Pick", [](World& world, const Vec3& p0, const Vec3& p1) {
                PickInfo info;
                world.Pick(p0, p1, info);
                return info.entity;
            },
            sol::meta_function::index, [](World& world, const std::string& key) { return world.GetField(key); },
            sol::meta_function::new_index,
            [](World& world, const std::string& key, const sol::object& value) { world.SetField(key, value); });
        lua->set_function("CreateWorld", [] { return CreateWorld(); });
    }
}
