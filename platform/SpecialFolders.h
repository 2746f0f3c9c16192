#pragma once

#include <string>

namespace Vornek::Platform
{
    enum class SpecialFolder
    {
        Desktop,
        Documents,
        // The user's own application-data folder (XDG_DATA_HOME, by default ~/.local/share); made when missing.
        UserData,
        // The user's home folder, where other programs keep their own dot folders (Steam's among them).
        Home,
        // The user's cache folder (XDG_CACHE_HOME, by default ~/.cache), for files that can be made again; made
        // when missing.
        UserCache,
    };

    // The folder by the XDG base-directory and user-directory rules, without a trailing "/"; empty when it cannot
    // be found (or, for the data folder, made).
    std::string GetSpecialFolder(SpecialFolder which);

    // Test seam: puts every special folder inside `root` ("Desktop", "Documents", "Data", "Home" and "Cache"
    // below it), so that
    // nothing a test does reaches the real home folder. An empty root restores the real folders.
    void SetSpecialFolderRoot(const std::string& root);
}
