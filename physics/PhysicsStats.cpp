/*
 * Gives Lua scripts two views of one step's counters: live properties on the bound object, and a
 * separate table that copies them at the time of the call.
 */
#include "physics/PhysicsStats.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek::Physics
{
    // sol fills in the calling Lua state itself, so scripts pass no argument. The values are
    // copied, so a later Clear leaves a returned table unchanged.
    sol::table PhysicsStats::debug(sol::this_state state) const
    {
        sol::table table = sol::table::create(state);
        table["collisions"] = collisions;
        table["activebodies"] = activebodies;
        table["substeps"] = substeps;
        table["iterations"] = iterations;
        table["physicstime"] = physicstime;
        table["activejoints"] = activejoints;
        table["particletime"] = particletime;
        table["threads"] = threads;
        return table;
    }

    void PhysicsStats::BindClass(sol::state* lua)
    {
        // Arguments after the type name alternate script name and member, so keep each pair
        // together. Member pointers bind as read-write properties.
        lua->new_usertype<PhysicsStats>(
            "PhysicsStatsClass", "physicstime", &PhysicsStats::physicstime, "particletime", &PhysicsStats::particletime,
            "particles", &PhysicsStats::particles, "activebodies", &PhysicsStats::activebodies, "collisions",
            &PhysicsStats::collisions, "activejoints", &PhysicsStats::activejoints, "threads", &PhysicsStats::threads,
            "substeps", &PhysicsStats::substeps, "iterations", &PhysicsStats::iterations, "debug",
            &PhysicsStats::debug);
    }
}
