#pragma once

// Running Lua in tests: the error a chunk raises, the value of an expression, and a fixture mix-in with a state of
// its own.

#include "scripting/sol/sol.h"

#include <exception>
#include <optional>
#include <string>

namespace Vornek::Testing
{
    // Runs `code` (named `chunkName`, or after its own text when empty); returns the error text, or "" when it ran
    // through.
    inline std::string LuaErrorOf(sol::state& lua, const std::string& code, const std::string& chunkName = "")
    {
        try
        {
            lua.script(code, chunkName);
        }
        catch (const std::exception& failure)
        {
            return failure.what();
        }
        return "";
    }

    // The first line of the error `code` raises (as the chunk "test"), without the "sol: runtime error: " in front and
    // without the C++ signature the compiler spells: "(bad argument into 'double (double)')" reads "(bad argument)",
    // so the engine's own text compares alike whichever compiler built it.
    inline std::string LuaErrorLine(sol::state& lua, const std::string& code)
    {
        std::string text = LuaErrorOf(lua, code, "test");
        const std::string prefix = "sol: runtime error: ";
        if (text.rfind(prefix, 0) == 0)
            text = text.substr(prefix.size());
        text = text.substr(0, text.find('\n'));
        const size_t signature = text.find("(bad argument into '");
        if (signature != std::string::npos)
            text = text.substr(0, signature) + "(bad argument)";
        return text;
    }

    // For a fixture: `OpenLua` makes a state with the standard libraries; the fixture adds the bindings it tests.
    class LuaHarness
    {
    protected:
        void OpenLua()
        {
            lua.emplace();
            lua->open_libraries();
        }

        // The value of a Lua expression.
        template <typename T>
        T Eval(const std::string& expression)
        {
            return lua->script("return " + expression).template get<T>();
        }

        // The value a chunk returns.
        template <typename T>
        T Result(const std::string& chunk)
        {
            return lua->script(chunk).template get<T>();
        }

        // The text of the error a chunk raises, or "" when it runs.
        std::string ErrorOf(const std::string& code) { return LuaErrorOf(*lua, code); }

        std::optional<sol::state> lua;
    };
}
