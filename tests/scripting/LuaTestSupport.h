#pragma once

#include "scripting/sol/sol.h"

#include <string>

namespace LuaTest
{
    // Runs `code` as the chunk "test"; returns the error text, or "" when it ran through.
    inline std::string Failure(sol::state& lua, const std::string& code)
    {
        try
        {
            lua.script(code, "test");
        }
        catch (const sol::error& failure)
        {
            return failure.what();
        }
        return "";
    }
}
