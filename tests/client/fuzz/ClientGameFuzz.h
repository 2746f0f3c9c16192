#pragma once

// The mod targets' game: a game folder the manager finds in the user's home, beside a file outside it, and a check
// that what a mod's files do stays inside the game and the mod data folders.

#include "ClientFuzz.h"

#include "client/GameManager.h"
#include "client/ModPaths.h"
#include "core/Paths.h"

#include <fstream>
#include <set>

namespace Vornek::Fuzzing
{
    inline std::string GameFolder() { return UserFolders() + "/Home/Games/Game"; }

    inline void ConfigureGame(Client::GameManager& manager)
    {
        manager.folderName = u"Game";
        manager.searchFolders = {u"Games"};
        manager.requiredFiles = {u"game.txt"};
        manager.defaultModFolder = u"base";
        std::filesystem::create_directories(GameFolder() + "/base");
        std::ofstream(GameFolder() + "/game.txt") << "game";
        std::ofstream(GameFolder() + "/base/pak0.pak") << "PACK";
        std::ofstream(UserFolders() + "/Home/Games/outside.txt") << "outside";
        std::ofstream(UserFolders() + "/outside.txt") << "outside";
    }

    // Every file and folder of the user folders outside the game and the mod data.
    inline std::set<std::string> OutsideTheGame()
    {
        const std::string data = Core::NativePath(Client::ModDataFolder());
        std::set<std::string> tree;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(UserFolders()))
        {
            const std::string path = entry.path().string();
            if (path.rfind(GameFolder(), 0) != 0 && path.rfind(data, 0) != 0)
                tree.insert(path);
        }
        return tree;
    }
}
