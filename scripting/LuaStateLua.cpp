/*
 * Exposes script running to Lua: import hands back Import's result, while RunScript returns
 * nothing.
 */
#include "scripting/LuaState.h"

#include "scripting/sol/sol.h"

namespace Vornek::Core
{
    void BindScriptRunner(sol::state* lua)
    {
        lua->set_function("import", [](const WString& path) { return Import(path); });
        lua->set_function("RunScript", [](const WString& path) { RunScript(path); });
    }
}
