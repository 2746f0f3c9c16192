/*
 * Hands each entity of a world walk to the Lua function carried in the extra object, so the walk
 * needs no global callback state.
 */
#include "scene/LuaEntityVisitor.h"

#include "core/Print.h"
#include "scene/Entity.h"

namespace Vornek
{
    void LuaEntityVisitor(const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>& extra)
    {
        const auto info = std::dynamic_pointer_cast<WorldVisitInfo>(extra);
        if (!info || !info->function.valid())
            return;
        const sol::protected_function_result result = info->function(entity, info->extra);
        if (!result.valid())
            Print(WString::FromUtf8Lossy("Error: " + result.error_message()));
    }
}
