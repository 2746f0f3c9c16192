/*
 * Installs and uninstalls mods through GameManager against a fake Steam in a temporary folder and
 * compares the files and records left behind. Download writes a zip where the manager expects the
 * archive of an id, InstallMod unpacks it into the game folder and records the places it made, and
 * UninstallMod works from that record. Several tests compare whole file trees from before and
 * after, so a stray or lost file shows up too. The last test leaves the manager aside and opens
 * pak archives, well-formed and damaged, through the package plugin.
 */
#include "SteamFixture.h"

#include "assets/Package.h"
#include "assets/Plugin.h"
#include "client/GameManager.h"
#include "client/ModPaths.h"
#include "core/JsonFiles.h"
#include "core/Paths.h"
#include "core/Stream.h"
#include "tests/support/FreshCoreState.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <set>

using namespace Vornek;
using namespace Vornek::Client;
using json = nlohmann::json;

namespace
{
    using Entries = std::vector<std::pair<std::string, std::string>>;

    // The mod browser's configuration of the manager, against a fake Steam in the test's home.
    class ModInstall : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Points the special folders into the temporary one before any archive or record path
            // is resolved. TearDown clears the root again, so it does not carry over into the next
            // test.
            Platform::SetSpecialFolderRoot(temp.Path());
            steam.Install();
            manager.folderName = u"Quake";
            manager.searchFolders = {u"Quake"};
            manager.steamAppId = 2310;
            manager.gameSubFolder = u"rerelease";
            manager.defaultModFolder = u"id1";
        }
        void TearDown() override { Platform::SetSpecialFolderRoot({}); }

        // Puts a ready archive where InstallMod looks for this id, so no network is involved.
        void Download(int id, const Entries& entries) const
        {
            temp.Write(Relative(Core::NativePath(ModArchivePath(id))), DevService::MakeStoredZip(entries));
        }

        // Cuts off the temporary folder's path and the slash after it, so the path passed in must
        // lie below that folder.
        std::string Relative(const std::string& path) const { return path.substr(temp.Path().size() + 1); }

        // Every file and folder below the game folder, relative to it.
        std::set<std::string> GameTree() const
        {
            std::set<std::string> tree;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(steam.GameFolder()))
                tree.insert(std::filesystem::relative(entry.path(), steam.GameFolder()).string());
            return tree;
        }

        // Leaves out the game folder, which GameTree covers, and Data, where the archives and
        // records are kept. Searching with rfind from position 0 can match only at the start, so
        // it serves as a prefix test.
        std::set<std::string> EverythingOutsideTheGame() const
        {
            std::set<std::string> tree;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.Path()))
            {
                const std::string path = entry.path().string();
                if (path.rfind(steam.GameFolder(), 0) != 0 && path.rfind(temp.Path("Data"), 0) != 0)
                    tree.insert(path);
            }
            return tree;
        }

        json Record(int id) const { return LoadJson(ModRecordPath(id)); }

        // Members are built in the order they are declared and the fake Steam is built from this
        // folder, so the folder has to stand before it.
        Testing::TempFolder temp;
        Testing::FreshCoreState coreState;
        Testing::FakeSteam steam{temp};
        GameManager manager;
    };

    // Brings maps both inside a pak and as loose files. Among them are a start map in both places,
    // names beginning with b_, endings in upper case and a file under maps that is no map.
    const Entries pakMod{
        {"mod.json", R"({"mod": {"subFolder": "mymod", "title": "kept as it is"}, "extra": [1, 2]})"},
        {"pak0.pak", DevService::MakePackArchive({{"maps/dm7.bsp", "a"}, {"MAPS/E1M1.BSP", "b"}, {"maps/b_bh25.bsp", "c"},
                                                  {"maps/start.bsp", "d"}, {"progs/player.mdl", "e"}})},
        {"maps/start.bsp", "BSP"},
        {"maps/b_shell.bsp", "BSP"},
        {"maps/E2M2.BSP", "BSP"},
        {"maps/zed.bsp", "BSP"},
        {"maps/notes.txt", "text"},
    };
}

TEST_F(ModInstall, TheGameIsFoundThroughSteamsLibrariesAndTheGamesManifest)
{
    EXPECT_EQ(manager.GetSteamPath(), WString(steam.SteamFolder()));
    EXPECT_EQ(manager.GetGameDirectory(), WString(steam.GameFolder()));
}

TEST_F(ModInstall, AManifestWithoutAUsableInstallFolderFindsNoGame)
{
    // Among these are a manifest without an installdir, folders that lead upwards, and a line with
    // a word too many. An unusable manifest gives an empty path.
    for (const char* manifest : {"\"AppState\" { \"installdir\" \"Quake Remastered\" }",
                                 "\"AppState\" { \"name\" \"Quake\" }",
                                 "\"installdir\" \"..\"",
                                 "\"installdir\" \"../../Steam\"",
                                 "\"installdir\" \"Quake\" \"extra\""})
    {
        steam.WriteManifest(steam.Library(), manifest);
        EXPECT_EQ(manager.GetGameDirectory(), WString()) << manifest;
    }
    // The library still holds the last bad manifest from the loop, so the search has to go on past
    // it to Steam's own folder. Tabs and blanks around the two words are accepted.
    steam.WriteManifest(steam.SteamFolder(), "\t\t\"installdir\"   \t\"Quake\"  \n");
    temp.MakeFolder("Steam/steamapps/common/Quake/rerelease");
    EXPECT_EQ(manager.GetGameDirectory(), WString(steam.SteamFolder() + "/steamapps/common/Quake/rerelease"));
}

TEST_F(ModInstall, WithoutARegistryFileSteamIsFoundInItsUsualFolder)
{
    std::filesystem::remove(temp.Path("Home/.steam/registry.vdf"));
    EXPECT_EQ(manager.GetSteamPath(), WString());
    EXPECT_EQ(manager.GetGameDirectory(), WString());
    temp.Link(steam.SteamFolder(), "Home/.steam/steam");
    // The path returned is the link itself, not its target, and the same game folder is reached
    // through it.
    EXPECT_EQ(manager.GetSteamPath(), WString(temp.Path("Home/.steam/steam")));
    EXPECT_EQ(manager.GetGameDirectory(), WString(steam.GameFolder()));
}

TEST_F(ModInstall, AnInstallCopiesTheModRecordsEveryPlaceItMadeAndListsItsMaps)
{
    Download(7, pakMod);
    ASSERT_TRUE(manager.InstallMod(7));
    EXPECT_TRUE(manager.IsModInstalled(7));

    const json record = Record(7);
    EXPECT_EQ(record["extra"], json::array({1, 2}));
    EXPECT_EQ(record["mod"]["title"], "kept as it is");
    EXPECT_EQ(record["mod"]["installed"], true);
    // Names come without their ending, and start is listed once although the pak and the loose
    // files both have it. The b_ names are left out, and so is the loose E2M2.BSP, while
    // MAPS/E1M1.BSP from the pak is listed. Capitals sort before small letters.
    EXPECT_EQ(record["mod"]["maps"], json::array({"E1M1", "dm7", "start", "zed"}));
    const std::vector<std::string> files = record["mod"]["files"];
    // The mod's own folder was created by the install, so it is recorded too, ahead of its
    // contents.
    EXPECT_EQ(files.front(), "mymod");
    // Compared as a set because the order among sibling files is not fixed. The one order that
    // counts, a folder before what lies in it, is checked separately below.
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()),
              (std::set<std::string>{"mymod", "mymod/pak0.pak", "mymod/maps", "mymod/maps/start.bsp",
                                     "mymod/maps/b_shell.bsp", "mymod/maps/E2M2.BSP", "mymod/maps/zed.bsp",
                                     "mymod/maps/notes.txt"}));
    EXPECT_LT(std::find(files.begin(), files.end(), "mymod/maps"), std::find(files.begin(), files.end(), "mymod/maps/zed.bsp"));
    EXPECT_EQ(temp.Read(Relative(steam.GameFolder()) + "/mymod/maps/start.bsp"), "BSP");
    // The unpack folder is gone, the install record stays beside it.
    EXPECT_FALSE(temp.Exists("Data/Quorrel/Mods/7"));

    ASSERT_TRUE(manager.UninstallMod(7));
    EXPECT_FALSE(manager.IsModInstalled(7));
    EXPECT_EQ(GameTree(), (std::set<std::string>{"id1", "id1/pak0.pak"}));
    EXPECT_EQ(Record(7)["mod"]["installed"], false);
    // The list of files survives the uninstall; of the two, only the installed flag changes.
    EXPECT_EQ(Record(7)["mod"]["files"], record["mod"]["files"]);
}

TEST_F(ModInstall, AModWithoutAFolderGoesIntoTheBaseFolderWhichItsUninstallLeaves)
{
    Download(8, {{"maps/extra.bsp", "BSP"}, {"readme.txt", "hello"}});
    ASSERT_TRUE(manager.InstallMod(8));
    const json record = Record(8);
    // The record is const, and looking up a missing key in a const json object is not allowed, so
    // both keys must have been written with null as their value.
    EXPECT_TRUE(record["mod"]["subFolder"].is_null());
    EXPECT_TRUE(record["mod"]["modFolder"].is_null());
    const std::vector<std::string> files = record["mod"]["files"];
    // The folder id1 existed before the install and is therefore not recorded, which keeps the
    // uninstall from treating it as the mod's own.
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()),
              (std::set<std::string>{"id1/maps", "id1/maps/extra.bsp", "id1/readme.txt"}));
    EXPECT_EQ(record["mod"]["maps"], json::array({"extra"}));

    ASSERT_TRUE(manager.UninstallMod(8));
    EXPECT_EQ(GameTree(), (std::set<std::string>{"id1", "id1/pak0.pak"}));
}

TEST_F(ModInstall, TheModFolderComesFromSubFolderThenModFolderThenTheDefault)
{
    // A number is taken as its text, so 12 gives the folder "12". An array is passed over in
    // favour of modFolder, but an empty subFolder counts as given and leads to id1, not to
    // "other". A description that is no object, or no JSON, also falls back to id1.
    const struct
    {
        const char* description;
        const char* folder;
    } cases[] = {
        {R"({"mod": {"subFolder": "sub", "modFolder": "other"}})", "sub"},
        {R"({"mod": {"modFolder": "other"}})", "other"},
        {R"({"mod": {"subFolder": 12, "modFolder": "other"}})", "12"},
        {R"({"mod": {"subFolder": [], "modFolder": "other"}})", "other"},
        {R"({"mod": {"subFolder": "", "modFolder": "other"}})", "id1"},
        {R"({"mod": "not an object"})", "id1"},
        {R"([1, 2])", "id1"},
        {"not json at all", "id1"},
    };
    int id = 100;
    for (const auto& c : cases)
    {
        // Several cases install into the same folder, so a fresh id and a file name built from it
        // keep them from clashing with one another.
        ++id;
        Download(id, {{"mod.json", c.description}, {"file" + std::to_string(id) + ".txt", "x"}});
        ASSERT_TRUE(manager.InstallMod(id)) << c.description;
        EXPECT_TRUE(temp.Exists(Relative(steam.GameFolder()) + "/" + c.folder + "/file" + std::to_string(id) + ".txt"))
            << c.description;
    }
}

TEST_F(ModInstall, MapNamesKeepCharactersUpToU00FFAndMarkOthers)
{
    Download(16, {{"maps/caf\xC3\xA9.bsp", "BSP"}, {"maps/\xE5\x9C\xB0\xE5\x9B\xBE.bsp", "BSP"}, {"maps/plain.bsp", "BSP"}});
    ASSERT_TRUE(manager.InstallMod(16));
    // The accented letter is U+00E9 and is kept. The two characters of the second name lie above
    // U+00FF and become one question mark apiece. That entry comes last although a question mark
    // itself sorts before letters, so the order follows the names as they were before the marking.
    EXPECT_EQ(Record(16)["mod"]["maps"], json::array({"caf\xC3\xA9", "plain", "??"}));
}

TEST_F(ModInstall, AModWhoseFilesExistAlreadyIsRefusedAndChangesNothing)
{
    Download(9, pakMod);
    ASSERT_TRUE(manager.InstallMod(9));
    const std::set<std::string> before = GameTree();
    EXPECT_FALSE(manager.InstallMod(9));
    EXPECT_EQ(GameTree(), before);
    // The mod's pak is reported by its bare name, while the loose files carry the mod's folder in
    // front.
    EXPECT_EQ(std::set<WString>(manager.conflicts.begin(), manager.conflicts.end()),
              (std::set<WString>{u"pak0.pak", u"mymod/maps/start.bsp", u"mymod/maps/b_shell.bsp",
                                 u"mymod/maps/E2M2.BSP", u"mymod/maps/zed.bsp", u"mymod/maps/notes.txt"}));

    // Another mod that would overwrite the game's own pak.
    Download(10, {{"pak0.pak", "mine"}});
    EXPECT_FALSE(manager.InstallMod(10));
    // The list holds this attempt's clash only; those of mod 9 are gone.
    EXPECT_EQ(manager.conflicts, std::vector<WString>{u"pak0.pak"});
    EXPECT_EQ(temp.Read(Relative(steam.GameFolder()) + "/id1/pak0.pak").substr(0, 4), "PACK");
    EXPECT_FALSE(manager.IsModInstalled(10));
}

TEST_F(ModInstall, NothingIsPlacedOutsideTheGameFolderAndAFailedInstallLeavesNoTrace)
{
    // Climbing and absolute paths are tried both as entry names and as the folder named in
    // mod.json. The folder a/b stays inside the game but is refused as well, because a does not
    // exist.
    const struct
    {
        const char* what;
        std::string archive;
    } cases[] = {
        {"an entry climbing out of the folder", DevService::MakeStoredZip({{"../../../escaped.txt", "x"}})},
        {"an entry climbing out further in", DevService::MakeStoredZip({{"maps/../../escaped.txt", "x"}})},
        {"an absolute entry", DevService::MakeStoredZip({{"/tmp/escaped.txt", "x"}})},
        {"a folder climbing out", DevService::MakeStoredZip({{"mod.json", R"({"mod": {"subFolder": "../../.."}})"}, {"escaped.txt", "x"}})},
        {"a folder inside climbing out", DevService::MakeStoredZip({{"mod.json", R"({"mod": {"subFolder": "id1/../../x"}})"}, {"escaped.txt", "x"}})},
        {"an absolute folder", DevService::MakeStoredZip({{"mod.json", R"({"mod": {"modFolder": "/tmp"}})"}, {"escaped.txt", "x"}})},
        {"a folder whose parent is missing", DevService::MakeStoredZip({{"mod.json", R"({"mod": {"subFolder": "a/b"}})"}, {"escaped.txt", "x"}})},
        {"a download cut short", DevService::MakeStoredZip(pakMod).substr(0, 300)},
        {"a download that is no archive", "<html>Not Found</html>"},
    };
    const std::set<std::string> game = GameTree();
    const std::set<std::string> outside = EverythingOutsideTheGame();
    for (const auto& c : cases)
    {
        // Written directly because some of these are not well-formed zips, which Download cannot
        // make. The same id is used throughout, so a record left by one case would show up in the
        // next.
        temp.Write(Relative(Core::NativePath(ModArchivePath(11))), c.archive);
        EXPECT_FALSE(manager.InstallMod(11)) << c.what;
        EXPECT_FALSE(manager.IsModInstalled(11)) << c.what;
        EXPECT_FALSE(temp.Exists("Data/Quorrel/Mods/11.json")) << c.what;
        EXPECT_EQ(GameTree(), game) << c.what;
        EXPECT_EQ(EverythingOutsideTheGame(), outside) << c.what;
    }
}

namespace
{
    // The largest resident size the process has had, in KiB.
    long PeakResidentKilobytes()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // This is a high-water mark that never falls, so a difference between two calls shows
        // growth even if the memory was given back in between.
        return usage.ru_maxrss;
    }

    // Sets the size an archive's headers claim for `name` (local and central) without changing its bytes.
    void ClaimSize(std::string& archive, const std::string& name, uint32_t size)
    {
        // Local headers keep the uncompressed size at offset 22 and the name at 30, central ones
        // at 24 and 46. The compressed size is not touched, so the claim and the stored bytes
        // disagree.
        const struct
        {
            const char* signature;
            std::size_t sizeOffset, nameOffset;
        } headers[] = {{"PK\x03\x04", 22, 30}, {"PK\x01\x02", 24, 46}};
        for (const auto& [signature, sizeOffset, nameOffset] : headers)
            for (std::size_t at = archive.find(signature); at != std::string::npos;
                 at = archive.find(signature, at + 4))
            {
                if (archive.compare(at + nameOffset, name.size(), name) != 0)
                    continue;
                // Zip fields are little-endian, lowest byte first: 1 << 30 is written as 00 00 00
                // 40.
                for (int byte = 0; byte < 4; ++byte)
                    archive[at + sizeOffset + byte] = static_cast<char>(size >> (8 * byte));
            }
    }
}

TEST_F(ModInstall, AnEntryClaimingMoreThanItHoldsFailsWithoutTakingTheMemoryItClaims)
{
    std::string archive = DevService::MakeStoredZip({{"mod.json", "{}"}, {"pak0.pak", "PACK1234"}});
    ClaimSize(archive, "pak0.pak", 1u << 30);
    temp.Write(Relative(Core::NativePath(ModArchivePath(14))), archive);
    const std::set<std::string> game = GameTree();
    const long peakBefore = PeakResidentKilobytes();
    EXPECT_FALSE(manager.InstallMod(14));
    // The entry holds 8 bytes and claims 1 GiB, which is 1048576 in the KiB counted here. The
    // limit of 65536, or 64 MiB, leaves room for ordinary growth but not for a buffer of the
    // claimed size.
    EXPECT_LT(PeakResidentKilobytes() - peakBefore, 64 * 1024) << "the claimed GiB was taken";
    EXPECT_FALSE(manager.IsModInstalled(14));
    EXPECT_EQ(GameTree(), game);
    // The tree check covers the game folder only, so the unpack folder is looked at separately for
    // a partial file.
    EXPECT_FALSE(std::filesystem::exists(Core::NativePath(ModUnpackFolder(14)) + "/pak0.pak")) << "half written";
}

TEST_F(ModInstall, WithoutAGameFolderNothingIsInstalledOrRemoved)
{
    Download(12, pakMod);
    ASSERT_TRUE(manager.InstallMod(12));
    const std::set<std::string> game = GameTree();
    // Taken away after mod 12 was installed, so there is something an uninstall could have
    // removed.
    std::filesystem::remove(temp.Path("Home/.steam/registry.vdf"));
    ASSERT_EQ(manager.GetGameDirectory(), WString());
    Download(13, {{"escaped.txt", "x"}});
    EXPECT_FALSE(manager.InstallMod(13));
    EXPECT_FALSE(manager.UninstallMod(12));
    // The files are still in place, so the record has to go on saying so; otherwise the mod could
    // no longer be told from one that was removed.
    EXPECT_TRUE(manager.IsModInstalled(12));
    EXPECT_FALSE(temp.Exists("Data/Quorrel/Mods/13.json"));
    steam.WriteRegistry(steam.SteamFolder());
    EXPECT_EQ(GameTree(), game);
}

TEST_F(ModInstall, AnUninstallRemovesOnlyWhatTheRecordNamesInsideTheGameFolder)
{
    temp.Write("precious.txt", "keep");
    temp.Write(Relative(steam.GameFolder()) + "/id1/config.cfg", "keep");
    temp.Write(Relative(steam.GameFolder()) + "/shared/other.txt", "another mod's file");
    temp.Write(Relative(steam.GameFolder()) + "/mine/mine.txt", "mine");
    // A hand-written record that mixes the mod's own two places with paths leading out of the
    // game, an absolute path, an empty one, a number and a folder that also holds someone else's
    // file.
    temp.Write("Data/Quorrel/Mods/14.json",
               R"({"mod": {"subFolder": "mine", "installed": true, "files": ["../../../../../precious.txt",
                   "/etc/hostname", "", 5, "id1/../../../../../precious.txt", "shared", "mine/mine.txt", "mine"]}})");
    ASSERT_TRUE(manager.UninstallMod(14));
    EXPECT_EQ(temp.Read("precious.txt"), "keep");
    // The folder "shared" is named in the record but stays, because other.txt in it is not. The
    // unusable entries are skipped and do not make the uninstall fail.
    EXPECT_EQ(GameTree(), (std::set<std::string>{"id1", "id1/pak0.pak", "id1/config.cfg", "shared", "shared/other.txt"}));
    EXPECT_FALSE(manager.IsModInstalled(14));
}

TEST_F(ModInstall, UninstallingAModWithoutARecordWritesOneMarkedNotInstalled)
{
    ASSERT_TRUE(manager.UninstallMod(15));
    // The new record has no list of files, since nothing is known to have been placed.
    EXPECT_EQ(Record(15), json({{"mod", {{"installed", false}}}}));
    EXPECT_EQ(GameTree(), (std::set<std::string>{"id1", "id1/pak0.pak"}));
}

TEST_F(ModInstall, ThePackPluginOpensPakArchivesAndRefusesDamagedOnes)
{
    const auto plugin = LoadPlugin(u"Plugins/VPK", LOAD_QUIET);
    ASSERT_TRUE(plugin);
    const std::string pak = DevService::MakePackArchive({{"maps/start.bsp", "start bytes"}, {"maps/sub/x.bsp", ""},
                                                         {"progs/player.mdl", "mdl"}});
    const auto package = LoadPackage(WString(temp.Write("good.pak", pak)), LOAD_QUIET);
    ASSERT_TRUE(package);
    // Folders come only from the file names in the archive, and maps is listed once although two
    // files lie below it.
    EXPECT_EQ(package->LoadDir(u""), (std::vector<WString>{u"maps", u"progs"}));
    EXPECT_EQ(package->LoadDir(u"MAPS"), (std::vector<WString>{u"start.bsp", u"sub"}));
    // The answer is 1 for a file, 2 for a folder and 0 for neither. Upper and lower case are
    // treated alike, as with MAPS above.
    EXPECT_EQ(package->FileType(u"maps/START.bsp"), 1);
    EXPECT_EQ(package->FileType(u"maps/sub"), 2);
    EXPECT_EQ(package->FileType(u"maps/none.bsp"), 0);
    EXPECT_EQ(package->FileSize(u"maps/start.bsp"), 11u);
    const auto stream = package->ReadFile(u"maps/start.bsp");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->ReadString(11), "start bytes");

    std::string outside = pak;
    // The directory follows a 12-byte header and the files' 11, 0 and 3 bytes, so it starts at 26.
    // A directory entry has 56 bytes of name, 4 of offset and 4 of length. Adding 3 reaches the
    // highest byte of the little-endian length, at 89, and turns 11 into 0x7f00000b.
    const std::size_t directory = 12 + 11 + 0 + 3;
    outside[directory + 56 + 4 + 3] = '\x7f'; // the first entry's length now runs far past the end
    std::string climbing = DevService::MakePackArchive({{"../x.bsp", "x"}});
    // Cutting off the last 10 bytes leaves the header naming a directory that is longer than what
    // remains. The archive with the climbing name is otherwise well-formed, so the name alone must
    // get it refused.
    const struct
    {
        const char* what;
        std::string bytes;
    } damaged[] = {
        {"no magic", "KCAP" + pak.substr(4)},
        {"a directory past the end", pak.substr(0, pak.size() - 10)},
        {"a file past the end", outside},
        {"a name climbing out", climbing},
        {"too short", "PACK"},
    };
    // Numbers the files, so a damaged archive never overwrites one that was tried before it.
    int n = 0;
    for (const auto& d : damaged)
        EXPECT_FALSE(LoadPackage(WString(temp.Write("bad" + std::to_string(++n) + ".pak", d.bytes)), LOAD_QUIET)) << d.what;
}
