/*
 * Publishes the file functions to Lua as globals, each through a small lambda that forwards to the
 * C++ function of the same name. The lambdas exist mainly because Lua cannot see C++ default
 * arguments: optional parameters take their place, and the fallbacks are given here. Apart from
 * LoadDir, whose names are copied into a table, results go back through sol's own conversions.
 */
#include "core/FileQueries.h"

#include "core/FileOperations.h"
#include "core/Stream.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek::Core
{
    namespace
    {
        // A list of names as a Lua array of UTF-8 strings.
        sol::table NameTable(sol::this_state state, const std::vector<WString>& names)
        {
            sol::table result = sol::state_view(state).create_table(static_cast<int>(names.size()));
            // Lua arrays start at 1, so names[0] goes to index 1.
            for (std::size_t i = 0; i < names.size(); ++i)
                result[static_cast<int>(i + 1)] = names[i];
            return result;
        }

        // Tells a missing argument from an explicit false: only the missing one takes the
        // fallback.
        bool Or(const sol::optional<bool>& value, bool fallback)
        {
            return value ? *value : fallback;
        }
    }

    // `lua` must not be null. A global that already has one of these names is replaced. The
    // fallbacks for the query functions repeat the defaults in FileQueries.h, so a change there
    // has to be made here too.
    void BindFileFunctions(sol::state* lua)
    {
        lua->set_function("FileType", [](const WString& path, sol::optional<bool> packages) {
            return FileType(path, Or(packages, true));
        });
        lua->set_function("FileSize", [](const WString& path, sol::optional<bool> packages) {
            return FileSize(path, Or(packages, true));
        });
        lua->set_function("FileTime", [](const WString& path, sol::optional<bool> packages) {
            return FileTime(path, Or(packages, true));
        });
        // sol fills in the state argument itself; a script passes just the path and the optional
        // flag.
        lua->set_function("LoadDir", [](sol::this_state state, const WString& path, sol::optional<bool> packages) {
            return NameTable(state, LoadDir(path, Or(packages, true)));
        });
        lua->set_function("CreateDir", [](const WString& path, sol::optional<bool> recursive) {
            return CreateDir(path, Or(recursive, false));
        });
        // The flags are the raw ReadFileFlags bits: 1 downloads again, and 0x20001 also skips the
        // packages.
        lua->set_function("ReadFile", [](const WString& path, sol::optional<int> flags) {
            return ReadFile(path, flags ? *flags : 0);
        });
        lua->set_function("WriteFile", [](const WString& path) { return WriteFile(path); });
        lua->set_function("OpenFile", [](const WString& path) { return OpenFile(path); });
        lua->set_function("LoadString", [](const WString& path) { return LoadString(path); });

        // A script has to pass true to ask for a recursive delete; the path alone asks for a plain
        // one.
        lua->set_function("DeleteDir", [](const WString& path, sol::optional<bool> recursive) {
            return DeleteDir(path, Or(recursive, false));
        });
        lua->set_function("CreateFile", [](const WString& path) { return CreateFile(path); });
        lua->set_function("DeleteFile", [](const WString& path) { return DeleteFile(path); });
        lua->set_function("CopyFile", [](const WString& from, const WString& to) { return CopyFile(from, to); });
        lua->set_function("RenameFile", [](const WString& from, const WString& to) { return RenameFile(from, to); });
        lua->set_function("FileHidden", [](const WString& path) { return FileHidden(path); });
        lua->set_function("HideFile", [](const WString& path) { return HideFile(path); });
        lua->set_function("ShowFile", [](const WString& path) { return ShowFile(path); });
        lua->set_function("CasedPath", [](const WString& path) { return CasedPath(path); });
    }
}
