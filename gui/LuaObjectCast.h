#pragma once

#include "core/Object.h"
#include "scripting/sol/sol.h"

#include <memory>

namespace Vornek
{
    // An engine object a script passed where a class is expected; nil and objects of other classes give empty.
    template <typename T>
    std::shared_ptr<T> LuaObjectAs(const sol::object& object)
    {
        if (!object.is<std::shared_ptr<Object>>())
            return nullptr;
        return std::dynamic_pointer_cast<T>(object.as<std::shared_ptr<Object>>());
    }
}
