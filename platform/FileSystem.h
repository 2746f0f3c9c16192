#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace Vornek::Platform
{
    enum class EntryKind
    {
        File,
        Folder,
        Other, // devices, pipes, sockets
    };

    struct EntryInfo
    {
        EntryKind kind = EntryKind::Other;
        bool link = false; // the entry itself is a symbolic link (only when asked without following links)
        uint64_t size = 0;
        int64_t modified = 0; // seconds since 1970-01-01 UTC
        int mode = 0; // permission bits
        // Identity of the underlying file: equal for two names of one file (links, hard links, other spellings).
        uint64_t device = 0;
        uint64_t node = 0;

        bool SameFileAs(const EntryInfo& other) const { return device == other.device && node == other.node; }
    };

    // What is at a path (UTF-8), following symbolic links unless `followLinks` is false; empty when nothing is.
    std::optional<EntryInfo> QueryEntry(const std::string& path, bool followLinks = true);

    // What an open file is (its size and kind now, without a path to look up); empty when it cannot be asked.
    std::optional<EntryInfo> QueryOpenFile(std::FILE* file);

    // The names in a folder without "." and "..", in no particular order; empty when it cannot be read.
    std::optional<std::vector<std::string>> ListFolder(const std::string& path);

    bool MakeFolder(const std::string& path);
    // Removes an empty folder.
    bool RemoveFolder(const std::string& path);
    // Removes a file or a symbolic link (never a folder, never a link's target).
    bool RemoveFile(const std::string& path);
    // Renames or moves an entry; never replaces an existing destination.
    bool RenameEntry(const std::string& from, const std::string& to);
    bool SetMode(const std::string& path, int mode);
    // Sets the modification time and leaves the access time as it is.
    bool SetModifiedTime(const std::string& path, int64_t seconds);

    // The process's current folder; empty when it cannot be read.
    std::optional<std::string> CurrentFolder();
    bool ChangeFolder(const std::string& path);
    // The running program's file.
    std::string ExecutablePath();
    // An absolute path with every symbolic link, "." and ".." resolved as the system would open it. Of a path that
    // does not exist, the longest existing beginning is resolved and the rest is kept as written.
    std::string ResolveLinks(const std::string& path);
}
