/*
 * Gets a raw address from a Lua value through a balanced push and pop on its stack.
 */
#include "io/LuaMemory.h"

namespace Vornek
{
    void* MemoryFromLua(const sol::object& value)
    {
        lua_State* L = value.lua_state();
        if (!L)
            return nullptr;
        value.push(L);
        void* memory = lua_touserdata(L, -1);
        lua_pop(L, 1);
        return memory;
    }
}
