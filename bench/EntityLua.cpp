// 10^6 calls of e:GetPosition() from Lua on an entity, against plain Lua methods doing the same on a table: one
// that hands back a stored vector, and one that makes a new vector as the entity's getter does.
#include "SceneBenchSupport.h"

#include "scene/Pivot.h"
#include "scripting/LuaBindings.h"
#include "scripting/sol/sol.h"

#include <benchmark/benchmark.h>

namespace
{
    using namespace Vornek;
    using namespace Vornek::Benchmarks;

    constexpr const char* setup = R"(
        entity = CreatePivot(world)
        entity:SetPosition(1, 2, 3)
        plain = { position = Vec3(1, 2, 3), x = 1, y = 2, z = 3 }
        function plain:GetPosition() return self.position end
        made = { x = 1, y = 2, z = 3 }
        function made:GetPosition() return Vec3(self.x, self.y, self.z) end
        function Run(e)
            local p
            for i = 1, 1000000 do p = e:GetPosition() end
            return p
        end
    )";

    void CallGetPosition(benchmark::State& state, const char* target)
    {
        QuietRenderThread quiet;
        auto world = CreateWorld();
        sol::state lua;
        lua.open_libraries();
        Core::InitLuaBindings(&lua);
        lua.set("world", world);
        lua.script(setup);
        const sol::protected_function run = lua["Run"];
        const sol::object subject = lua[target];
        for (auto _ : state)
            benchmark::DoNotOptimize(run(subject).valid());
        state.SetItemsProcessed(state.iterations() * 1000000);
    }
}

static void EntityGetPosition(benchmark::State& state)
{
    CallGetPosition(state, "entity");
}
BENCHMARK(EntityGetPosition)->Unit(benchmark::kMillisecond);

static void PlainLuaStoredVector(benchmark::State& state)
{
    CallGetPosition(state, "plain");
}
BENCHMARK(PlainLuaStoredVector)->Unit(benchmark::kMillisecond);

static void PlainLuaNewVector(benchmark::State& state)
{
    CallGetPosition(state, "made");
}
BENCHMARK(PlainLuaNewVector)->Unit(benchmark::kMillisecond);
