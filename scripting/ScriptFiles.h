#pragma once

#include <optional>
#include <string>

// The script runner's view of files, over the core's path and layered file functions (packages and web paths
// included), in UTF-8.
namespace Vornek::Core::ScriptFiles
{
    // The folder of the running program (UTF-8, "/" separators, no trailing "/").
    std::string ApplicationFolder();
    // The absolute, normalised form of `path`, whether or not it exists.
    std::string AbsolutePath(const std::string& path);
    // The existing file `path` names, absolute and in the letter case found; empty when there is none.
    std::string ExistingFile(const std::string& path);
    // `path` relative to the current folder when it lies below it, else unchanged.
    std::string RelativeToCurrentFolder(const std::string& path);
    // Every byte of the file, or nothing when it cannot be read.
    std::optional<std::string> ReadWholeFile(const std::string& path);
}
