#pragma once

#include <cstdint>

namespace sol
{
    class state;
    class table;
    struct this_state;
}

namespace Vornek::Physics
{
    // What one physics step counted; filled only while the world records statistics. Times in milliseconds.
    struct PhysicsStats
    {
        int32_t physicstime = 0;
        int32_t substeps = 0;
        int32_t iterations = 0;
        int32_t collisions = 0;
        int32_t activebodies = 0;
        int32_t activejoints = 0;
        int32_t particletime = 0;
        int32_t particles = 0;
        int32_t threads = 0;

        void Clear() { *this = PhysicsStats(); }
        // A new table of the counters for scripts ("particles" is a property only).
        sol::table debug(sol::this_state state) const;

        // Publishes the usertype "PhysicsStatsClass".
        static void BindClass(sol::state* lua);
    };
}
