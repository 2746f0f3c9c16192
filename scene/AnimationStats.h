#pragma once

#include <cstdint>

namespace sol
{
    class state;
    class table;
    struct this_state;
}

namespace Vornek
{
    // What a world's animation threads did in one update; filled only while the world records statistics. The time
    // is in milliseconds, summed over the threads.
    struct AnimationStats
    {
        int32_t time = 0;
        int32_t threads = 0;
        int32_t skeletons = 0;
        int32_t bones = 0;

        void Clear() { *this = AnimationStats(); }
        // Adds the other record's time; the counts stay.
        AnimationStats& operator+=(const AnimationStats& other);
        // A new table of the counters for scripts ("skeletons" and "bones" are keys only).
        sol::table debug(sol::this_state state) const;

        // Publishes the usertype "AnimationStatsClass".
        static void BindClass(sol::state* lua);
    };
}
