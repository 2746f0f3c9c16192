#pragma once

// Runs a script in a fresh engine Lua state with `parent` set to a widget, and answers the script's error text
// (empty when it ran through). The state is replaced by a new one before returning, so no script object outlives
// the test's interface.

#include "core/Object.h"
#include "gui/Widget.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

#include <memory>
#include <string>

namespace Vornek::Tests
{
    inline std::string RunWidgetScript(const std::shared_ptr<Widget>& parent, const std::string& script)
    {
        sol::state* lua = Core::CreateLuaState();
        if (!lua)
            return "no Lua state";
        (*lua)["parent"] = parent;
        std::string error;
        {
            const auto result = lua->script(script);
            error = result.valid() ? std::string() : result.get<std::string>();
        }
        Core::CreateLuaState();
        return error;
    }
}
