/*
 * Pushes an entity onto the main Lua stack, creating the state beforehand if none exists.
 */
#include "scripting/LuaCalls.h"

#include "scene/Entity.h"
#include "scripting/LuaState.h"
#include "scripting/sol/stack.h"

namespace Vornek::Core
{
    void LuaPushEntity(std::shared_ptr<Entity> entity)
    {
        GetLuaState();
        sol::stack::push(GetMainLuaState(), std::move(entity));
    }
}
