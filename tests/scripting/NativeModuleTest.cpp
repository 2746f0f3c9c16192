/*
 * Loads a compiled module through Lua's require and has it read a global set from C++, which only
 * succeeds if module and program work on the same state.
 */
#include "scripting/sol/sol.h"

#include "tests/support/LuaHarness.h"

#include <gtest/gtest.h>

TEST(NativeModule, LoadsAgainstTheProgramsOwnLua)
{
    sol::state lua;
    lua.open_libraries();
    lua.script(std::string("package.cpath = '") + VORNEK_TEST_LUA_MODULES + "/?.so;' .. package.cpath");
    lua.set("marker", "from the engine state");
    EXPECT_EQ(Vornek::Testing::LuaErrorOf(lua, "local m = require 'testmodule' assert(m.add(2, 3) == 5)"
                                    " assert(m.global('marker') == 'from the engine state')", "test"),
              "");
}
