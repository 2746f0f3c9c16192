#pragma once

// One game that mods can be installed into: it finds the game's folder through Steam's own files, unpacks a
// downloaded mod archive, copies it into the game folder when none of its files is there yet, lists its maps, and
// keeps an install record naming every file and folder it created, so that an uninstall removes exactly those.

#include "core/Object.h"
#include "core/WString.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace Vornek::Client
{
    class GameManager : public Object
    {
    public:
        ~GameManager() override = default;

        // Copies the folder tree `source` into the existing folder `destination`, appending every file copied and
        // folder created to "mod"."files" of the record; false at the first copy that fails.
        virtual bool CopyFiles(WString source, WString destination, nlohmann::json& record);
        // Steam's install folder: the registry value, else the first usual Steam folder there is; empty without.
        virtual WString GetSteamPath();
        // The game folder from Steam's library list and the game's manifest, or from the folder search; empty
        // when neither finds it.
        virtual WString GetGameDirectory();
        virtual bool IsModInstalled(int id);
        // Installs the downloaded archive of the mod; false, with nothing left in the game folder, when the
        // archive cannot be read or names a place outside its folder, when the mod's folder would lie outside the
        // game folder, when any of its files exists already (listed in `conflicts`), or when a copy fails.
        virtual bool InstallMod(int id);
        // Removes what the install record names and marks the record not installed.
        virtual bool UninstallMod(int id);

        WString folderName;
        uint64_t steamAppId = 0;
        std::vector<WString> searchFolders;
        std::vector<WString> requiredFiles;
        WString gameSubFolder;
        WString defaultModFolder;
        std::vector<WString> conflicts;

    private:
        WString SteamLibraryGameFolder(const WString& steam);
        WString SearchedGameFolder();
        bool UnpackArchive(int id, const WString& unpack);
        bool CopyIntoGame(const WString& unpack, const WString& game, const WString& modFolder,
            nlohmann::json& record);
        void FindConflicts(const WString& unpack, const WString& game, const WString& modFolder);
        nlohmann::json ListMaps(const WString& unpack);
    };

    // Appends every file of `source` whose place in `destination` is taken (by a file or a folder), searching
    // subfolders that exist in both; nothing when `destination` is not a folder.
    void FindExistingFiles(WString source, WString destination, std::vector<WString>& out);
    // Whether a folder holds no file, in itself or any subfolder; true for a missing folder.
    bool IsFolderEmpty(WString path);
    // The text of a JSON string or number; empty for any other value.
    WString JsonText(const nlohmann::json& value);
    // A relative path of at least one piece that stays inside its folder: no leading "/" or "\", no "." or ".."
    // piece, no empty piece, no NUL.
    bool IsSafeModPath(const WString& path);
}
