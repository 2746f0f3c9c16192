#include "scripting/LuaState.h"

#include "assets/GameEngine.h"
#include "core/Print.h"
#include "core/ScriptErrors.h"
#include "scripting/LuaBindings.h"
#include "scripting/LuaErrors.h"
#include "scripting/ScriptFiles.h"
#include "scripting/sol/sol.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

namespace Vornek::Core
{
    namespace
    {
        // Both null until the first state is made; set together.
        sol::state* luaState = nullptr;
        lua_State* mainLuaState = nullptr;

        // Scripts started in this state, by ImportKey.
        std::set<std::string> importRecord;
        // The files run in this state, as their chunks are named.
        std::vector<std::string> scriptsRun;

        void ExitProcess(int code)
        {
            EndScriptProcess(code);
        }

        // A script's os.exit([code]): true or nothing is success, false is failure, a number is the code. The process
        // ends as a run's end does, the engine first; the state is left to the process's end as the console leaves it.
        int ExitFromScript(lua_State* L)
        {
            const int code = lua_isboolean(L, 1) ? (lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE)
                                                 : int(luaL_optinteger(L, 1, EXIT_SUCCESS));
            EndScriptProcess(code);
        }
        ScriptExit scriptExit = &ExitProcess;

        // The file a script path names: the one the lookup finds (letter case as on disk, links followed), else
        // the absolute path itself. Two files whose names differ only in case are two scripts; one file reached
        // by several spellings or links is one.
        std::string ImportKey(const std::string& path)
        {
            const std::string absolute = ScriptFiles::AbsolutePath(path);
            const std::string file = ScriptFiles::ExistingFile(absolute);
            const std::string named = file.empty() ? absolute : file;
            std::error_code failed;
            const std::filesystem::path real = std::filesystem::canonical(named, failed);
            return failed ? named : real.generic_string();
        }

        int AppendToPackageField(lua_State* L, const char* field, const char* entry)
        {
            const int top = lua_gettop(L);
            lua_getglobal(L, "package");
            if (lua_istable(L, -1))
            {
                lua_getfield(L, -1, field);
                const char* old = lua_tostring(L, -1);
                lua_pushfstring(L, "%s;%s", old ? old : "", entry);
                lua_setfield(L, -3, field);
            }
            lua_settop(L, top);
            return 0;
        }
    }

    sol::state* CreateLuaState()
    {
        if (luaState)
        {
            sol::state* old = luaState;
            luaState = nullptr;
            mainLuaState = nullptr;
            delete old;
        }
        importRecord.clear();
        scriptsRun.clear();

        auto* made = new sol::state();
        luaState = made;
        mainLuaState = made->lua_state();
        made->set_exception_handler(&LuaExceptionHandler);
        made->open_libraries({sol::lib::base, sol::lib::table, sol::lib::string, sol::lib::math, sol::lib::debug,
                              sol::lib::coroutine, sol::lib::utf8, sol::lib::package, sol::lib::os, sol::lib::io});
        (*made)["os"]["exit"] = &ExitFromScript;
        const std::string folder = ScriptFiles::ApplicationFolder();
        SetLuaPath(mainLuaState, (folder + "/Source/?.lua").c_str());
        SetLuaCPath(mainLuaState, (folder + "/Modules/?.so").c_str());
        SetScriptErrorReporter(&HandleLuaError);
        InitLuaBindings(made);
        return made;
    }

    sol::state* GetLuaState()
    {
        return mainLuaState ? luaState : CreateLuaState();
    }

    sol::state* GetScriptState()
    {
        return luaState ? luaState : CreateLuaState();
    }

    lua_State* GetMainLuaState()
    {
        return mainLuaState;
    }

    int SetLuaPath(lua_State* L, const char* entry)
    {
        return AppendToPackageField(L, "path", entry);
    }

    int SetLuaCPath(lua_State* L, const char* entry)
    {
        return AppendToPackageField(L, "cpath", entry);
    }

    int LuaExceptionHandler(lua_State*, sol::optional<const std::exception&>, std::string_view description)
    {
        RuntimeError(WString::FromUtf8Lossy(std::string(description)));
    }

    ScriptExit SetScriptExit(ScriptExit exit)
    {
        ScriptExit old = scriptExit;
        scriptExit = exit ? exit : &ExitProcess;
        return old;
    }

    void EndScriptProcess(int code)
    {
        ShutdownGameEngine();
        std::exit(code);
    }

    void EndProcessAfterScriptError()
    {
        scriptExit(1);
        std::exit(1);
    }

    // Marks a script file as started in this state.
    void MarkImported(const std::string& file)
    {
        importRecord.insert(ImportKey(file));
        scriptsRun.push_back(file);
    }

    std::string ScriptFileStartingWith(const std::string& prefix)
    {
        for (const std::string& file : scriptsRun)
            if (file.rfind(prefix, 0) == 0)
                return file;
        return "";
    }

    bool Import(const WString& path)
    {
        const WString absolute(ScriptFiles::AbsolutePath(path.ToUtf8String()));
        if (importRecord.contains(ImportKey(absolute.ToUtf8String())))
            return true;
        if (RunScript(absolute))
            return true;
        RuntimeError(u"Failed to import file \"" + absolute + u"\".");
    }
}

namespace Vornek
{
    namespace
    {
        // The name a script's chunk carries: its path as it is, so Lua's messages name the file exactly.
        std::string ChunkName(const std::string& file)
        {
            return file;
        }
    }

    bool RunScript(const WString& path)
    {
        const std::string utf8 = path.ToUtf8String();
        const std::string extension = WString(Core::ScriptFiles::AbsolutePath(utf8)).Lower().ToUtf8String();
        const bool source = extension.size() > 4 && extension.ends_with(".lua");
        const bool precompiled = extension.size() > 5 && extension.ends_with(".luac");
        if (!source && !precompiled)
            return false;
        sol::state* lua = Core::GetLuaState();

        const std::string file = Core::ScriptFiles::ExistingFile(utf8);
        if (file.empty())
        {
            Print(u"Error: Failed to read file \"" + path + u"\".");
            return false;
        }
        Print(u"Running script \"" + WString::FromUtf8Lossy(Core::ScriptFiles::RelativeToCurrentFolder(file)) + u"\"");
        const std::optional<std::string> code = Core::ScriptFiles::ReadWholeFile(file);
        if (!code)
        {
            Print(u"Error: Failed to read file \"" + WString::FromUtf8Lossy(file) + u"\".");
            return false;
        }
        // Marked once it is known to be readable, before it runs: a script that imports itself does not run twice,
        // and a file that could not be read is not taken for imported.
        Core::MarkImported(file);
        try
        {
            lua->script(*code, ChunkName(file), precompiled ? sol::load_mode::binary : sol::load_mode::text);
        }
        catch (const std::exception& failure)
        {
            Core::HandleLuaError(String(failure.what()));
            Core::EndProcessAfterScriptError();
        }
        return true;
    }
}
