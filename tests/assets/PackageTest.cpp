/*
 * Checks how packages find, read, list, add, delete and save their members, for zip archives and
 * for archives served by a plugin, and how the global file functions reach those members. The
 * fixture writes a fresh zip into a temporary folder for each test. Tests act through the package
 * object, then ask it again or open the saved file with Core::ZipArchive, which shows what is
 * really on disk. The engine's list does not keep a loaded package alive, so a test must hold the
 * returned pointer even when it only calls the global functions. Collected printed lines serve as
 * evidence of loading, unloading and failure.
 */
#include "AssetTestSupport.h"
#include "ZipFixtures.h"

#include "assets/GameEngine.h"
#include "assets/Plugin.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "io/Buffer.h"
#include "assets/Package.h"
#include "core/Stream.h"
#include "io/ZipArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using namespace Vornek;
using namespace ZipFixtures;
using AssetTests::PrintedLines;

namespace
{
    // Reads from the current position to the end. A null stream gives a marker, so a member that
    // could not be opened is not mistaken for one without content.
    std::string ReadAll(const std::shared_ptr<Stream>& stream)
    {
        if (!stream)
            return "<none>";
        std::string text(stream->GetSize() - stream->GetPosition(), '\0');
        if (!text.empty())
            stream->Read(text.data(), text.size());
        return text;
    }

    WString W(const std::filesystem::path& path)
    {
        return WString(path.string());
    }

    std::shared_ptr<Buffer> BufferOf(const std::string& text)
    {
        auto buffer = CreateBuffer(text.size());
        if (!text.empty())
            buffer->Poke(0, text.data(), text.size());
        return buffer;
    }

    // Compares pointers, not paths: the very same object must be in the engine's list.
    bool Listed(const std::shared_ptr<Package>& package)
    {
        for (const auto& live : Core::GetGameEngine()->GetPackages())
            if (live == package)
                return true;
        return false;
    }

    // The members use different compression methods, so reading them covers each decoder named
    // here. The empty ones cover three cases: an empty file beside full ones, an explicit folder
    // entry, and a folder holding nothing but an empty file.
    const std::vector<Member> GameFiles = {
        {"Textures/Wall.png", "wall pixels", Method::Deflate},
        {"Textures/Floor.png", "floor pixels", Method::Store},
        {"Textures/empty.txt", "", Method::Store},
        {"Sounds/Beep.wav", std::string(3000, 'b'), Method::Bzip2},
        {"Models/", "", Method::Store},
        {"Models/Tree.gmf", std::string(5000, 't'), Method::Lzma},
        {"Hollow/nothing.txt", "", Method::Store},
        {"readme.txt", "hello", Method::Deflate},
    };

    // Gives each test its own folder and archive. Both are members, so they outlive the package
    // pointers held in a test body.
    class PackageTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The collector is shared by the tests; without this, a search for a message could
            // match a line printed by an earlier one.
            PrintedLines::Get().Clear();
            std::filesystem::create_directories(folder / "Game");
            // A fatal failure in SetUp keeps the test body from running, so no test goes on
            // without its archive.
            ASSERT_TRUE(WriteWithPython(folder / "Game" / "data.zip", GameFiles));
            archive = W(folder / "Game" / "data.zip");
        }

        TempFolder folder;
        WString archive;
    };
}

TEST_F(PackageTest, MembersAnswerWithoutRegardToCaseOrSeparators)
{
    const auto package = LoadPackage(archive);
    ASSERT_TRUE(package);
    // Backslashes, other letter case and a trailing slash must all lead to the same member, whose
    // 11 bytes are "wall pixels".
    for (const WString& name : {WString(u"Textures\\Wall.PNG"), WString(u"textures/wall.png"),
             WString(u"textures/wall.png/"), WString(u"TEXTURES/Wall.png")})
    {
        EXPECT_EQ(package->FileType(name), 1) << name.ToUtf8String();
        EXPECT_EQ(package->FileSize(name), 11u) << name.ToUtf8String();
        EXPECT_EQ(ReadAll(package->ReadFile(name)), "wall pixels") << name.ToUtf8String();
    }
    // FileType answers 1 for a file, 2 for a folder and 0 for nothing found.
    EXPECT_EQ(package->FileType(u"textures"), 2);
    EXPECT_EQ(package->FileType(u""), 0);
    EXPECT_EQ(package->FileType(u"textures/none.png"), 0);
    EXPECT_EQ(ReadAll(package->ReadFile(u"sounds/beep.wav")), std::string(3000, 'b'));
    EXPECT_EQ(ReadAll(package->ReadFile(u"models/tree.gmf")), std::string(5000, 't'));
    EXPECT_GT(package->FileTime(u"readme.txt"), 1589000000u);
}

TEST_F(PackageTest, EmptyFilesAreNotListedAndAFolderOfOnlyThemIsAbsent)
{
    const auto package = LoadPackage(archive);
    ASSERT_TRUE(package);
    EXPECT_EQ(package->FileType(u"textures/empty.txt"), 0);
    EXPECT_EQ(package->FileType(u"hollow"), 0);
    // Hollow is missing because its one file is empty. The names keep the case stored in the
    // archive, although lookups ignore it.
    EXPECT_EQ(package->LoadDir(u""), (std::vector<WString>{u"Models", u"Sounds", u"Textures", u"readme.txt"}));
    EXPECT_EQ(package->LoadDir(u"textures/"), (std::vector<WString>{u"Floor.png", u"Wall.png"}));
    // A file and an unknown path both give an empty list, so an empty result does not tell the two
    // apart.
    EXPECT_TRUE(package->LoadDir(u"readme.txt").empty());
    EXPECT_TRUE(package->LoadDir(u"nowhere").empty());
}

TEST_F(PackageTest, FileFunctionsReadMembersAsIfUnpackedBesideTheArchive)
{
    const auto package = LoadPackage(archive);
    ASSERT_TRUE(package);
    const WString game = W(folder / "Game");
    // The flag decides whether packages are searched. Nothing was unpacked to disk, so the same
    // path is a file with it and absent without it.
    EXPECT_EQ(FileType(game + u"/Textures/Wall.png", true), 1);
    EXPECT_EQ(FileType(game + u"/Textures/Wall.png", false), 0);
    EXPECT_EQ(FileSize(game + u"/models/tree.gmf", true), 5000u);
    // Through the global function a member carries the time of the archive file.
    EXPECT_EQ(FileTime(game + u"/readme.txt", true), FileTime(archive, false));

    const auto stream = ReadFile(game + u"/textures/wall.png");
    ASSERT_TRUE(stream);
    // The stream keeps the path as the caller wrote it, in lower case here, not as the archive
    // spells it.
    EXPECT_EQ(stream->path, game + u"/textures/wall.png");
    EXPECT_EQ(stream->packagepath, archive);
    EXPECT_EQ(stream->GetPackage(), package);
    EXPECT_EQ(ReadAll(stream), "wall pixels");
    EXPECT_FALSE(ReadFile(game + u"/textures/wall.png", Core::READFILE_SKIP_PACKAGES));

    const WString previous = CurrentDir();
    ASSERT_TRUE(ChangeDir(game));
    EXPECT_EQ(ReadAll(ReadFile(u"Textures/Floor.png")), "floor pixels");
    // The current folder belongs to the whole process, so the listing is kept in a variable and
    // the folder put back before the comparison.
    const std::vector<WString> listing = LoadDir(u"Textures", true);
    ChangeDir(previous);
    EXPECT_EQ(listing, (std::vector<WString>{u"Floor.png", u"Wall.png"}));
}

TEST_F(PackageTest, AFolderNameThatOnlyBeginsLikeThePackagesFolderIsNotInside)
{
    // "Games" begins with "Game", so a bare prefix comparison would take this folder for the
    // package's own. The last check shows that the same member is still found under the real
    // folder.
    std::filesystem::create_directories(folder / "Games" / "textures");
    const auto package = LoadPackage(archive);
    ASSERT_TRUE(package);
    EXPECT_EQ(FileType(W(folder / "Games" / "textures" / "wall.png"), true), 0);
    EXPECT_FALSE(ReadFile(W(folder / "Games" / "textures" / "wall.png")));
    EXPECT_EQ(FileType(W(folder / "Game" / "textures" / "wall.png"), true), 1);
}

TEST_F(PackageTest, ArchivesAreRecognisedByContentNeverByExtension)
{
    std::filesystem::copy_file(folder / "Game" / "data.zip", folder / "Game" / "data.pak");
    // These four bytes begin like a zip member header, but no archive follows, so a right
    // signature alone must not be enough to load.
    WriteWholeFile(folder / "tiny.zip", "PK\3\4");
    const auto pak = LoadPackage(W(folder / "Game" / "data.pak"));
    ASSERT_TRUE(pak);
    EXPECT_EQ(pak->FileType(u"readme.txt"), 1);
    EXPECT_FALSE(LoadPackage(W(folder / "tiny.zip")));
    EXPECT_TRUE(PrintedLines::Get().AnyStartsWith("Error: Failed to load package \""));
}

TEST_F(PackageTest, OnePackageObjectPerPathWhileItLives)
{
    auto first = LoadPackage(archive);
    ASSERT_TRUE(first);
    EXPECT_TRUE(PrintedLines::Get().AnyStartsWith("Loading package \""));
    EXPECT_EQ(LoadPackage(archive), first);
    EXPECT_TRUE(Listed(first));
    // The weak pointer expires as soon as the last outside owner lets go, which proves that being
    // listed does not keep a package alive.
    const std::weak_ptr<Package> weak = first;
    first.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(PrintedLines::Get().AnyStartsWith("Unloading package \""));
    // Cleared so that the "Loading" line found below can only come from the second load, not from
    // the first.
    PrintedLines::Get().Clear();
    const auto again = LoadPackage(archive);
    ASSERT_TRUE(again);
    EXPECT_TRUE(PrintedLines::Get().AnyStartsWith("Loading package \""));
    EXPECT_FALSE(LoadPackage(W(folder / "missing.zip"), LOAD_QUIET));
}

TEST_F(PackageTest, AddedFilesAreReadableBeforeTheSaveAndDeletedOnesGone)
{
    const auto package = LoadPackage(archive);
    ASSERT_TRUE(package);
    auto data = BufferOf("fresh");
    ASSERT_TRUE(package->AddFile(u"New/Item.txt", data));
    data->PokeByte(0, 'X'); // the package keeps its own copy
    EXPECT_EQ(ReadAll(package->ReadFile(u"new/item.txt")), "fresh");
    EXPECT_EQ(package->FileType(u"new/item.txt"), 1);
    // Adding under an existing name replaces the member, and the new content is read back before
    // any save.
    ASSERT_TRUE(package->AddFile(u"readme.txt", BufferOf("replaced")));
    EXPECT_EQ(ReadAll(package->ReadFile(u"readme.txt")), "replaced");
    ASSERT_TRUE(package->DeleteFile(u"new/item.txt"));
    EXPECT_EQ(package->FileType(u"new/item.txt"), 0);
    EXPECT_FALSE(package->ReadFile(u"new/item.txt"));
    EXPECT_FALSE(package->DeleteFile(u"never/there.txt"));
    ASSERT_TRUE(package->Flush());

    // Opened apart from the package, so the checks see the saved file and not changes held in
    // memory.
    auto reopened = Core::ZipArchive::Open(archive.ToUtf8String());
    ASSERT_TRUE(reopened);
    // Find gives -1 for an absent name. This member was added and deleted between two saves, so it
    // must not reach the file.
    EXPECT_EQ(reopened->Find("New/Item.txt"), -1);
    const int64_t readme = reopened->Find("readme.txt");
    std::string text(8, '\0');
    ASSERT_TRUE(reopened->Read(readme, "", text.data(), 8));
    EXPECT_EQ(text, "replaced");
    // The package has to go on reading correctly after its archive was rewritten.
    EXPECT_EQ(ReadAll(package->ReadFile(u"readme.txt")), "replaced");
}

// Moving the archive's folder away makes every save fail (no temporary file can be made beside the archive).
// Nothing is lost: the changes stay readable, Close refuses to drop them, and the next save writes them all, as
// they were when they were added.
TEST_F(PackageTest, AFailedSaveLosesNothingAndTheNextSaveWritesEveryChange)
{
    const auto package = LoadPackage(archive);
    ASSERT_TRUE(package);
    auto data = BufferOf("first");
    // An addition and a deletion are both pending when the folder moves, so the failed save has
    // one of each to keep.
    ASSERT_TRUE(package->AddFile(u"one.txt", data));
    ASSERT_TRUE(package->DeleteFile(u"Textures/Wall.png"));
    std::filesystem::rename(folder / "Game", folder / "Moved");
    PrintedLines::Get().Clear();

    EXPECT_FALSE(package->Flush());
    EXPECT_TRUE(PrintedLines::Get().AnyStartsWith("Error: Failed to save package \""));
    EXPECT_EQ(ReadAll(package->ReadFile(u"one.txt")), "first");
    // The third argument saves at once. False reports that save failing, not the addition: two.txt
    // stays pending and readable.
    EXPECT_FALSE(package->AddFile(u"two.txt", data, true));
    data->PokeByte(0, 'X'); // the caller's buffer changes after the failed save
    EXPECT_EQ(ReadAll(package->ReadFile(u"two.txt")), "first");
    // A refused Close leaves the package open, so its members still answer and a later save can
    // succeed.
    EXPECT_FALSE(package->Close());
    EXPECT_EQ(package->FileType(u"two.txt"), 1);

    std::filesystem::rename(folder / "Moved", folder / "Game");
    // Once the folder is back, one Flush has to write this new file together with everything left
    // from the failed saves.
    ASSERT_TRUE(package->AddFile(u"three.txt", BufferOf("third")));
    ASSERT_TRUE(package->Flush());
    EXPECT_EQ(ReadAll(package->ReadFile(u"one.txt")), "first");
    ASSERT_TRUE(package->Close());

    auto reopened = Core::ZipArchive::Open(archive.ToUtf8String());
    ASSERT_TRUE(reopened);
    // readme.txt was never touched; it is here to show that rewriting the archive carries
    // unchanged members over.
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"one.txt", "first"}, {"two.txt", "first"}, {"three.txt", "third"}, {"readme.txt", "hello"}})
    {
        std::string read(text.size(), '\0');
        EXPECT_TRUE(reopened->Read(reopened->Find(name), "", read.data(), read.size())) << name;
        EXPECT_EQ(read, text) << name;
    }
    EXPECT_EQ(reopened->Find("Textures/Wall.png"), -1);
}

TEST_F(PackageTest, FlushKeepsMembersEncryptedUnderAnotherPassword)
{
    const auto path = folder / "secret.zip";
    // Each entry has its own password, and plain.txt is stored without encryption.
    ASSERT_TRUE(WriteEncrypted(path, {{{"old.txt", "old secret", Method::Deflate}, "first"},
                                         {{"plain.txt", "open", Method::Deflate}, ""}}));
    const auto package = LoadPackage(W(path));
    ASSERT_TRUE(package);
    EXPECT_FALSE(package->ReadFile(u"old.txt"));
    package->SetPassword(u"wrong");
    // A failed attempt must not stick: the same member opens as soon as the right password is set.
    EXPECT_FALSE(package->ReadFile(u"old.txt"));
    package->SetPassword(u"first");
    EXPECT_EQ(ReadAll(package->ReadFile(u"old.txt")), "old secret");

    package->SetPassword(u"second");
    // New members are encrypted with the password set at the time, while old.txt must be carried
    // over still under "first", although the package now holds "second".
    ASSERT_TRUE(package->AddFile(u"new.txt", BufferOf("new secret"), true));

    auto reopened = Core::ZipArchive::Open(path.string());
    ASSERT_TRUE(reopened);
    std::string text(10, '\0');
    EXPECT_TRUE(reopened->Read(reopened->Find("old.txt"), "first", text.data(), 10));
    EXPECT_EQ(text, "old secret");
    EXPECT_TRUE(reopened->Read(reopened->Find("new.txt"), "second", text.data(), 10));
    EXPECT_EQ(text, "new secret");
    EXPECT_FALSE(reopened->Read(reopened->Find("new.txt"), "", text.data(), 10));
    std::string open(4, '\0');
    EXPECT_TRUE(reopened->Read(reopened->Find("plain.txt"), "", open.data(), 4));
}

TEST_F(PackageTest, MembersNamedOutOfThePackageAreNeitherListedReadNorAdded)
{
    const auto path = folder / "Game" / "evil.zip";
    // The third name enters one folder and leaves two, so it ends outside the package just like
    // the first. Checking only the start of a name would miss it.
    ASSERT_TRUE(WriteWithPython(path, {{"../escape.txt", "up", Method::Store},
                                          {"/absolute.txt", "abs", Method::Store},
                                          {"a/../../b.txt", "b", Method::Store},
                                          {"good/ok.txt", "ok", Method::Store}}));
    const auto package = LoadPackage(W(path));
    ASSERT_TRUE(package);
    // Only the good member's folder may appear; not even the "a" from the third name is listed.
    EXPECT_EQ(package->LoadDir(u""), std::vector<WString>{u"good"});
    EXPECT_FALSE(package->ReadFile(u"../escape.txt"));
    EXPECT_FALSE(package->ReadFile(u"/absolute.txt"));
    EXPECT_FALSE(package->ReadFile(u"a/../../b.txt"));
    // The archive lies in Game, so "../escape.txt" would resolve to this path. The global
    // functions must not find it there either.
    EXPECT_EQ(FileType(W(folder / "escape.txt"), true), 0);
    EXPECT_FALSE(package->AddFile(u"../out.txt", BufferOf("x")));
    EXPECT_FALSE(package->AddFile(u"/root.txt", BufferOf("x")));
    EXPECT_EQ(ReadAll(package->ReadFile(u"good/ok.txt")), "ok");
}

TEST_F(PackageTest, CreatePackageMakesOnlyZipArchives)
{
    WriteWholeFile(folder / "keep.pak", "do not touch");
    // The name is refused before the file is touched, so the contents are still there afterwards.
    EXPECT_FALSE(CreatePackage(W(folder / "keep.pak")));
    EXPECT_EQ(ReadWholeFile(folder / "keep.pak"), "do not touch");

    // With a .zip name, by contrast, an existing file is replaced, whatever it held.
    WriteWholeFile(folder / "new.zip", "old contents, replaced");
    auto package = CreatePackage(W(folder / "new.zip"));
    ASSERT_TRUE(package);
    // Unlike a loaded package, a created one is not in the engine's list.
    EXPECT_FALSE(Listed(package));
    EXPECT_TRUE(package->LoadDir(u"").empty());
    ASSERT_TRUE(package->AddFile(u"a.txt", BufferOf("first")));
    // Close writes the pending file, as the reload below proves. After it the package is spent: a
    // second Close fails, lookups find nothing and additions are refused.
    ASSERT_TRUE(package->Close());
    EXPECT_FALSE(package->Close());
    EXPECT_EQ(package->FileType(u"a.txt"), 0);
    EXPECT_FALSE(package->ReadFile(u"a.txt"));
    EXPECT_FALSE(package->AddFile(u"b.txt", BufferOf("late")));

    const auto reopened = LoadPackage(W(folder / "new.zip"));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(ReadAll(reopened->ReadFile(u"a.txt")), "first");
}

TEST_F(PackageTest, ExtractFileCopiesAMemberToDisk)
{
    const auto package = LoadPackage(archive);
    ASSERT_TRUE(package);
    ASSERT_TRUE(package->ExtractFile(u"models/tree.gmf", W(folder / "tree.gmf")));
    EXPECT_EQ(ReadWholeFile(folder / "tree.gmf"), std::string(5000, 't'));
    EXPECT_FALSE(package->ExtractFile(u"models/none.gmf", W(folder / "none.gmf")));
    // Missing target folders are not created; the call fails and prints a message.
    EXPECT_FALSE(package->ExtractFile(u"readme.txt", W(folder / "no" / "such" / "folder.txt")));
    EXPECT_TRUE(PrintedLines::Get().AnyStartsWith("Failed to write file \""));
}

TEST_F(PackageTest, PluginPackagesAnswerThroughTheirPlugin)
{
    // Loaded before the archives so that it can take them on; the package must then point to this
    // same plugin object.
    const auto plugin = LoadPlugin(u"TestPackage");
    ASSERT_TRUE(plugin);
    // After the marker line, each line holds a name, an equals sign and the content, so
    // maps/one.bsp has the 9 bytes of "first map".
    WriteWholeFile(folder / "Game" / "data.tpak", "TPAK\nmaps/one.bsp=first map\nmaps/two.bsp=second\nreadme.txt=hi\n");
    WriteWholeFile(folder / "Game" / "refused.bad", "TPAK\nx=y\n");
    WriteWholeFile(folder / "Game" / "other.bin", "neither zip nor TPAK");

    const auto package = LoadPackage(W(folder / "Game" / "data.tpak"));
    ASSERT_TRUE(package);
    // A package served by a plugin has no zip behind it.
    EXPECT_FALSE(package->zip);
    EXPECT_EQ(package->plugin, plugin);
    EXPECT_EQ(package->FileType(u"maps"), 2);
    EXPECT_EQ(package->FileType(u"Maps/One.bsp"), 1);
    EXPECT_EQ(package->FileSize(u"maps/one.bsp"), 9u);
    EXPECT_EQ(package->LoadDir(u"maps"), (std::vector<WString>{u"one.bsp", u"two.bsp"}));
    EXPECT_EQ(ReadAll(package->ReadFile(u"maps/two.bsp")), "second");
    EXPECT_EQ(ReadAll(ReadFile(W(folder / "Game" / "readme.txt"))), "hi");
    // A pattern without a folder matches files at any depth and in any letter case, and the
    // results are full names within the package.
    EXPECT_EQ(package->FindFiles(u"*.BSP"), (std::vector<WString>{u"maps/one.bsp", u"maps/two.bsp"}));
    EXPECT_FALSE(package->AddFile(u"new.txt", BufferOf("x")));
    EXPECT_TRUE(PrintedLines::Get().Contains("Error: This plugin does not support writing files to packages"));

    // The next check wants a message to be absent, so older lines have to go first.
    PrintedLines::Get().Clear();
    EXPECT_FALSE(LoadPackage(W(folder / "Game" / "refused.bad")));
    // A file that the plugin refuses fails without the general load message, while one that
    // nothing recognises, below, prints it.
    EXPECT_FALSE(PrintedLines::Get().AnyStartsWith("Error: Failed to load package"));
    EXPECT_FALSE(LoadPackage(W(folder / "Game" / "other.bin")));
    EXPECT_TRUE(PrintedLines::Get().AnyStartsWith("Error: Failed to load package \""));
}

namespace
{
    // Lists a package folder by folder and reads every member it names.
    int ReadEverything(Package& package, const WString& folder, int depth = 0)
    {
        int read = 0;
        for (const WString& name : package.LoadDir(folder))
        {
            // At the top level the name stands alone, since joining it to an empty folder would
            // put a slash in front.
            const WString path = folder.empty() ? name : folder + u"/" + name;
            // The depth limit ends the recursion even if a damaged archive names very deep
            // folders. Beyond it, a folder is tried as a file instead.
            if (package.FileType(path) == 2 && depth < 8)
                read += ReadEverything(package, path, depth + 1);
            else if (const auto stream = package.ReadFile(path))
                read += stream->GetSize() == package.FileSize(path) ? 1 : 0;
        }
        return read;
    }
}

TEST_F(PackageTest, RandomlyDamagedArchivesOpenAndReadOrFailCleanly)
{
    const std::string original = ReadWholeFile(folder / "Game" / "data.zip");
    // The fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 random(2024);
    int opened = 0;
    for (int round = 0; round < 400; ++round)
    {
        std::string damaged = original;
        // One to eight bytes are overwritten at random places. A new byte can equal the old one,
        // so a round may leave the archive unchanged.
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i)
            damaged[random() % damaged.size()] = static_cast<char>(random());
        // About one round in six also cuts the file to a random shorter length, possibly to
        // nothing.
        if (random() % 6 == 0)
            damaged.resize(random() % damaged.size());
        // Each round has its own file name because a live package is shared by path.
        const auto path = folder / ("damaged" + std::to_string(round) + ".zip");
        WriteWholeFile(path, damaged);
        // A rejected archive must also leave no entry in the package list, or later file lookups
        // would go to a package that never loaded.
        if (const auto package = LoadPackage(W(path), LOAD_QUIET))
        {
            ++opened;
            // The count is ignored, since damaged members may rightly fail to read; what matters
            // is that listing and reading come to an end.
            ReadEverything(*package, WString());
        }
        else
            for (const auto& registered : Core::GetPackages())
                EXPECT_NE(registered->GetSourcePath(), W(path)) << "a package that failed to load is not asked for files";
        // The package has been released by now, so this also covers what unloading does to the
        // file.
        EXPECT_EQ(ReadWholeFile(path), damaged) << "loading and reading never change the archive";
    }
    // If every archive were rejected, the loop would pass without ever testing a read.
    EXPECT_GT(opened, 0);
}
