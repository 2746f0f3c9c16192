/*
 * Publishes the pivot to Lua through sol: construction, the base classes and a fallback for names
 * the usertype does not define. Those names are read with GetField and written with SetField, so a
 * script can keep its own fields on a pivot.
 */
#include "scene/Pivot.h"

#include "scene/World.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        // Any value that is not a World gives null, so the script gets a pivot in no world.
        std::shared_ptr<World> WorldOf(const sol::object& value)
        {
            return value.is<std::shared_ptr<World>>() ? value.as<std::shared_ptr<World>>() : nullptr;
        }
    }

    // "new" and "CreatePivot" both go through the factory, so every pivot a script makes is shared-owned.
    void Pivot::BindClass(sol::state* lua)
    {
        lua->new_usertype<Pivot>(
            "Pivot", sol::base_classes, sol::bases<Entity, Object>(), "new",
            sol::overload([] { return CreatePivot(nullptr); }, [](const sol::object& world) { return CreatePivot(WorldOf(world)); }),
            sol::meta_function::index, [](Pivot& pivot, const std::string& key) { return pivot.GetField(key); },
            sol::meta_function::new_index,
            [](Pivot& pivot, const std::string& key, const sol::object& value) { pivot.SetField(key, value); });
        lua->set_function("CreatePivot", sol::overload([] { return CreatePivot(nullptr); },
                                                       [](const sol::object& world) { return CreatePivot(WorldOf(world)); }));
    }
}
