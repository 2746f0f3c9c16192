/* A native Lua module built against Lua's headers only, never linked to a Lua library: loading it works only when
   the program exports the Lua C API. */
#include <lauxlib.h>
#include <lua.h>

static int add(lua_State* L)
{
    lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
    return 1;
}

/* Reads a global of the state that loaded the module. */
static int global(lua_State* L)
{
    lua_getglobal(L, luaL_checkstring(L, 1));
    return 1;
}

int luaopen_testmodule(lua_State* L)
{
    static const luaL_Reg functions[] = {{"add", add}, {"global", global}, {NULL, NULL}};
    luaL_newlib(L, functions);
    return 1;
}
