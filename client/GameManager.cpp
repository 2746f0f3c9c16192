/*
 * Installs and removes mods known by a number. InstallMod unpacks the mod's archive into a folder
 * of its own, stops if the game already has files of the same names, then copies the content into
 * the game folder and notes what it made in a JSON record. UninstallMod reads that record back to
 * know what to delete, and IsModInstalled reads its flag. The game folder is looked up anew on
 * each install and uninstall, first through Steam's libraries, then in a list of usual places.
 */
#include "client/GameManager.h"

#include "assets/Package.h"
#include "assets/Plugin.h"
#include "client/ModPaths.h"
#include "client/RegistryValues.h"
#include "core/FileOperations.h"
#include "core/FileQueries.h"
#include "core/JsonFiles.h"
#include "core/Paths.h"
#include "core/Stream.h"
#include "io/VdfReader.h"
#include "io/ZipArchive.h"
#include "platform/SpecialFolders.h"
#include "platform/SteamFolder.h"

#include <set>
#include <string>

namespace Vornek::Client
{
    namespace
    {
        using json = nlohmann::json;

        const char16_t* const steamInstallKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Valve\\Steam\\InstallPath";
        // Where the Linux Steam client records its own folder.
        const char16_t* const steamUserKey = u"HKEY_CURRENT_USER\\Software\\Valve\\Steam\\SteamPath";

        // As used here, FileType answers 1 for a file, 2 for a folder and 0 when nothing is there.
        bool IsFile(const WString& path)
        {
            return FileType(path, false) == 1;
        }

        bool IsFolder(const WString& path)
        {
            return FileType(path, false) == 2;
        }

        bool Exists(const WString& path)
        {
            return FileType(path, false) != 0;
        }

        WString Slashed(const WString& path)
        {
            return path.Replace(u"\\", u"/");
        }

        // Makes a folder the current one for a while and puts the previous one back on every way out.
        class FolderVisit
        {
        public:
            // The folder to return to is noted before the change. When entering fails, the
            // destructor still goes back to it, so callers need only test Entered.
            explicit FolderVisit(const WString& folder) : previous(CurrentDir()) { entered = ChangeDir(folder); }
            ~FolderVisit() { ChangeDir(previous); }
            FolderVisit(const FolderVisit&) = delete;
            FolderVisit& operator=(const FolderVisit&) = delete;
            bool Entered() const { return entered; }

        private:
            WString previous;
            bool entered = false;
        };

        // Splits at runs of whitespace and leaves quotes on, so a manifest line with "installdir"
        // and "Quake" gives two words, each still quoted. The cast matters because isspace is
        // undefined for negative char values.
        std::vector<std::string> Words(const std::string& line)
        {
            std::vector<std::string> words;
            std::size_t at = 0;
            while (at < line.size())
            {
                while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at])))
                    ++at;
                const std::size_t start = at;
                while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at])))
                    ++at;
                if (at > start)
                    words.push_back(line.substr(start, at - start));
            }
            return words;
        }

        // The "installdir" of an application manifest: the first line of exactly two words whose first is
        // "installdir" in quotes. Empty when there is none.
        WString InstallFolderOf(const WString& manifest)
        {
            const auto stream = ReadFile(manifest);
            while (stream && !stream->Eof())
            {
                const std::vector<std::string> words = Words(stream->ReadLine());
                if (words.size() != 2 || words[0] != "\"installdir\"")
                    continue;
                std::string folder;
                for (const char c : words[1])
                    if (c != '"')
                        folder += c;
                return WString::FromUtf8Lossy(folder);
            }
            return {};
        }

        // The name as the record stores it: characters above U+00FF become "?".
        std::string NarrowMapName(const WString& name)
        {
            // Works on UTF-16 units, so a character outside the basic plane becomes two question
            // marks, while é (U+00E9) is kept and written as two UTF-8 bytes.
            WString narrowed = name;
            for (char16_t& unit : narrowed)
                if (unit > 0xFF)
                    unit = u'?';
            return narrowed.ToUtf8String();
        }

        // With anyCase, start.BSP is listed; without it, only a lower-case extension is. The b_
        // prefix that excludes a name is compared as written in both cases.
        bool IsListedMap(const WString& name, bool anyCase)
        {
            const WString extension = anyCase ? ExtractExt(name).Lower() : ExtractExt(name);
            return extension == u"bsp" && name.substr(0, 2) != u"b_";
        }

        // Writes the entry to `path` as it is read, a piece at a time: the size an archive claims for an entry
        // never decides how much memory the unpack takes. A file left half written is deleted.
        bool UnpackEntry(Core::ZipArchive& archive, int64_t index, const WString& path)
        {
            const auto stream = WriteFile(path);
            if (!stream)
                return false;
            const bool written = archive.ReadPieces(index, {}, [&](const void* bytes, uint64_t count) {
                return stream->Write(bytes, count) == count;
            });
            // Closed before the delete below, so that a half-written file is not removed while
            // still open.
            stream->Close();
            if (!written)
                DeleteFile(path);
            return written;
        }

        // The mod folder of an install: "subFolder" as a string even when empty, else its text or that of
        // "modFolder", else the default. Looking a key up leaves it in the record (null when it was absent).
        WString ModFolderOf(json& mod, const WString& fallback)
        {
            WString folder = JsonText(mod["subFolder"]);
            if (folder.empty())
                folder = JsonText(mod["modFolder"]);
            // An empty string in "subFolder" overrules "modFolder": with "" and "hip" the result
            // is the fallback, not "hip". A "subFolder" that is null or absent leaves "hip" in
            // place.
            if (mod["subFolder"].is_string())
                folder = WString(mod["subFolder"].get<std::string>());
            return folder.empty() ? fallback : folder;
        }

        // Deletes the recorded files, then each recorded folder that holds no file any more. Names that would
        // lead out of the game folder are passed over.
        void RemoveRecordedFiles(const WString& game, const json& files)
        {
            // Folders wait until the files are gone, since only then can they turn out empty. They
            // were recorded parent first, and a parent holding nothing but empty folders already
            // counts as empty.
            std::vector<WString> folders;
            for (const json& element : files)
            {
                const WString name = JsonText(element);
                if (!IsSafeModPath(name))
                    continue;
                const WString path = game + u"/" + name;
                if (IsFile(path))
                    DeleteFile(path);
                else if (IsFolder(path))
                    folders.push_back(path);
            }
            for (const WString& folder : folders)
                if (IsFolderEmpty(folder))
                    DeleteDir(folder, true);
        }
    }

    // Gives null, booleans, arrays and objects as empty text, so callers handle an absent value
    // and one of the wrong kind alike.
    WString JsonText(const json& value)
    {
        if (value.is_string())
            return WString(value.get<std::string>());
        if (value.is_number())
            return WString(String(value));
        return {};
    }

    bool IsSafeModPath(const WString& path)
    {
        // A zero character is refused because system calls end a path there, so the path opened
        // would differ from the one checked.
        if (path.empty() || path.find(u'\0') != WString::npos)
            return false;
        // Both separators are split on, so a\..\b is refused just as a/../b is; an empty piece, as
        // in a//b, is refused too.
        for (const WString& piece : Slashed(path).Split(u"/"))
            if (piece.empty() || piece == u"." || piece == u"..")
                return false;
        // The ends are tested separately, so refusing /a and a/ does not depend on how Split
        // treats an empty piece there. Callers must strip the slash that ends a folder entry's
        // name first.
        return path.front() != u'/' && path.front() != u'\\' && path.back() != u'/' && path.back() != u'\\';
    }

    // Walks the source tree beside the destination and collects the destination paths that copied
    // files would meet. A folder present on both sides is no conflict in itself; only its content
    // is compared. A missing destination ends the walk, as nothing below it can exist.
    void FindExistingFiles(WString source, WString destination, std::vector<WString>& out)
    {
        if (!IsFolder(destination))
            return;
        for (const WString& entry : LoadDir(source, false))
        {
            const WString from = source + u"/" + entry;
            const WString to = destination + u"/" + entry;
            if (IsFile(from) && Exists(to))
                out.push_back(to);
            else if (IsFolder(from) && IsFolder(to))
                FindExistingFiles(from, to, out);
        }
    }

    // Looks for a file at any depth, so a folder that holds only empty folders counts as empty.
    // The first file found ends the search.
    bool IsFolderEmpty(WString path)
    {
        for (const WString& entry : LoadDir(path, false))
        {
            const int type = FileType(path + u"/" + entry, false);
            if (type == 1 || (type == 2 && !IsFolderEmpty(path + u"/" + entry)))
                return false;
        }
        return true;
    }

    // The destination is relative to the game folder, which CopyIntoGame has made the current one,
    // so the recorded names are relative too, as RemoveRecordedFiles expects. On failure the
    // entries recorded so far stay in the record for the caller to undo.
    bool GameManager::CopyFiles(WString source, WString destination, json& record)
    {
        if (!IsFolder(destination))
            return false;
        // The recursive calls append to this same array. The reference stays valid, because
        // appending can move the elements but not the array itself.
        json& files = record["mod"]["files"];
        for (const WString& entry : LoadDir(source, false))
        {
            const WString from = source + u"/" + entry;
            const WString to = destination + u"/" + entry;
            const WString recorded = Slashed(destination) + u"/" + entry;
            if (IsFile(from))
            {
                if (!CopyFile(from, to))
                    return false;
                files.push_back(recorded.ToUtf8String());
            }
            else if (IsFolder(from))
            {
                // Only a folder made here is recorded; one that was there before is left out, so
                // undoing the copy does not touch it.
                if (!IsFolder(to))
                {
                    if (!CreateDir(to))
                        return false;
                    files.push_back(recorded.ToUtf8String());
                }
                if (!CopyFiles(from, to, record))
                    return false;
            }
        }
        return true;
    }

    // The first source that answers wins. A registry value is returned as it stands, while a
    // candidate folder must exist.
    WString GameManager::GetSteamPath()
    {
        WString path;
        if (ReadRegistryString(steamInstallKey, path) || ReadRegistryString(steamUserKey, path))
            return path;
        for (const std::string& candidate : Platform::SteamFolderCandidates())
            if (IsFolder(Core::PathFromNative(candidate)))
                return Core::PathFromNative(candidate);
        return {};
    }

    WString GameManager::SteamLibraryGameFolder(const WString& steam)
    {
        std::vector<WString> libraries;
        const WString list = Slashed(steam + u"/steamapps/libraryfolders.vdf");
        // A list that is missing or cannot be parsed leaves no libraries, so the result is empty
        // and GetGameDirectory goes on to its own search.
        if (const auto root = IsFile(list) ? Core::LoadVdfRoot(list) : std::nullopt)
            for (const Core::VdfNode& child : root->children)
                if (child.isObject)
                    if (const auto path = child.Attribute("path"))
                        libraries.push_back(WString::FromUtf8Lossy(*path));
        for (const WString& library : libraries)
        {
            const WString manifest = library + u"/steamapps/appmanifest_" + WString(static_cast<unsigned long long>(steamAppId)) + u".acf";
            if (!IsFile(manifest))
                continue;
            const WString folder = InstallFolderOf(manifest);
            if (folder.empty())
                continue;
            // A folder name that would lead out of the library is not followed.
            if (!IsSafeModPath(folder) || folder.find(u'/') != WString::npos || folder.find(u'\\') != WString::npos)
                continue;
            // With library /games/steam, install folder Quake and an empty gameSubFolder this
            // gives /games/steam/steamapps/Common/Quake.
            WString game = library + u"/steamapps/Common/" + folder;
            if (!gameSubFolder.empty())
                game += u"/" + gameSubFolder;
            // On a case-sensitive file system the real folders may be spelled differently from the
            // path built above, so the spelling CasedPath finds is preferred. Without one, the
            // built path is returned unchecked.
            const WString cased = CasedPath(game);
            return cased.empty() ? game : cased;
        }
        return {};
    }

    WString GameManager::SearchedGameFolder()
    {
        std::vector<WString> bases;
        if (const std::string home = Platform::GetSpecialFolder(Platform::SpecialFolder::Home); !home.empty())
            bases.push_back(Core::PathFromNative(home));
        for (const char16_t* base : {u"/opt", u"/usr/local/games", u"/usr/games"})
            bases.emplace_back(base);
        for (const WString& base : bases)
            for (const WString& name : searchFolders)
            {
                const WString folder = base + u"/" + name;
                if (!IsFolder(folder))
                    continue;
                // One required file is enough. With name quake, folderName id1 and required file
                // pak0.pak, finding /opt/quake/id1/pak0.pak returns /opt/quake/id1. An empty
                // requiredFiles list accepts no folder.
                for (const WString& required : requiredFiles)
                    if (IsFile(folder + u"/" + folderName + u"/" + required))
                        return folder + u"/" + folderName;
            }
        return {};
    }

    WString GameManager::GetGameDirectory()
    {
        // An application number of 0 means no Steam lookup. Any lookup that comes back empty falls
        // through to the search below.
        if (steamAppId != 0)
        {
            if (const WString steam = GetSteamPath(); !steam.empty())
                if (const WString game = SteamLibraryGameFolder(steam); !game.empty())
                    return game;
        }
        return SearchedGameFolder();
    }

    bool GameManager::IsModInstalled(int id)
    {
        const WString path = ModRecordPath(id);
        if (path.empty())
            return false;
        const json record = LoadJson(path);
        // The record is const, and indexing a const object with an absent key is undefined, so
        // each key is tested with contains before it is read.
        if (!record.is_object() || !record.contains("mod") || !record["mod"].is_object())
            return false;
        const json& mod = record["mod"];
        // Only a boolean true counts as installed; a 1 or the text "true" does not.
        return mod.contains("installed") && mod["installed"].is_boolean() && mod["installed"].get<bool>();
    }

    bool GameManager::UnpackArchive(int id, const WString& unpack)
    {
        const auto archive = Core::ZipArchive::Open(Core::NativePath(ModArchivePath(id)));
        if (!archive)
            return false;
        // The names are checked in a pass of their own before the disk is touched, so one refused
        // name rejects the whole archive and leaves an earlier unpack folder as it was.
        std::vector<Core::ZipArchive::Entry> entries;
        for (int64_t index = 0; index < archive->Count(); ++index)
        {
            Core::ZipArchive::Entry entry;
            if (!archive->GetEntry(index, entry))
                return false;
            // A final slash marks a folder entry. It is cut off for the check, which refuses a
            // trailing slash: maps/ is checked as maps.
            const bool folder = !entry.name.empty() && entry.name.back() == '/';
            const WString name = WString::FromUtf8Lossy(folder ? entry.name.substr(0, entry.name.size() - 1) : entry.name);
            if (!IsSafeModPath(name))
                return false;
            // Each entry is kept, folders included, so a position in this list is also the archive
            // index that UnpackEntry needs below. Skipping one here would shift the rest.
            entries.push_back(entry);
        }
        // Files left from an earlier unpack would otherwise be copied into the game as part of
        // this mod.
        DeleteDir(unpack, true);
        if (!CreateDir(unpack, true))
            return false;
        for (std::size_t index = 0; index < entries.size(); ++index)
        {
            const Core::ZipArchive::Entry& entry = entries[index];
            const WString path = unpack + u"/" + WString::FromUtf8Lossy(entry.name);
            // back() is valid here because the first pass refused empty names.
            if (entry.name.back() == '/')
            {
                if (!CreateDir(path, true))
                    return false;
                continue;
            }
            // An archive need not list its folders, so the parent is made for each file:
            // maps/start.bsp creates maps first.
            if (!CreateDir(ExtractDir(path), true) || !UnpackEntry(*archive, int64_t(index), path))
                return false;
        }
        return true;
    }

    // Compares the unpacked files with those in the game and refills conflicts. The mod folder is
    // relative and resolves against the visited game folder, so unpack must be a full path. A
    // top-level file is listed by its bare name, a deeper one with its mod folder, such as
    // hip/maps/start.bsp.
    void GameManager::FindConflicts(const WString& unpack, const WString& game, const WString& modFolder)
    {
        conflicts.clear();
        FolderVisit visit(game);
        if (!visit.Entered())
            return;
        for (const WString& entry : LoadDir(unpack, false))
        {
            if (IsFile(unpack + u"/" + entry))
            {
                if (Exists(modFolder + u"/" + entry))
                    conflicts.push_back(entry);
            }
            else
                FindExistingFiles(unpack + u"/" + entry, modFolder + u"/" + entry, conflicts);
        }
    }

    bool GameManager::CopyIntoGame(const WString& unpack, const WString& game, const WString& modFolder, json& record)
    {
        json& files = record["mod"]["files"];
        for (const WString& entry : LoadDir(unpack, false))
        {
            // Checked inside the loop, so an empty unpack folder creates nothing. The mod folder
            // is recorded only when it has to be made, and ahead of its content.
            if (!IsFolder(game + u"/" + modFolder))
            {
                files.push_back(modFolder.ToUtf8String());
                if (!CreateDir(game + u"/" + modFolder))
                    return false;
            }
            const WString name = modFolder + u"/" + entry;
            const WString target = game + u"/" + name;
            if (IsFile(unpack + u"/" + entry))
            {
                if (!CopyFile(unpack + u"/" + entry, target))
                    return false;
                files.push_back(name.ToUtf8String());
                continue;
            }
            if (!IsFolder(target))
            {
                if (!CreateDir(target))
                    return false;
                files.push_back(name.ToUtf8String());
            }
            // CopyFiles records the destination it is given, so it gets the relative name and runs
            // inside the game folder. The visit ends with each pass of the loop.
            FolderVisit visit(game);
            if (!visit.Entered() || !CopyFiles(unpack + u"/" + entry, name, record))
                return false;
        }
        return true;
    }

    json GameManager::ListMaps(const WString& unpack)
    {
        // A set sorts the names and keeps a map once even when it lies both loose in maps and
        // inside a .pak.
        std::set<WString> maps;
        for (const WString& name : LoadDir(unpack + u"/maps", false))
            if (IsListedMap(name, false))
                maps.insert(StripExt(name));
        // Loaded before the .pak files are opened and held until the list is complete.
        const auto packages = LoadPlugin(u"Plugins/VPK", LOAD_QUIET);
        for (const WString& entry : LoadDir(unpack, false))
        {
            if (ExtractExt(entry).Lower() != u"pak")
                continue;
            if (const auto package = LoadPackage(unpack + u"/" + entry, LOAD_QUIET))
                for (const WString& name : package->LoadDir(u"maps"))
                    if (IsListedMap(name, true))
                        maps.insert(StripExt(name));
        }
        json list = json::array();
        for (const WString& name : maps)
            list.push_back(NarrowMapName(name));
        return list;
    }

    bool GameManager::InstallMod(int id)
    {
        const WString unpack = ModUnpackFolder(id);
        const WString game = GetGameDirectory();
        if (unpack.empty() || game.empty() || !UnpackArchive(id, unpack))
            return false;
        // The archive's own mod.json is the starting point of the record, so its other fields are
        // kept. Without a usable one the record starts as an empty object.
        json record = LoadJson(unpack + u"/mod.json");
        if (!record.is_object())
            record = json::object();
        if (!record["mod"].is_object())
            record["mod"] = json::object();
        const WString modFolder = ModFolderOf(record["mod"], defaultModFolder);
        // The folder name comes from the archive's data, so one such as ../other is refused before
        // it becomes part of a path.
        if (!IsSafeModPath(modFolder))
            return false;
        // A "files" list shipped in the archive is discarded; otherwise uninstalling would delete
        // paths this install did not write.
        record["mod"]["files"] = json::array();
        // Removed before the comparison and the copy, so it neither counts as a conflict nor lands
        // in the game folder.
        DeleteFile(unpack + u"/mod.json");

        FindConflicts(unpack, game, modFolder);
        // Nothing has been copied yet at this point. The names stay in conflicts, where the caller
        // can read them.
        if (!conflicts.empty())
            return false;
        if (!CopyIntoGame(unpack, game, modFolder, record))
        {
            // Takes back what was recorded up to the failure, using the same routine as an
            // uninstall.
            RemoveRecordedFiles(game, record["mod"]["files"]);
            return false;
        }
        // Must come before the unpack folder is deleted, since the maps are read from there.
        record["mod"]["maps"] = ListMaps(unpack);
        if (!IsFolder(ModsFolder()))
            CreateDir(ModsFolder());
        DeleteDir(unpack, true);
        record["mod"]["installed"] = true;
        return SaveJson(record, ModRecordPath(id));
    }

    bool GameManager::UninstallMod(int id)
    {
        const WString path = ModRecordPath(id);
        const WString game = GetGameDirectory();
        if (path.empty() || game.empty())
            return false;
        json record = LoadJson(path);
        if (!record.is_object())
            record = json::object();
        // Indexing adds a null "mod" when there is none, which is then replaced by an object, so
        // the steps below can rely on its kind.
        if (!record["mod"].is_object())
            record["mod"] = json::object();
        json& mod = record["mod"];
        if (mod.contains("files") && mod["files"].is_array())
            RemoveRecordedFiles(game, mod["files"]);
        // The contains tests keep the lookup from adding null keys to the record, which is saved
        // again at the end.
        WString folder = mod.contains("subFolder") ? JsonText(mod["subFolder"]) : WString();
        if (folder.empty() && mod.contains("modFolder"))
            folder = JsonText(mod["modFolder"]);
        // The path check also refuses an empty name, which would otherwise make the path stand for
        // the game folder itself.
        if (IsSafeModPath(folder) && IsFolder(game + u"/" + folder) && IsFolderEmpty(game + u"/" + folder))
            DeleteDir(game + u"/" + folder, true);
        // The record is kept rather than deleted; its file list and maps remain, and only the flag
        // says the mod is gone.
        mod["installed"] = false;
        CreateDir(ExtractDir(path), true);
        return SaveJson(record, path);
    }
}
