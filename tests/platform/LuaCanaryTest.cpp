/*
 * Runs one chunk in a fresh Lua state and checks its results and the language version.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

TEST(LuaCanary, RunsAChunkAndReturnsItsResult)
{
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    ASSERT_EQ(luaL_dostring(L, "local t = {} for i = 1, 10 do t[i] = i * i end return t[10] + #t, _VERSION"), LUA_OK)
        << lua_tostring(L, -1);
    // t[10] is 100 and #t is 10; the last result is on top, so the sum sits at -2.
    EXPECT_EQ(lua_tointeger(L, -2), 110);
    EXPECT_STREQ(lua_tostring(L, -1), "Lua 5.4");
    lua_close(L);
}
