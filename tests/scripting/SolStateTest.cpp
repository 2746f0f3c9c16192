/*
 * Checks the Lua state wrapper together with its tables, functions and references, using a new
 * state for each test. Source runs through script, which returns the results or throws sol::error;
 * a protected function instead returns a result that must be tested for validity. Several tests
 * compare the stack height, because a value left behind would pile up over repeated calls.
 */
#include "scripting/sol/sol.h"

#include "tests/support/LuaHarness.h"

#include <gtest/gtest.h>

TEST(SolState, ScriptReturnsValuesAndKeepsStackHeight)
{
    sol::state lua;
    lua.open_libraries();
    const int height = lua.stack_top();
    sol::protected_function_result result = lua.script("return 1, 'two', 3.5");
    // The results remain readable through result although the stack is back at its earlier height.
    // They are indexed from 0.
    EXPECT_EQ(lua.stack_top(), height);
    ASSERT_TRUE(result.valid());
    ASSERT_EQ(result.return_count(), 3);
    EXPECT_EQ(result.get<int>(0), 1);
    EXPECT_EQ(result.get<std::string>(1), "two");
    EXPECT_DOUBLE_EQ(result.get<double>(2), 3.5);
}

TEST(SolState, SyntaxAndRuntimeErrorsCarryTheirPrefixes)
{
    sol::state lua;
    lua.open_libraries();
    const std::string syntax = Vornek::Testing::LuaErrorOf(lua, "x = = 1", "test");
    EXPECT_EQ(syntax.rfind("sol: syntax error: [string \"test\"]:1:", 0), 0u) << syntax;

    const std::string runtime = Vornek::Testing::LuaErrorOf(lua, "\nlocal t = nil\nreturn t.x", "test");
    EXPECT_EQ(runtime.rfind("sol: runtime error: [string \"test\"]:3: attempt to index", 0), 0u) << runtime;
    EXPECT_NE(runtime.find("\nstack traceback:\n"), std::string::npos) << runtime;
    EXPECT_EQ(lua.stack_top(), 0);
}

TEST(SolState, TextModeRefusesPrecompiledChunks)
{
    sol::state lua;
    lua.open_libraries();
    // string.dump gives the function in precompiled form, held in an ordinary string.
    const std::string bytecode = lua.script("return string.dump(function() return 7 end)").get<std::string>();
    EXPECT_THROW(lua.script(bytecode, "dump"), sol::error) << "source text only, unless asked";
    // The extra parentheses call the loaded chunk, which returns 7.
    EXPECT_EQ(lua.load(bytecode, "dump", sol::load_mode::any)().get<int>(), 7);
}

TEST(SolState, GlobalsGetAndSet)
{
    sol::state lua;
    lua.open_libraries();
    lua.set("answer", 42);
    lua["name"] = "vornek";
    // math.type tells integers from floats and so shows that the C++ int did not arrive as a
    // float.
    lua.script("doubled = answer * 2; kind = math.type(answer)");
    EXPECT_EQ(lua.get<int>("doubled"), 84);
    EXPECT_EQ(lua.get<std::string>("kind"), "integer");
    EXPECT_EQ(lua["name"].get<std::string>(), "vornek");
    EXPECT_FALSE(lua.get<sol::object>("missing").valid());
    EXPECT_EQ(lua.get("missing").get_type(), sol::type::lua_nil);
}

TEST(SolState, NestedTableProxiesReadAndWrite)
{
    sol::state lua;
    lua.open_libraries();
    lua.script("config = { window = { width = 640 } }");
    EXPECT_EQ(lua["config"]["window"]["width"].get<int>(), 640);
    // height is a new key in an existing table; reading it from a script shows that the write
    // reached that table and not a copy.
    lua["config"]["window"]["height"] = 480;
    EXPECT_EQ(lua.script("return config.window.height").get<int>(), 480);
}

TEST(SolState, TableWalksPairsInNextOrder)
{
    sol::state lua;
    lua.open_libraries();
    sol::table t = lua.script("return { 10, 20, 30, x = 'a' }").get<sol::table>();
    // size counts the sequence 10, 20, 30 without the key x, while the walk below meets four
    // entries.
    EXPECT_EQ(t.size(), 3u);
    int count = 0;
    int sum = 0;
    for (const auto& [key, value] : t)
    {
        ++count;
        // Integer keys mark the sequence entries, which sum to 60; the other key is x.
        if (key.is<int>())
            sum += value.as<int>();
        else
            EXPECT_EQ(value.as<std::string>(), "a");
    }
    EXPECT_EQ(count, 4);
    EXPECT_EQ(sum, 60);
    EXPECT_FALSE(t.empty());
    EXPECT_TRUE(lua.create_table().empty());
}

TEST(SolState, ProtectedFunctionAddsTracebackAndReturnsSeveralResults)
{
    sol::state lua;
    lua.open_libraries();
    lua.script("function pair(a, b) return b, a end function fail() error('boom') end "
               "function fail_table() error({}) end");
    sol::protected_function pair = lua.get<sol::protected_function>("pair");
    sol::protected_function_result swapped = pair(1, "x");
    ASSERT_TRUE(swapped.valid());
    EXPECT_EQ(swapped.get<std::string>(0), "x");
    EXPECT_EQ(swapped.get<int>(1), 1);

    sol::protected_function fail = lua.get<sol::protected_function>("fail");
    // The failing call itself does not throw; the error stays in the result until a value is read
    // from it.
    sol::protected_function_result failed = fail();
    EXPECT_FALSE(failed.valid());
    EXPECT_NE(failed.error_message().find("boom\nstack traceback:"), std::string::npos) << failed.error_message();
    try
    {
        failed.get<int>();
        FAIL() << "reading a failed result must throw";
    }
    catch (const sol::error& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("[sol3] An error occurred and has been passed to an error handler: ", 0), 0u);
    }

    // The empty reference as second argument means no error handler, so the table given to error()
    // arrives unchanged and not as text with a traceback.
    sol::protected_function bare(lua.get("fail_table"), sol::reference());
    sol::protected_function_result raw = bare();
    EXPECT_FALSE(raw.valid());
    EXPECT_EQ(raw.values().at(0).get_type(), sol::type::table);
    EXPECT_EQ(lua.stack_top(), 0);
}

TEST(SolState, ReferencesTakenInACoroutineBelongToTheMainThread)
{
    sol::state lua;
    lua.open_libraries();
    lua.script("co = coroutine.create(function() coroutine.yield({ 5 }) end)");
    // The comma operator runs lua_getglobal first and then yields -1, the position of the
    // coroutine just pushed.
    lua_State* thread = lua_tothread(lua, (lua_getglobal(lua, "co"), -1));
    int results = 0;
    ASSERT_EQ(lua_resume(thread, lua, 0, &results), LUA_YIELD);
    // The yielded table is on top of the coroutine's own stack.
    sol::table yielded(thread, -1);
    // With both stacks cleared, the reference is what keeps the table alive once co is collected.
    // It must be tied to the main state, since the coroutine's lua_State goes away with it.
    lua_settop(thread, 0);
    lua_settop(lua, 0);
    EXPECT_EQ(yielded.lua_state(), lua.lua_state());
    lua.script("co = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(yielded.get<int>(1), 5);
}

TEST(SolState, PanicOutsideProtectedCallThrows)
{
    sol::state lua;
    lua_pushstring(lua, "unprotected");
    // No protected call is active, so the error ends in the state's panic function. That function
    // has to throw, because Lua aborts the process if it returns.
    EXPECT_THROW(lua_error(lua), sol::error);
}
