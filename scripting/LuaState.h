#pragma once

#include "core/WString.h"
#include "scripting/sol/types.h"

#include <string_view>

namespace sol
{
    class state;
}

namespace Vornek::Core
{
    // The process's one Lua state, on the main thread. CreateLuaState makes a new one (closing the one before,
    // which must hold no references of engine objects any more): standard libraries, the package paths of the
    // application folder, the exception handler and every binding (InitLuaBindings).
    sol::state* CreateLuaState();
    // The state, made on first use.
    sol::state* GetLuaState();
    sol::state* GetScriptState();
    // The state's main lua_State, or null while there is no state (never makes one).
    lua_State* GetMainLuaState();

    // Runs a script file once per state: a path already started (by RunScript or Import, under any spelling of
    // the same file, links included) returns true at once; two files whose names differ in letter case only are
    // two scripts. A file that cannot be run raises RuntimeError("Failed to import file
    // \"<absolute path>\".").
    bool Import(const WString& path);

    // The file of a script run in this state whose path starts with `prefix` (Lua shortens long chunk names in
    // its messages); empty when there is none.
    std::string ScriptFileStartingWith(const std::string& prefix);

    // Append ";" and the entry to package.path / package.cpath; return 0.
    int SetLuaPath(lua_State* L, const char* entry);
    int SetLuaCPath(lua_State* L, const char* entry);

    // The state's exception handler: reports the description through RuntimeError, whose exception then leaves
    // the Lua call for the engine code that entered Lua.
    int LuaExceptionHandler(lua_State* L, sol::optional<const std::exception&> exception,
                            std::string_view description);

    // Publishes "import" (path) -> boolean and "RunScript" (path), paths as UTF-8 text.
    void BindScriptRunner(sol::state* lua);

    // How the process ends after a fatal script error (exit code 1); tests replace it. Returns the one before.
    using ScriptExit = void (*)(int code);
    ScriptExit SetScriptExit(ScriptExit exit);
    [[noreturn]] void EndProcessAfterScriptError();
    // Ends the process the way a script run ends, with the given code: the engine is shut down first, so that its
    // render and culling threads stop while every library they call still works. Exit handlers run in the reverse
    // order of their registration, and the Vulkan driver, its compiler and the validation layer register theirs
    // when they are loaded, after the engine's own.
    [[noreturn]] void EndScriptProcess(int code);
}

namespace Vornek
{
    // Runs a ".lua" or ".luac" file (any letter case) in the Lua state and returns true when it ran to its end.
    // Another extension returns false silently; a missing or unreadable file prints "Error: Failed to read file
    // \"<path>\"." and returns false. A script error is reported (Core::HandleLuaError) and ends the process with
    // exit code 1. Source files load as text only; ".luac" files load as precompiled chunks only.
    bool RunScript(const WString& path);
}
