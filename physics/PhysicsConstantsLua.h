#pragma once

namespace sol
{
    class state;
}

namespace Vornek
{
    // Publishes the entity physics modes (PHYSICS_) and collision types (COLLISION_) as Lua integers.
    void BindPhysicsConstants(sol::state* lua);
}
