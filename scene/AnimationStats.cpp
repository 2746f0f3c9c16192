/*
 * Adds up animation times and exposes the counters to Lua.
 */
#include "scene/AnimationStats.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    AnimationStats& AnimationStats::operator+=(const AnimationStats& other)
    {
        // Thread times add up: 3 ms and 4 ms give 7, even if both ran at once.
        time += other.time;
        return *this;
    }

    sol::table AnimationStats::debug(sol::this_state state) const
    {
        sol::table table = sol::table::create(state);
        table["time"] = time;
        table["threads"] = threads;
        table["bones"] = bones;
        table["skeletons"] = skeletons;
        return table;
    }

    void AnimationStats::BindClass(sol::state* lua)
    {
        // Member pointers make these live, writable fields, while the debug table is a detached
        // copy.
        lua->new_usertype<AnimationStats>("AnimationStatsClass", "time", &AnimationStats::time, "threads",
                                          &AnimationStats::threads, "debug", &AnimationStats::debug);
    }
}
