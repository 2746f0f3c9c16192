#pragma once

#include <string>
#include <vector>

namespace Vornek::Platform
{
    // Steam's registry file in the user's home folder, where the Linux Steam client keeps what the Windows one
    // keeps in the system registry.
    std::string SteamRegistryFile();
    // The folders Steam installs itself into, most usual first (its links in ~/.steam, the data folder, the
    // Flatpak sandbox); they need not exist.
    std::vector<std::string> SteamFolderCandidates();
}
