#pragma once

#include "core/String.h"
#include "core/WString.h"

#include <string>

namespace sol
{
    class state;
}

namespace Vornek
{
    // Special folders for GetPath.
    enum : int
    {
        PATH_DESKTOP = 0,
        PATH_DOCUMENTS = 1,
        PATH_PROGRAMDATA = 2, // the user's application-data folder, made when missing
    };

    // Every path these functions return uses "/" as separator; "\" is read as "/" on input. An absolute path begins
    // with "/". A path that begins with "http://", "https://" or "ftp://" is a URL and passes through unchanged.

    // The running program's file, as RealPath gives it, and its folder.
    WString AppPath();
    WString AppDir();
    // The current web folder when one is set, else the process's current folder; empty (with a warning) when it
    // cannot be read.
    WString CurrentDir();
    // A URL becomes the current web folder; any other path clears it and changes the process's current folder.
    bool ChangeDir(const WString& path);
    // The absolute form: relative paths resolve against CurrentDir(), "." and ".." are resolved as text (nothing
    // has to exist), a trailing "/" goes. Empty when ".." climbs above the root.
    WString RealPath(const WString& path);
    // The path relative to `base` (CurrentDir() when empty), when it lies inside that folder (compared without
    // regard to ASCII letter case); otherwise its absolute form. Never produces "..".
    WString RelativePath(const WString& path, const WString& base);
    bool IsUrl(const WString& path);
    // "\" becomes "/" and one trailing "/" is removed (but "/" stays "/").
    WString NormalizePath(const WString& path);
    // The folder part: the text before the last "/" ("/" for an entry of the root); empty when there is none.
    WString ExtractDir(const WString& path);
    // The text after the last "."; empty when there is none or when it holds a separator.
    WString ExtractExt(const WString& path);
    // The text after the last "/" or "\".
    WString StripDir(const WString& path);
    // The path without the extension of its last part.
    WString StripExt(const WString& path);
    WString StripAll(const WString& path);
    // A special folder (PATH_DESKTOP, PATH_DOCUMENTS, PATH_PROGRAMDATA); empty for any other value.
    WString GetPath(int which);

    // Narrow twins on UTF-8 text, with the same rules except that the narrow ExtractExt makes no separator test.
    String ExtractDir(const std::string& path);
    String ExtractExt(const std::string& path);
    String StripDir(const std::string& path);
    std::string StripExt(const std::string& path);
    String StripAll(const std::string& path);
    std::string NormalizePath(const String& path);
}

namespace Vornek::Core
{
    // Whether `path` is `folder` or lies inside it, cutting only at whole folders ("/Games2/x" is not inside
    // "/Games"; everything is inside "/"). Letter case counts; both are taken as written.
    bool IsInsideFolder(const WString& path, const WString& folder);
    // RealPath with every symbolic link resolved as the system would open the path; of a path that does not exist,
    // the longest existing beginning. A URL passes through unchanged.
    WString ResolvedPath(const WString& path);
    // `folder` + "/" + `name`, without doubling the "/" after a folder that already ends with one (the root).
    WString JoinPath(const WString& folder, const WString& name);
    // The UTF-8 form of a path for the platform layer, with "/" separators.
    std::string NativePath(const WString& path);
    // Text read from the disk (a file name) as a path; bytes that are not UTF-8 become U+FFFD.
    WString PathFromNative(const std::string& native);
    // A path as log lines show it: the current folder and its "/" removed wherever they occur (so a path outside
    // the current folder shows whole).
    WString ShownPath(const WString& path);
    // The same with the program's folder (AppDir) instead of the current one.
    WString ProgramShownPath(const WString& path);
}

namespace Vornek::Core
{
    // Publishes "AppPath", "AppDir", "CurrentDir", "RealPath", "RelativePath" (path [, base]), "ExtractDir",
    // "ExtractExt", "StripDir", "StripExt", "StripAll", "GetPath" and the "PATH_" constants.
    void BindPathFunctions(sol::state* lua);
}
