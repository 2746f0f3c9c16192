#pragma once

namespace sol
{
    class state_view;
}

namespace Vornek::Core
{
    // Publish the Lua globals of the core's system functions. Paths are UTF-8 strings; trailing arguments that the
    // engine's own callers usually pass may be left out.

    // "AppPath", "AppDir", "CurrentDir", "RealPath", "RelativePath", "ExtractDir", "ExtractExt", "StripDir",
    // "StripExt", "StripAll", "GetPath" and the "PATH_" constants.
    void BindPathFunctions(sol::state_view lua);
    // "FileType", "FileSize", "FileTime", "LoadDir", "CreateDir", "ReadFile", "WriteFile", "OpenFile",
    // "LoadString", "DeleteDir", "CreateFile", "DeleteFile", "CopyFile", "RenameFile", "FileHidden", "HideFile",
    // "ShowFile", "CasedPath".
    void BindFileFunctions(sol::state_view lua);
    // "RequestFile", "RequestDir", "OpenDir", "RunFile", "Command", "Notify", "Confirm", "Proceed",
    // "DownloadFile".
    void BindDesktopFunctions(sol::state_view lua);
}
