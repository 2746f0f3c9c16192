/*
 * Copies the physics mode and collision type values into Lua globals, each under its C++ name. The
 * casts make them plain integers, so scripts can pass and compare them as numbers.
 */
#include "physics/PhysicsConstantsLua.h"

#include "scene/EntityBounds.h"
#include "scripting/sol/sol.h"

namespace Vornek
{
    void BindPhysicsConstants(sol::state* lua)
    {
        lua->set("PHYSICS_DISABLED", int(PHYSICS_DISABLED));
        lua->set("PHYSICS_RIGIDBODY", int(PHYSICS_RIGIDBODY));
        lua->set("PHYSICS_KINEMATICBODY", int(PHYSICS_KINEMATICBODY));
        lua->set("PHYSICS_PLAYER", int(PHYSICS_PLAYER));
        lua->set("PHYSICS_SOFTBODY", int(PHYSICS_SOFTBODY));
        lua->set("COLLISION_NONE", int(COLLISION_NONE));
        lua->set("COLLISION_PLAYER", int(COLLISION_PLAYER));
        lua->set("COLLISION_PROP", int(COLLISION_PROP));
        lua->set("COLLISION_SCENE", int(COLLISION_SCENE));
    }
}
