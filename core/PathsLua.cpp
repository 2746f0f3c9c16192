/*
 * Gives Lua scripts the path functions by wrapping each in a lambda, which adds no path logic of
 * its own.
 */
#include "core/Paths.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek::Core
{
    void BindPathFunctions(sol::state* lua)
    {
        lua->set_function("AppPath", [] { return AppPath(); });
        lua->set_function("AppDir", [] { return AppDir(); });
        lua->set_function("CurrentDir", [] { return CurrentDir(); });
        lua->set_function("RealPath", [](const WString& path) { return RealPath(path); });
        // A missing base becomes an empty one, which RelativePath reads as the current folder.
        lua->set_function("RelativePath", [](const WString& path, sol::optional<WString> base) {
            return RelativePath(path, base ? *base : WString());
        });
        // The WString parameter picks the wide overload here and in the four bindings below, so
        // scripts get the ExtractExt that makes the separator test.
        lua->set_function("ExtractDir", [](const WString& path) { return ExtractDir(path); });
        lua->set_function("ExtractExt", [](const WString& path) { return ExtractExt(path); });
        lua->set_function("StripDir", [](const WString& path) { return StripDir(path); });
        lua->set_function("StripExt", [](const WString& path) { return StripExt(path); });
        lua->set_function("StripAll", [](const WString& path) { return StripAll(path); });
        lua->set_function("GetPath", [](int which) { return GetPath(which); });
        (*lua)["PATH_DESKTOP"] = static_cast<int>(PATH_DESKTOP);
        (*lua)["PATH_DOCUMENTS"] = static_cast<int>(PATH_DOCUMENTS);
        (*lua)["PATH_PROGRAMDATA"] = static_cast<int>(PATH_PROGRAMDATA);
    }
}
