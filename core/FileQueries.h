#pragma once

#include "core/String.h"
#include "core/WString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Stream;

    namespace Core
    {
        // ReadFile flags (the bits of the asset load flags that the file opener reads).
        enum ReadFileFlags : int
        {
            READFILE_DOWNLOAD_AGAIN = 1, // a URL is downloaded again over its cached copy
            READFILE_SKIP_PACKAGES = 0x20000,
        };
    }

    // The layered file system. Each question asks, in order: the first list of IOSystem layers, the web cache for a
    // URL (downloading it on demand), the disk, the loaded packages (when `packages` is true), then the second list
    // of layers. Missing files give 0, an empty list or an empty stream, without a message.

    // 0 nothing, 1 file, 2 folder. Asking about a URL downloads it once into the web cache.
    int FileType(const WString& path, bool packages = true);
    // Size in bytes; 0 when unknown.
    uint64_t FileSize(const WString& path, bool packages = true);
    // Modification time in seconds since 1970-01-01 UTC (a packaged file gives its package file's); 0 when none.
    uint64_t FileTime(const WString& path, bool packages = true);
    // The names in a folder from every source, sorted by lower-case name, then exactly; "." and ".." excluded.
    std::vector<WString> LoadDir(const WString& path, bool packages = true);
    // Makes a folder (and, when recursive, its missing parents); true when it exists afterwards.
    bool CreateDir(const WString& path, bool recursive = false);

    // Opens a file for reading from the first source that has it; empty when none. A URL's stream carries the URL
    // as its path, never the cache file.
    std::shared_ptr<Stream> ReadFile(const WString& path, int flags = 0);
    // Creates or truncates a file on disk and opens it for writing.
    std::shared_ptr<Stream> WriteFile(const WString& path);
    // Opens a file on disk for reading and writing, creating it empty when missing.
    std::shared_ptr<Stream> OpenFile(const WString& path);
    // The whole file, byte for byte; empty when it cannot be opened.
    String LoadString(const WString& path);
    // The file as text: UTF-16 after the byte-order mark FF FE, otherwise UTF-8 (malformed UTF-8 raises
    // "bad conversion"), up to the first zero unit or byte.
    WString LoadWString(const WString& path);
}

namespace Vornek::Core
{
    // Publishes the file globals of this header and of the file operations: "FileType", "FileSize", "FileTime"
    // and "LoadDir" (path [, packages]; LoadDir gives an array of names), "CreateDir" (path [, recursive]),
    // "ReadFile" (path [, flags]), "WriteFile", "OpenFile", "LoadString", "DeleteDir" (path [, recursive]),
    // "CreateFile", "DeleteFile", "CopyFile", "RenameFile", "FileHidden", "HideFile", "ShowFile" and "CasedPath".
    void BindFileFunctions(sol::state* lua);
}
