/*
 * Keeps one shared open flag per Lua state, in a userdata in the state's registry. The registry
 * holds that userdata until the state closes; its collector then clears the flag, which outside
 * holders of the token still see.
 */
#include "core/LuaStateLife.h"

#include <lua.hpp>

#include <new>

namespace Vornek::Core
{
    namespace
    {
        // Its address is the registry key; the value does not matter.
        const char registryKey = 0;

        using Holder = std::shared_ptr<LuaStateLife>;
    }

    int LuaStateLife::Close(lua_State* L)
    {
        auto* holder = static_cast<Holder*>(lua_touserdata(L, 1));
        (*holder)->open = false;
        // Lua frees only the raw memory, so the shared pointer built there needs its destructor
        // called.
        holder->~Holder();
        return 0;
    }

    std::shared_ptr<const LuaStateLife> LuaStateLife::Of(lua_State* L)
    {
        if (lua_rawgetp(L, LUA_REGISTRYINDEX, &registryKey) == LUA_TUSERDATA)
        {
            Holder life = *static_cast<Holder*>(lua_touserdata(L, -1));
            lua_pop(L, 1);
            return life;
        }
        lua_pop(L, 1);
        auto* holder = new (lua_newuserdatauv(L, sizeof(Holder), 0)) Holder(std::make_shared<LuaStateLife>());
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, &LuaStateLife::Close);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &registryKey);
        return *holder;
    }
}
