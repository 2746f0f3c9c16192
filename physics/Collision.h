#pragma once

#include "math/Vec3.h"

#include <memory>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Entity;
}

namespace Vornek::Physics
{
    // A collision the world applied in its last update, or one a collider query found. The entities are held
    // weakly: the world's list of the last step's collisions keeps none of them alive.
    struct Collision
    {
        std::weak_ptr<Entity> entitya;
        std::weak_ptr<Entity> entityb;
        Vec3 position;
        Vec3 normal;
        float speed = 0.0f;
        // Written by the collider contact queries only.
        float penetration = 0.0f;
        int attributea = -1;
        int attributeb = -1;
        float timeofimpact = 0.0f;

        // Publishes the usertype "CollisionClass": "entity" (the two entities, Lua indices 1 and 2, read as a new
        // table and written whole), "position", "normal", "penetration" and "speed", all writable.
        static void BindClass(sol::state* lua);
    };
}
