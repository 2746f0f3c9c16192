/*
 * Builds the paths where Steam may be found from the home and data folders that GetSpecialFolder
 * gives, without checking that they exist. A folder that cannot be found leaves out the paths
 * below it.
 */
#include "platform/SteamFolder.h"

#include "platform/SpecialFolders.h"

namespace Vornek::Platform
{
    std::string SteamRegistryFile()
    {
        const std::string home = GetSpecialFolder(SpecialFolder::Home);
        return home.empty() ? std::string() : home + "/.steam/registry.vdf";
    }

    std::vector<std::string> SteamFolderCandidates()
    {
        std::vector<std::string> folders;
        const std::string home = GetSpecialFolder(SpecialFolder::Home);
        if (!home.empty())
        {
            folders.push_back(home + "/.steam/steam");
            folders.push_back(home + "/.steam/root");
        }
        // Asking for the data folder also creates it when missing. It follows XDG_DATA_HOME, so it
        // may lie outside the home folder and is added even when no home was found.
        if (const std::string data = GetSpecialFolder(SpecialFolder::UserData); !data.empty())
            folders.push_back(data + "/Steam");
        if (!home.empty())
            folders.push_back(home + "/.var/app/com.valvesoftware.Steam/.local/share/Steam");
        return folders;
    }
}
