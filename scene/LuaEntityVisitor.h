#pragma once

#include "core/Object.h"
#include "scripting/sol/sol.h"

#include <memory>

namespace Vornek
{
    class Entity;

    // The extra object of a world walk made with a Lua function: the function and the caller's own extra object
    // travel with the walk, so a walk started inside another one has its own.
    class WorldVisitInfo : public Object
    {
    public:
        sol::protected_function function;
        std::shared_ptr<Object> extra;
    };

    // The entity callback of that walk: calls the function with the entity and the caller's extra object (nil when
    // none); a Lua error is printed as an "Error: " line and the walk goes on. An extra object of another kind
    // calls nothing.
    void LuaEntityVisitor(const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>& extra);
}
