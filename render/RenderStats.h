#pragma once

#include <cstdint>

namespace sol
{
    class state;
}

namespace Vornek::Render
{
    // The statistics of one frame that the render and culling threads fill while a world records them; they reach
    // the main thread by copy inside the render result.
    struct RenderStats
    {
        int32_t meshbatches = 0;
        int32_t pipelines = 0;
        int32_t polygons = 0;
        int32_t vertices = 0;
        int32_t instances = 0;
        int32_t shadows = 0;
        int32_t shadowpolygons = 0;
        int32_t cullingtime = 0;
        int32_t rendertime = 0;
        int32_t framerate = 0;
        // The device's device-local memory in bytes, set by the render thread on every recorded frame.
        uint64_t videomemory = 0;

        // Zeroes every counter; the frame rate, updated about once a second, survives.
        void Clear();
        // Adds the counters and times of another record and keeps the larger video memory; the frame rate stays.
        RenderStats& operator+=(const RenderStats& other);

        // Publishes "RenderStatsClass".
        static void BindClass(sol::state* lua);
    };
}
