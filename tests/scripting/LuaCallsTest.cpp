/*
 * Exercises the helpers through which engine code drives Lua: calling functions, moving values
 * over the stack, turning them into text, and compiling or running code held in memory. The tests
 * share the fixture's `lua` state and the printed lines in `printed->seen`, and an end of the
 * process reaches them as a ProcessEnded exception. Much of the checking concerns stack height,
 * because a helper that leaves or takes one slot too many shifts the relative indexes its caller
 * uses afterwards. Tests that provoke a throw in the middle of a call clear the stack themselves
 * before going on.
 */
#include "ScriptingFixture.h"

#include "core/Print.h"
#include "math/Vec3.h"
#include "scene/Pivot.h"
#include "scripting/LuaCalls.h"
#include "scripting/sol/function.h"

#include <stdexcept>

using namespace Vornek;
using ScriptingTest::ProcessEnded;

namespace
{
    class LuaCalls : public ScriptingTest::Fixture
    {
    protected:
        // An action that throws nothing yields an empty string, so comparing the result with an
        // expected text also fails when the error never came. Other exception types pass through
        // to the test runner.
        std::string RuntimeErrorOf(const std::function<void()>& action)
        {
            try
            {
                action();
            }
            catch (const std::runtime_error& failure)
            {
                return failure.what();
            }
            return "";
        }
    };
}

TEST_F(LuaCalls, CallLuaFunctionCollectsEveryResultAndRestoresTheStack)
{
    lua->script("function swap(a, b) return b, a, 'third' end");
    const int height = Core::LuaGetTop();
    // The vector starts with one stale entry, so a size of 3 shows that old contents are replaced;
    // appending would give 4.
    std::vector<sol::object> results{sol::make_object(lua->lua_state(), "stale")};
    ASSERT_TRUE(Core::CallLuaFunction(lua->get<sol::protected_function>("swap"),
                                      {sol::make_object(lua->lua_state(), 1), sol::make_object(lua->lua_state(), "x")},
                                      results));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].as<std::string>(), "x");
    EXPECT_EQ(results[1].as<int>(), 1);
    EXPECT_EQ(Core::LuaGetTop(), height);
}

TEST_F(LuaCalls, AFailedCallRaisesRuntimeErrorAndRestoresTheStack)
{
    lua->script("function fail() error('broken', 0) end function failTable() error({}) end");
    // With one value already on the stack the expected height is 1, so a call that simply emptied
    // the stack on failure would be noticed.
    lua_pushinteger(lua->lua_state(), 7);
    const int height = Core::LuaGetTop();
    std::vector<sol::object> results;
    const std::string traced = RuntimeErrorOf(
        [&] { Core::CallLuaFunction(lua->get<sol::protected_function>("fail"), {}, results); });
    // Level 0 in error('broken', 0) keeps Lua from putting a position before the message, so the
    // text starts with "broken" itself. The rfind with position 0 tests only the beginning, as the
    // traceback lines below it may vary.
    EXPECT_EQ(traced.rfind("broken\nstack traceback:", 0), 0u) << traced;
    EXPECT_EQ(Core::LuaGetTop(), height);

    // An empty reference as the handler leaves the function without a message handler, so the
    // error value stays a table and the fallback text is used.
    sol::protected_function bare(lua->get("failTable"), sol::reference());
    EXPECT_EQ(RuntimeErrorOf([&] { Core::CallLuaFunction(bare, {}, results); }), "Unknown Lua error.");
    EXPECT_EQ(Core::LuaGetTop(), height);
    lua_settop(lua->lua_state(), 0);
}

TEST_F(LuaCalls, GlobalsByName)
{
    lua->script("function twice(n) return n * 2 end notAFunction = 3");
    EXPECT_EQ(Core::CallLuaGlobal(u"twice", {sol::make_object(lua->lua_state(), 21)}).as<int>(), 42);
    std::vector<sol::object> results;
    // The global exists but holds the number 3, which is reported as false instead of an error.
    // The overload that returns a value answers a missing name with an invalid object.
    EXPECT_FALSE(Core::CallLuaGlobal(u"notAFunction", {}, results));
    EXPECT_FALSE(Core::CallLuaGlobal(u"missing", {}).valid());
    Core::SetLuaGlobal(u"copied", Core::GetLuaGlobal(u"notAFunction"));
    EXPECT_EQ(lua->get<int>("copied"), 3);
    EXPECT_EQ(Core::LuaGetTop(), 0);
}

TEST_F(LuaCalls, RestoringTheStack)
{
    EXPECT_EQ(Core::RestoreLuaStack(0), 0);
    Core::LuaPushInteger(1);
    Core::LuaPushInteger(2);
    // Two integers are on the stack, so setting the size to 1 drops the upper one and returns the
    // new height.
    EXPECT_EQ(Core::SetLuaStackSize(1), 1);
    EXPECT_EQ(Core::LuaGetTop(), 1);
    // Restoring can only shrink the stack: asking for 5 slots at height 1 throws and does not fill
    // up with nil.
    EXPECT_EQ(RuntimeErrorOf([] { Core::RestoreLuaStack(5); }), "Stack size error.");
    Core::LuaPop(1);
    Core::LuaPop(0);
    EXPECT_EQ(Core::LuaGetTop(), 0);
}

TEST_F(LuaCalls, LuaPCallReportsAndEndsTheProcessOrPassesAnEngineException)
{
    // The doubled backslash leaves the line break to Lua's own escape, so the message has two
    // lines, which the report joins with a bar.
    lua->script("function fail() error('first\\nsecond', 0) end");
    Core::LuaGetGlobal("fail");
    EXPECT_THROW(Core::LuaPCall(0, 0, 0), ProcessEnded);
    EXPECT_EQ(printed->seen.back(), "Error: first|second");
    // The throw left LuaPCall early, so the stack is emptied here before the second half starts.
    lua_settop(lua->lua_state(), 0);

    // A C++ exception raised inside the called function is told apart from a Lua error: it comes
    // back as a runtime_error with a fixed text, and the process does not end.
    lua->set_function("explode", [] { throw std::runtime_error("engine"); });
    Core::LuaGetGlobal("explode");
    EXPECT_EQ(RuntimeErrorOf([] { Core::LuaPCall(0, 0, 0); }), "Lua exception occurred.");
    lua_settop(lua->lua_state(), 0);
}

TEST_F(LuaCalls, TypeNamesCountNumbersAsText)
{
    lua->script("value = { 5, '5', {}, true, print }");
    Core::LuaGetGlobal("value");
    // Both the number 5 and the text '5' give "string". The table has five elements, so index 6
    // reads as "nil".
    const char* expected[] = {"string", "string", "table", "boolean", "function", "nil"};
    for (int i = 1; i <= 6; ++i)
    {
        // Index -1 is the table again on each pass only because the element pushed here is popped
        // at the end of the pass.
        lua_rawgeti(lua->lua_state(), -1, i);
        EXPECT_EQ(Core::LuaTypeName(-1), expected[i - 1]) << i;
        Core::LuaPop(1);
    }
    Core::LuaPop(1);
}

TEST_F(LuaCalls, ValueTexts)
{
    lua->script("one = { a = 'x\\ny' } two = { n = 2, t = {} } num = '0.5' big = 1000000");
    // A line break inside a string becomes a space, and strings are quoted within a table but not
    // at the top level. The number 1000000 comes out in the short form 1e+06.
    const std::pair<const char*, std::string> cases[] = {
        {"one", "{a=\"x y\"}"},
        {"num", "0.5"},
        {"big", "1e+06"},
    };
    for (const auto& [name, text] : cases)
    {
        Core::LuaGetGlobal(name);
        EXPECT_EQ(Core::LuaValueToString(-1, 1, true), text) << name;
        Core::LuaPop(1);
    }
    Core::LuaGetGlobal("two");
    // The second argument limits the depth: at 1 the fields of the outer table are written but the
    // nested one shrinks to {}, and at 0 even the outer table does.
    const std::string two = Core::LuaValueToString(-1, 1, false);
    // Lua gives no fixed order for walking named fields, so both orders are accepted.
    EXPECT_TRUE(two == "{n=2,t={}}" || two == "{t={},n=2}") << two;
    EXPECT_EQ(Core::LuaValueToString(-1, 0, false), "{}");
    Core::LuaPop(1);
    lua_pushboolean(lua->lua_state(), 0);
    EXPECT_EQ(Core::LuaValueToString(-1, 1, true), "false");
    // A height of 1 shows that making the text leaves the value itself in place; removing it is up
    // to the caller.
    EXPECT_EQ(Core::LuaGetTop(), 1);
    Core::LuaPop(1);
}

TEST_F(LuaCalls, CheckingCodeCompilesWithoutRunning)
{
    EXPECT_TRUE(Core::CheckLuaCode("ran = true"));
    // The chunk would set this global if it ran, so its absence proves that it was only compiled.
    EXPECT_FALSE(lua->get("ran").valid());
    printed->seen.clear();
    EXPECT_FALSE(Core::CheckLuaCode("x = = 1"));
    ASSERT_EQ(printed->seen.size(), 1u);
    EXPECT_EQ(printed->seen[0].rfind("Lua:[string \"\"]:1:", 0), 0u) << printed->seen[0];
    EXPECT_EQ(Core::LuaGetTop(), 0);
    EXPECT_FALSE(Core::CheckLuaFile((folder / "none.lua").string()));
    EXPECT_TRUE(Core::CheckLuaFile(Write("ok.lua", "return 1")));
}

TEST_F(LuaCalls, RunningCodeInMemory)
{
    EXPECT_TRUE(Core::RunLuaCode(String("fromMemory = 5")));
    EXPECT_EQ(lua->get<int>("fromMemory"), 5);
    EXPECT_THROW(Core::RunLuaCode(String("error('nope', 0)")), ProcessEnded);
    EXPECT_EQ(printed->seen.back().rfind("Error: sol: runtime error: nope", 0), 0u) << printed->seen.back();
}

TEST_F(LuaCalls, ReferencesAreCopiedIntoTheMainState)
{
    lua->script("co = coroutine.create(function() coroutine.yield({ 9 }) end)");
    // The comma expression first pushes the coroutine and then yields -1, the index at which
    // lua_tothread finds it.
    lua_State* thread = lua_tothread(lua->lua_state(), (lua_getglobal(lua->lua_state(), "co"), -1));
    int results = 0;
    // Resuming runs the coroutine up to its yield, which leaves the table { 9 } on the thread's
    // own stack, where the next line takes a reference to it.
    lua_resume(thread, lua->lua_state(), 0, &results);
    const sol::reference inThread(thread, -1);
    const sol::reference copy = Core::CopyLuaReference(inThread);
    // Both stacks are cleared before the copy is read, so it cannot depend on a stack slot of
    // either the thread or the main state.
    lua_settop(thread, 0);
    lua_settop(lua->lua_state(), 0);
    EXPECT_EQ(copy.lua_state(), lua->lua_state());
    EXPECT_EQ(sol::table(copy).get<int>(1), 9);
}

TEST_F(LuaCalls, ObjectsArePushedAsTheirUsertype)
{
    auto object = std::make_shared<Object>();
    Core::LuaPushObject(object);
    Core::LuaSetGlobal("pushed");
    Core::LuaPushObject(nullptr);
    EXPECT_TRUE(Core::LuaIsNil(-1));
    Core::LuaPop(1);
    EXPECT_TRUE(lua->script("return getmetatable(pushed).__name == 'Object' and #pushed == 0").get<bool>());
}

TEST_F(LuaCalls, EntitiesArePushedAsTheirUsertypeAndHeldByLua)
{
    std::shared_ptr<Entity> entity = CreatePivot(nullptr);
    entity->SetField("speed", sol::make_object(lua->lua_state(), 4.5));
    // A weak pointer lets the test see when the entity dies without keeping it alive.
    const std::weak_ptr<Entity> watched = entity;
    const int height = Core::LuaGetTop();

    // The way an entity asks for the type of one of its script fields.
    Core::LuaPushEntity(entity);
    // The field value lands above the entity, so popping one slot brings the entity back to -1 for
    // the next lookup.
    Core::LuaGetField("speed", -1);
    EXPECT_EQ(Core::LuaTypeName(-1), "string") << "numbers count as text";
    Core::LuaPop(1);
    Core::LuaGetField("missing", -1);
    EXPECT_EQ(Core::LuaTypeName(-1), "nil");
    Core::LuaPop(1);
    Core::LuaSetGlobal("pushed");
    EXPECT_EQ(Core::LuaGetTop(), height);
    EXPECT_TRUE(lua->script("return pushed:GetPosition().x == 0 and pushed.speed == 4.5").get<bool>())
        << "the entity's own members answer";

    // With the engine's own pointer gone, the global `pushed` is the remaining holder. The entity
    // has to survive a collection now and die in the one after the global is set to nil.
    entity.reset();
    Core::LuaCollectGarbage();
    EXPECT_FALSE(watched.expired()) << "Lua holds a strong reference";
    lua->script("pushed = nil");
    Core::LuaCollectGarbage();
    EXPECT_TRUE(watched.expired());

    Core::LuaPushEntity(nullptr);
    EXPECT_TRUE(Core::LuaIsNil(-1)) << "an empty pointer is nil";
    Core::LuaPop(1);
    EXPECT_EQ(Core::LuaGetTop(), height);
}

TEST_F(LuaCalls, MathValuesArePushedAsCopiesAndReadBack)
{
    Core::LuaPushVec3(Vec3(1, 2, 3));
    // Reading takes the value at the top of the stack; a number found there gives the zero vector
    // and no error.
    const Vec3 back = Core::LuaToVec3();
    EXPECT_EQ(back.x, 1);
    EXPECT_EQ(back.z, 3);
    Core::LuaPop(1);
    Core::LuaPushNumber(5);
    EXPECT_EQ(Core::LuaToVec3().x, 0) << "anything else reads as the zero vector";
    Core::LuaPop(1);
}
