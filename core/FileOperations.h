#pragma once

#include "core/WString.h"

#include <cstdint>

namespace Vornek
{
    // Changing files and folders on the disk, and a few questions built on the layered file queries.

    // Removes a folder; when recursive, its contents first (a symbolic link inside is removed itself, never
    // followed). False at the first entry that cannot be removed.
    bool DeleteDir(const WString& path, bool recursive = false);
    // Creates an empty file, or empties an existing one.
    bool CreateFile(const WString& path);
    bool DeleteFile(const WString& path);
    // Copies a file from any source the file opener knows (packages and URLs too) to the disk. The copy is written
    // beside the destination and replaces it only when complete, with the source's permissions. Copying a file onto
    // itself (by any spelling, link or hard link) raises a runtime error; other failures print "Error: ..." and
    // return false.
    bool CopyFile(const WString& source, const WString& destination);
    // Copies the files of a folder (and, when recursive, its folders) into an existing folder. A folder reached
    // twice (a link cycle, or the destination inside the source) is copied once.
    bool CopyDir(const WString& source, const WString& destination, bool recursive = false);
    // Renames resolved paths; MoveFile uses the paths as given. Neither replaces an existing destination.
    bool RenameFile(const WString& from, const WString& to);
    bool MoveFile(const WString& from, const WString& to);
    // Hidden files as the desktop sees them: a name beginning with "." or listed in its folder's ".hidden" file.
    bool FileHidden(const WString& path);
    bool HideFile(const WString& path);
    bool ShowFile(const WString& path);
    // Permission bits, -1 when the query fails.
    int FilePermissions(const WString& path);
    bool SetFilePermissions(const WString& path, int mode);
    // Sets the modification time (seconds since 1970) and keeps the access time.
    bool SetFileTime(const WString& path, uint64_t time);
    // Removes every cached download; true when there is no cache.
    bool ClearWebCache();
    // The path with the letter case its entries have (on disk or in a package): an entry of exactly that name is
    // preferred, else the first that matches without regard to ASCII case. Empty when a part is missing.
    WString CasedPath(const WString& path);
}
