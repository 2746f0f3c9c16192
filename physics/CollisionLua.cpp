/*
 * Exposes a collision record to Lua as a usertype. The entity pair passes through a getter and a
 * setter that turn two weak pointers into a table and back, while the remaining properties are
 * bound straight to their fields. Writing the pair checks both places before it stores either.
 */
#include "physics/Collision.h"

#include "core/Print.h"
#include "scene/Entity.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek::Physics
{
    namespace
    {
        // Each read builds a fresh table, so assigning to collision.entity[1] in Lua alters only
        // that copy. An entity that is already gone locks to an empty pointer.
        sol::table EntitiesOf(const Collision& collision, sol::this_state state)
        {
            sol::table pair = sol::table::create(state, 2);
            pair[1] = collision.entitya.lock();
            pair[2] = collision.entityb.lock();
            return pair;
        }

        // Each of the two places holds an entity or nothing; anything else is refused before either changes.
        std::shared_ptr<Entity> EntityAt(const sol::table& pair, int index)
        {
            const sol::object value = pair[index];
            if (value.get_type() == sol::type::lua_nil)
                return nullptr;
            if (!value.is<std::shared_ptr<Entity>>())
                RuntimeError("Invalid parameter.");
            return value.as<std::shared_ptr<Entity>>();
        }

        // A table with one entry clears the second entity, as its missing place reads as nil.
        void SetEntities(Collision& collision, const sol::table& pair)
        {
            const std::shared_ptr<Entity> a = EntityAt(pair, 1), b = EntityAt(pair, 2);
            collision.entitya = a;
            collision.entityb = b;
        }
    }

    void Collision::BindClass(sol::state* lua)
    {
        lua->new_usertype<Collision>("CollisionClass", "entity", sol::property(&EntitiesOf, &SetEntities), "position",
                                     &Collision::position, "normal", &Collision::normal, "penetration",
                                     &Collision::penetration, "speed", &Collision::speed);
    }
}
