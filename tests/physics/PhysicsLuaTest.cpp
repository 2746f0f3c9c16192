// The physics records and constants as scripts see them: statistics, collisions, modes and collision types.

#include "PhysicsTestSupport.h"

#include "../support/RecordingRenderThread.h"

#include "physics/Collider.h"
#include "scene/AnimationStats.h"
#include "scene/Pivot.h"
#include "scene/World.h"
#include "scripting/LuaBindings.h"
#include "scripting/sol/sol.h"

#include <optional>
#include <string>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Shared fixture for the tests below: each test gets its own Lua state with the engine
    // bindings and a fresh World, reachable from scripts as the global world.
    class PhysicsLuaTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The state is built here rather than with the fixture, and it sits in an optional so
            // that TearDown can destroy it ahead of the world.
            lua.emplace();
            // Called without arguments this opens the whole standard library; the chunks below
            // rely on assert, pairs, math, string and table.
            lua->open_libraries();
            Core::InitLuaBindings(&*lua);
            (*lua)["world"] = world;
        }

        void TearDown() override
        {
            // The state goes first because its globals hold shared pointers to the world and to
            // entities. With those references still alive, resetting the fixture's own pointer
            // would not destroy the world.
            lua.reset();
            world.reset();
            render.Run();
        }

        // Makes a pivot with a collider and the prop collision type. The world test passes mass 0
        // for its ground and 1 for the box that falls on it.
        std::shared_ptr<Entity> Body(std::shared_ptr<Collider> collider, float mass, const Vec3& position)
        {
            auto entity = CreatePivot(world);
            entity->SetCollisionType(COLLISION_PROP);
            entity->SetPosition(position, true);
            entity->SetCollider(std::move(collider));
            entity->SetMass(mass);
            return entity;
        }

        // "" when the chunk ran, else its error.
        std::string ErrorOf(const std::string& code)
        {
            // sol's script call throws when a chunk fails to parse or raises an error, so a failed
            // Lua assert arrives here as text that a test can compare with "".
            try
            {
                lua->script(code);
            }
            catch (const std::exception& failure)
            {
                return failure.what();
            }
            return "";
        }

        // Members are constructed in this order and destroyed in reverse, so the render thread
        // exists before CreateWorld runs and outlives the world.
        RecordingRenderThread render;
        std::shared_ptr<World> world = CreateWorld();
        std::optional<sol::state> lua;
    };
}

TEST_F(PhysicsLuaTest, ModesAndCollisionTypesAreIntegerConstants)
{
    struct Constant
    {
        const char* name;
        int value;
    };
    const Constant constants[] = {{"PHYSICS_DISABLED", 0},  {"PHYSICS_RIGIDBODY", 1}, {"PHYSICS_KINEMATICBODY", 4},
                                  {"PHYSICS_PLAYER", 2},    {"PHYSICS_SOFTBODY", 3},  {"COLLISION_NONE", 0},
                                  {"COLLISION_PLAYER", 3},  {"COLLISION_PROP", 1},    {"COLLISION_SCENE", 2}};
    for (const Constant& constant : constants)
    {
        const std::string name = constant.name;
        // math.type tells 1 from 1.0, which reading the value as an int need not do, so the
        // subtype is checked separately from the value.
        EXPECT_EQ(lua->script("return math.type(" + name + ")").get<std::string>(), "integer") << name;
        EXPECT_EQ(lua->script("return " + name).get<int>(), constant.value) << name;
    }
    // The constants drive the engine as its own values do.
    auto entity = CreatePivot(world);
    (*lua)["entity"] = entity;
    ASSERT_EQ(ErrorOf("entity:SetCollisionType(COLLISION_SCENE)"), "");
    EXPECT_EQ(entity->GetCollisionType(), COLLISION_SCENE);
}

TEST_F(PhysicsLuaTest, StatisticsRecordsHaveTheirPropertiesAndDebugTables)
{
    struct Record
    {
        const char* usertype;
        const char* properties;
        // Must be in alphabetical order, separated by single spaces, because the script sorts the
        // keys it finds before joining them.
        const char* debugKeys;
        // Names that must read as nil on the record. For AnimationStatsClass, bones and skeletons
        // are listed here and also among the debug keys: scripts see them only through debug().
        const char* notProperties;
    };
    const Record records[] = {
        {"PhysicsStatsClass",
         "physicstime particletime particles activebodies collisions activejoints threads substeps iterations",
         "activebodies activejoints collisions iterations particletime physicstime substeps threads", "smoothedtime"},
        {"AnimationStatsClass", "time threads", "bones skeletons threads time", "bones skeletons smoothedtime"},
    };
    // Each property must start at 0 and then accepts its place in the list, so physicstime is set
    // to 1 and iterations to 9. The keys are sorted because pairs visits a table in no fixed
    // order.
    const std::string check = R"(
        local class, properties, keys, others = ...
        local record = _G[class].new()
        local n = 0
        for name in properties:gmatch("%S+") do
            n = n + 1
            assert(record[name] == 0, name .. " starts at 0")
            record[name] = n
            assert(math.type(record[name]) == "integer" and record[name] == n, name .. " is writable")
        end
        for name in others:gmatch("%S+") do
            assert(record[name] == nil, name .. " is no property")
        end
        local found = {}
        for key, value in pairs(record:debug()) do
            assert(math.type(value) == "integer", key)
            found[#found + 1] = key
        end
        table.sort(found)
        return table.concat(found, " ")
    )";
    // Loaded once and run per record; the four strings arrive as the chunk's varargs. A protected
    // call returns a failure as a result, whose string is then the error message.
    const sol::protected_function run = lua->load(check);
    for (const Record& record : records)
    {
        const auto result = run(record.usertype, record.properties, record.debugKeys, record.notProperties);
        ASSERT_TRUE(result.valid()) << record.usertype << ": " << result.get<std::string>();
        EXPECT_EQ(result.get<std::string>(), record.debugKeys) << record.usertype;
    }
    EXPECT_EQ(lua->script("local s = PhysicsStatsClass.new() s.collisions = 7 return s:debug().collisions").get<int>(),
              7);
    EXPECT_EQ(lua->script("local s = AnimationStatsClass.new() s.time = 9 return s:debug().time").get<int>(), 9);
}

TEST_F(PhysicsLuaTest, AnimationRecordsAddOnlyTheirTime)
{
    AnimationStats total;
    total.threads = 2;
    total.skeletons = 3;
    total.bones = 40;
    total.time = 5;
    AnimationStats slice;
    slice.time = 4;
    slice.threads = 9;
    slice.skeletons = 9;
    slice.bones = 9;
    // Only time is summed, 5 + 4 = 9. The slice's other fields are 9 so that adding or copying
    // them would show against 2, 3 and 40.
    total += slice;
    EXPECT_EQ(total.time, 9);
    EXPECT_EQ(total.threads, 2);
    EXPECT_EQ(total.skeletons, 3);
    EXPECT_EQ(total.bones, 40);
    total.Clear();
    EXPECT_EQ(total.time + total.threads + total.skeletons + total.bones, 0);
}

TEST_F(PhysicsLuaTest, TheWorldsRecordsReachScriptsAsCopies)
{
    auto ground = Body(CreateBoxCollider(20, 1, 20), 0.0f, Vec3());
    auto box = Body(CreateBoxCollider(1, 1, 1), 1.0f, Vec3(0, 1.2f, 0));
    // Both recordings are switched on before the first update, so the contact that ends the loop
    // is already covered.
    box->RecordCollisions(true);
    world->RecordStats(true);
    // Stops at the first update that leaves a collision, since the script reads that record; the
    // cap of 180 updates turns a missing contact into a failure instead of an endless loop.
    for (int n = 0; n < 180 && world->collisions.empty(); ++n)
        world->Update(60);
    ASSERT_FALSE(world->collisions.empty());
    (*lua)["ground"] = ground;
    (*lua)["box"] = box;
    // The pair may come in either order, so both are accepted. Writing -5 to the fetched
    // statistics and reading the world's again shows that scripts hold a copy.
    ASSERT_EQ(ErrorOf(R"(
        local stats = world.physicsstats
        assert(stats.activebodies >= 1 and stats.substeps >= 1, "a recorded step counts")
        assert(stats:debug().activebodies == stats.activebodies and stats:debug().particles == nil)
        stats.activebodies = -5
        assert(world.physicsstats.activebodies >= 1, "a copy changes nothing in the world")
        local hit = world.collisions[1]
        local pair = hit.entity
        assert((pair[1] == ground and pair[2] == box) or (pair[1] == box and pair[2] == ground))
        assert(hit.penetration == 0 and math.abs(hit.normal:Length() - 1) < 0.001)
    )"), "");
}

TEST_F(PhysicsLuaTest, CollisionRecordsAreMadeAndWrittenByScripts)
{
    auto a = CreatePivot(world);
    auto b = CreatePivot(world);
    (*lua)["a"] = a;
    (*lua)["b"] = b;
    // record is a global on purpose: it has to outlive this chunk for the C++ checks and the later
    // chunks. The last assignment leaves the first place empty and a in the second.
    ASSERT_EQ(ErrorOf(R"(
        record = CollisionClass.new()
        assert(record.entity[1] == nil and record.entity[2] == nil)
        assert(record.position == Vec3(0, 0, 0) and record.normal == Vec3(0, 0, 0) and record.penetration == 0)
        record.entity = {a, b}
        record.position = Vec3(1, 2, 3)
        record.normal = Vec3(0, 1, 0)
        record.penetration = 0.25
        assert(record.entity[1] == a and record.entity[2] == b)
        record.entity = {nil, a}
        assert(record.entity[1] == nil and record.entity[2] == a)
    )"), "");
    // Points into the object the Lua state owns, so it stays valid while the global record refers
    // to it, and later script writes show through it.
    const Physics::Collision* held = (*lua)["record"].get<Physics::Collision*>();
    ASSERT_NE(held, nullptr);
    const Physics::Collision& record = *held;
    EXPECT_EQ(record.entitya.lock(), nullptr);
    EXPECT_EQ(record.entityb.lock(), a);
    EXPECT_EQ(record.position, Vec3(1, 2, 3));
    EXPECT_EQ(record.penetration, 0.25f);

    // The first two pairs each have one valid half. Storing b from {5, b} or a from {a, Vec3(1)}
    // before refusing the rest would break the checks after the loop.
    for (const char* wrong : {"record.entity = {5, b}", "record.entity = {a, Vec3(1)}", "record.entity = 5",
                              "record.position = 3", "record.penetration = 'deep'"})
        EXPECT_NE(ErrorOf(wrong), "") << wrong;
    EXPECT_EQ(record.entitya.lock(), nullptr) << "a refused pair changes neither place";
    EXPECT_EQ(record.entityb.lock(), a);
    EXPECT_EQ(record.position, Vec3(1, 2, 3));
}
