#pragma once

#include "core/Object.h"
#include "scene/PickInfo.h"
#include "scripting/sol/sol.h"

#include <memory>

namespace Vornek
{
    // A Lua function serving as a pick filter: the native filter receives this object as its extra object and
    // calls the function in protected mode with the entity under test (and the script's extra value).
    class PickInfo::SolPickWrapper : public Object
    {
    public:
        // The function's first result when it is a boolean; otherwise (no result, another type, an error, which is
        // reported as an "Error: " line) the answer is `otherwise`.
        bool Ask(const std::shared_ptr<Entity>& entity, bool otherwise) const;

        // The native filter of screen picks: anything but a boolean answer rejects the entity. An extra object of
        // another kind accepts it.
        static bool Filter(const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>& extra);

        sol::protected_function function;
        sol::object extra;
        bool hasextra = false;
    };
}
