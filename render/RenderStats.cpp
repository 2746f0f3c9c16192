/*
 * Resets and sums the per-frame statistics and publishes them to Lua. Scripts read single figures
 * as properties of the class, or call debug for a table holding a snapshot of them.
 */
#include "render/RenderStats.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <algorithm>

namespace Vornek::Render
{
    void RenderStats::Clear()
    {
        // The assignment below resets every field, so the frame rate is saved around it.
        const int32_t kept = framerate;
        *this = RenderStats();
        framerate = kept;
    }

    RenderStats& RenderStats::operator+=(const RenderStats& other)
    {
        meshbatches += other.meshbatches;
        pipelines += other.pipelines;
        polygons += other.polygons;
        vertices += other.vertices;
        instances += other.instances;
        shadows += other.shadows;
        shadowpolygons += other.shadowpolygons;
        cullingtime += other.cullingtime;
        rendertime += other.rendertime;
        // A device-wide figure, not a share of the work: two records that each report 8 GB stay at
        // 8 GB instead of becoming 16.
        videomemory = std::max(videomemory, other.videomemory);
        return *this;
    }

    namespace
    {
        // Called from Lua with the record as its only argument; sol supplies the state. Each call
        // makes a new table, which later frames do not change. It includes vertices and pipelines,
        // which are not properties of the class, but not the frame rate.
        sol::table DebugTable(const RenderStats& stats, sol::this_state state)
        {
            sol::state_view lua(state);
            sol::table table = lua.create_table();
            table["vertices"] = stats.vertices;
            table["polygons"] = stats.polygons;
            table["rendertime"] = stats.rendertime;
            table["cullingtime"] = stats.cullingtime;
            table["meshbatches"] = stats.meshbatches;
            table["pipelines"] = stats.pipelines;
            table["instances"] = stats.instances;
            table["shadows"] = stats.shadows;
            table["shadowpolygons"] = stats.shadowpolygons;
            table["videomemory"] = stats.videomemory;
            return table;
        }
    }

    void RenderStats::BindClass(sol::state* lua)
    {
        lua->new_usertype<RenderStats>(
            "RenderStatsClass", "cullingtime", &RenderStats::cullingtime, "rendertime", &RenderStats::rendertime,
            "framerate", &RenderStats::framerate, "polygons", &RenderStats::polygons, "shadowpolygons",
            &RenderStats::shadowpolygons, "shadows", &RenderStats::shadows, "meshbatches", &RenderStats::meshbatches,
            "instances", &RenderStats::instances, "videomemory", &RenderStats::videomemory, "debug", &DebugTable);
    }
}
