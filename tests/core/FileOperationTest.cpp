/*
 * Exercises deleting, creating, copying, renaming, hiding and finding files on a real disk folder,
 * mostly by calling a function and then looking at the disk through temp, so that a wrong result
 * and a wrong effect both show. Copies and case lookups also draw on fake layers and packages,
 * which supply content the disk does not have. Several tests plant links that lead out of the
 * folder being worked on, or back into it, and then check that nothing was deleted or copied
 * through them. Relative names work because the fixture makes the temporary folder the current
 * one.
 */
#include "core/FileIndex.h"
#include "core/FileOperations.h"
#include "core/FileQueries.h"
#include "core/WebCache.h"
#include "core/IOSystem.h"
#include "core/Stream.h"
#include "tests/core/FakeFileSources.h"
#include "tests/core/FileTestSupport.h"
#include "tests/support/MessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Vornek;
using Testing::FakeLayer;
using Testing::FakePackage;
using Testing::FileSystemTest;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace
{
    class FileOperationTest : public FileSystemTest
    {
    protected:
        // Every name in a folder, temporary files included.
        std::vector<std::string> Names(const std::string& relative)
        {
            // The fixture roots the special folders at "special" inside the same temporary folder,
            // so that name is left out. Sorting is needed because a directory iterator promises no
            // order.
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(temp.Path(relative)))
                if (entry.path().filename() != "special")
                    names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            return names;
        }
    };

    // The letters repeat every 26 bytes, which does not divide 1024. Byte 1024 is 'k' (1024 % 26 =
    // 10) while byte 0 is 'a', so a kilobyte block that is repeated, dropped or misplaced changes
    // the comparison.
    std::string Pattern(std::size_t size)
    {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>('a' + i % 26);
        return bytes;
    }
}

TEST_F(FileOperationTest, RecursiveDeleteRemovesLinksButNeverFollowsThem)
{
    temp.Write("outside/keep.txt", "precious");
    temp.Write("outside-file.txt", "precious too");
    temp.Write("tree/a.txt", "a");
    temp.Write("tree/sub/b.txt", "b");
    // Three kinds of link are covered: to a folder with content, to a file, and to nothing. The
    // last one has no target to examine, so it can only be removed as a link.
    temp.Link(temp.Path("outside"), "tree/sub/to-folder");
    temp.Link(temp.Path("outside-file.txt"), "tree/to-file");
    temp.Link("nowhere", "tree/dangling");

    EXPECT_FALSE(DeleteDir(u"tree")); // not empty
    EXPECT_TRUE(DeleteDir(u"tree", true));
    EXPECT_FALSE(temp.Exists("tree"));
    EXPECT_EQ(temp.Read("outside/keep.txt"), "precious");
    EXPECT_EQ(temp.Read("outside-file.txt"), "precious too");
}

TEST_F(FileOperationTest, RecursiveDeleteOfALinkToAFolderLeavesTheFolder)
{
    temp.Write("target/keep.txt", "precious");
    temp.Link(temp.Path("target"), "alias");
    // The path itself is a link here, not an entry met on the way down, and the call is refused
    // even with the recursive flag.
    EXPECT_FALSE(DeleteDir(u"alias", true));
    EXPECT_EQ(temp.Read("target/keep.txt"), "precious");
}

TEST_F(FileOperationTest, ClearWebCacheStaysInsideTheCache)
{
    EXPECT_TRUE(ClearWebCache()); // no cache folder yet
    const std::string root = Core::NativePath(Core::WebCacheRoot());
    std::filesystem::create_directories(root + "/http/host");
    temp.Write("outside/keep.txt", "precious");
    // The link sits inside the cache but leads out of it, so clearing has to remove the link and
    // leave keep.txt alone.
    std::filesystem::create_symlink(temp.Path("outside"), root + "/http/host/escape");
    std::ofstream(root + "/http/host/file.txt") << "cached";
    EXPECT_TRUE(ClearWebCache());
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_EQ(temp.Read("outside/keep.txt"), "precious");
}

TEST_F(FileOperationTest, CreateAndDeleteFiles)
{
    temp.Write("full.txt", "content");
    // Creating over an existing file succeeds and empties it. A caller that wants to keep the
    // content has to check first.
    EXPECT_TRUE(CreateFile(u"full.txt"));
    EXPECT_EQ(temp.Read("full.txt"), "");
    EXPECT_TRUE(CreateFile(u"new.txt"));
    EXPECT_TRUE(temp.Exists("new.txt"));
    // The parent folder is not created on the way.
    EXPECT_FALSE(CreateFile(u"missing/new.txt"));
    EXPECT_TRUE(DeleteFile(u"new.txt"));
    EXPECT_FALSE(temp.Exists("new.txt"));
    EXPECT_FALSE(DeleteFile(u"new.txt"));
    temp.MakeFolder("folder");
    EXPECT_FALSE(DeleteFile(u"folder")); // files only
    EXPECT_TRUE(temp.Exists("folder"));
}

TEST_F(FileOperationTest, CopyFileCopiesBytesAndPermissionsThroughAFreshFile)
{
    const std::string bytes = Pattern(100000);
    temp.Write("source.bin", bytes);
    // The execute bits in 0750 are not something a newly created data file normally has, so
    // finding them on the copy shows that the mode was carried over from the source.
    chmod(temp.Path("source.bin").c_str(), 0750);
    temp.Write("destination.bin", "old");
    EXPECT_TRUE(CopyFile(u"source.bin", u"destination.bin"));
    EXPECT_EQ(temp.Read("destination.bin"), bytes);
    EXPECT_EQ(FilePermissions(u"destination.bin"), 0750);
    // The exact list also shows that no temporary file stays behind after a successful copy.
    EXPECT_EQ(Names(""), (std::vector<std::string>{"destination.bin", "source.bin"}));
}

TEST_F(FileOperationTest, CopyFileReadsAnySourceInPiecesOfAKilobyte)
{
    auto layer = std::make_shared<FakeLayer>();
    // 2500 bytes are two full kilobytes and a rest of 452, so a short last piece is covered too.
    const std::string bytes = Pattern(2500);
    layer->files[u"virtual.bin"] = bytes;
    std::shared_ptr<Testing::MemoryStream> opened;
    AddIOSystem(layer, true);
    EXPECT_TRUE(CopyFile(u"virtual.bin", u"copy.bin"));
    EXPECT_EQ(temp.Read("copy.bin"), bytes);

    // The package claims to lie in the current folder, which is why the relative name inner.txt
    // reaches its entry although the disk has no such file.
    auto package = std::make_shared<FakePackage>(Here("p.zip"), std::map<WString, std::string>{{u"inner.txt", "packed"}});
    Core::RegisterPackage(package);
    EXPECT_TRUE(CopyFile(u"inner.txt", u"unpacked.txt"));
    EXPECT_EQ(temp.Read("unpacked.txt"), "packed");
}

TEST_F(FileOperationTest, CopyFileOntoItselfRaisesAndKeepsTheFile)
{
    Testing::MessageBoxRecorder boxes;
    temp.Write("a.txt", "keep me");
    temp.Link("a.txt", "symlink.txt");
    ASSERT_EQ(link(temp.Path("a.txt").c_str(), temp.Path("hardlink.txt").c_str()), 0);
    // The first three spellings lead to one path once they are resolved; "sub" does not exist, so
    // its ".." has to be cancelled in the text. The symbolic link has to be followed, and the hard
    // link is a different path altogether, so it can only be recognized by comparing the identity
    // of the files.
    for (const char16_t* other : {u"a.txt", u".\\a.txt", u"sub/../a.txt", u"symlink.txt", u"hardlink.txt"})
    {
        try
        {
            CopyFile(u"a.txt", other);
            // This failure is not fatal, so the remaining spellings are still tried.
            ADD_FAILURE() << "no error for " << WString(other).ToUtf8String();
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "CopyFile source and destination are the same.");
        }
        // Opening the destination for writing before noticing the clash would already have emptied
        // the source, so the content is checked after each attempt.
        EXPECT_EQ(temp.Read("a.txt"), "keep me");
    }
}

TEST_F(FileOperationTest, CopyFileReportsFailedReadsAndWrites)
{
    temp.Write("source.txt", "data");
    CaptureStdout();
    EXPECT_FALSE(CopyFile(u"missing.txt", u"x.txt"));
    EXPECT_FALSE(CopyFile(u"source.txt", u"no/such/folder/x.txt"));
    EXPECT_FALSE(CopyFile(u"source.txt", u"/dev/full")); // every write fails: the disk is full
    // The capture ends before the checks, so their own output goes to the real standard output
    // again.
    const std::string printed = GetCapturedStdout();
    EXPECT_NE(printed.find("Error: Failed to read file \"missing.txt\"."), std::string::npos) << printed;
    EXPECT_NE(printed.find("Error: Failed to write file \"no/such/folder/x.txt\"."), std::string::npos) << printed;
    EXPECT_NE(printed.find("Error: Failed to write file \"/dev/full\"."), std::string::npos) << printed;
}

TEST_F(FileOperationTest, ACopyCutShortLeavesTheOldDestination)
{
    Testing::MessageBoxRecorder boxes;
    auto layer = std::make_shared<FakeLayer>();
    // The layer holds 1500 bytes but announces 5000, so the data runs out 3500 bytes early. That
    // must count as a failed read and not as a short but complete copy.
    layer->files[u"shrinking.bin"] = Pattern(1500);
    layer->claimedSizes[u"shrinking.bin"] = 5000; // the source ends before its announced size
    AddIOSystem(layer, true);
    temp.Write("destination.bin", "old");
    CaptureStdout();
    EXPECT_FALSE(CopyFile(u"shrinking.bin", u"destination.bin"));
    EXPECT_NE(GetCapturedStdout().find("Error: Failed to read file \"shrinking.bin\"."), std::string::npos);
    // The old content can only survive if the destination is not touched until the new bytes are
    // complete.
    EXPECT_EQ(temp.Read("destination.bin"), "old");
    EXPECT_EQ(Names(""), (std::vector<std::string>{"destination.bin"})); // no temporary file left
}

TEST_F(FileOperationTest, CopyDirCopiesTreesAndEndsOnLinkCycles)
{
    temp.Write("source/a.txt", "a");
    temp.Write("source/sub/b.txt", "b");
    // Following this link would lead to source/sub/loop/sub/loop and so on without end.
    temp.Link(temp.Path("source"), "source/sub/loop");
    temp.MakeFolder("flat");
    temp.MakeFolder("deep");
    // The destination folder has to exist already; the recursive flag does not make CopyDir create
    // it.
    EXPECT_FALSE(CopyDir(u"source", u"missing", true));
    EXPECT_TRUE(CopyDir(u"source", u"flat"));
    // Without the flag the subfolder is skipped silently: the call still returns true, so success
    // does not mean that the whole tree was copied.
    EXPECT_EQ(Names("flat"), (std::vector<std::string>{"a.txt"}));
    EXPECT_TRUE(CopyDir(u"source", u"deep", true));
    EXPECT_EQ(temp.Read("deep/a.txt"), "a");
    EXPECT_EQ(temp.Read("deep/sub/b.txt"), "b");
    EXPECT_EQ(Names("deep/sub"), (std::vector<std::string>{"b.txt"})); // the loop back to the source is not copied
}

TEST_F(FileOperationTest, CopyDirIntoItselfCopiesOnce)
{
    temp.Write("source/a.txt", "a");
    // The destination lies inside the source. A copy that also took in its own output would go on
    // to source/copy/copy and deeper.
    temp.MakeFolder("source/copy");
    EXPECT_TRUE(CopyDir(u"source", u"source/copy", true));
    EXPECT_EQ(Names("source/copy"), (std::vector<std::string>{"a.txt"}));
}

TEST_F(FileOperationTest, RenamingNeverReplacesAnExistingFile)
{
    temp.Write("a.txt", "a");
    temp.Write("b.txt", "b");
    // An existing destination makes the call fail and leaves both files in place, where a plain
    // POSIX rename would replace b.txt.
    EXPECT_FALSE(RenameFile(u"a.txt", u"b.txt"));
    EXPECT_EQ(temp.Read("b.txt"), "b");
    EXPECT_TRUE(RenameFile(u"a.txt", u"c.txt"));
    EXPECT_FALSE(temp.Exists("a.txt"));
    temp.MakeFolder("into");
    // The backslash is read as a folder separator, so the file lands in the folder "into" and not
    // under a name containing a backslash.
    EXPECT_TRUE(MoveFile(u"c.txt", u"into\\c.txt"));
    EXPECT_EQ(temp.Read("into/c.txt"), "a");
    EXPECT_FALSE(MoveFile(u"missing", u"other"));
}

TEST_F(FileOperationTest, HiddenFilesFollowTheDesktopConvention)
{
    temp.Write("plain.txt", "");
    temp.Write(".dotted", "");
    EXPECT_FALSE(FileHidden(u"plain.txt"));
    EXPECT_TRUE(FileHidden(u".dotted"));
    EXPECT_TRUE(HideFile(u"plain.txt"));
    EXPECT_TRUE(FileHidden(u"plain.txt"));
    // A name without a leading dot is hidden by listing it, one name per line, in a file called
    // .hidden in the same folder. The file itself keeps its name.
    EXPECT_EQ(temp.Read(".hidden"), "plain.txt\n");
    EXPECT_TRUE(HideFile(u"plain.txt")); // already hidden
    // Hiding twice must not add a second line.
    EXPECT_EQ(temp.Read(".hidden"), "plain.txt\n");
    EXPECT_TRUE(ShowFile(u"plain.txt"));
    EXPECT_FALSE(FileHidden(u"plain.txt"));
    // Showing a file that is already visible counts as success, just as hiding a hidden one does.
    EXPECT_TRUE(ShowFile(u"plain.txt"));
    EXPECT_FALSE(ShowFile(u".dotted")); // only renaming could show it
    EXPECT_TRUE(HideFile(u".dotted"));
    EXPECT_FALSE(HideFile(u"missing"));
    EXPECT_FALSE(FileHidden(u"missing"));
}

TEST_F(FileOperationTest, PermissionsAndTimes)
{
    temp.Write("f", "");
    EXPECT_TRUE(SetFilePermissions(u"f", 0640));
    EXPECT_EQ(FilePermissions(u"f"), 0640);
    // The failure value is -1 because 0 is a possible set of permission bits.
    EXPECT_EQ(FilePermissions(u"missing"), -1);
    EXPECT_FALSE(SetFilePermissions(u"missing", 0600));
    // Times are seconds since the Unix epoch: 86400 is 24 * 60 * 60, one day after it.
    EXPECT_TRUE(SetFileTime(u"f", 86400));
    EXPECT_EQ(FileTime(u"f"), 86400u);
    EXPECT_FALSE(SetFileTime(u"missing", 86400));
}

TEST_F(FileOperationTest, CasedPathFindsTheCaseOnDisk)
{
    temp.Write("Textures/Brick.png", "");
    temp.Write("Case/A.txt", "upper");
    temp.Write("Case/a.txt", "lower");
    EXPECT_EQ(CasedPath(u"textures/brick.PNG"), u"Textures/Brick.png");
    EXPECT_EQ(CasedPath(Here("TEXTURES\\brick.png")), Here("Textures/Brick.png"));
    // "." and ".." stay as they were written and the other parts are corrected one by one. The
    // result is therefore not a shortened path.
    EXPECT_EQ(CasedPath(u"./textures/../TEXTURES"), u"./Textures/../Textures");
    // Where both spellings exist, the exact one wins; otherwise the first in listing order.
    EXPECT_EQ(CasedPath(u"case/a.txt"), u"Case/a.txt");
    EXPECT_EQ(CasedPath(u"case/A.txt"), u"Case/A.txt");
    // A.TXT matches neither file exactly, so the listing order decides, and 'A' sorts before 'a'.
    EXPECT_EQ(CasedPath(u"case/A.TXT"), u"Case/A.txt");
    EXPECT_EQ(CasedPath(u"textures/missing.png"), u"");
    // The empty part between the two slashes matches no entry, so the lookup fails instead of
    // collapsing them.
    EXPECT_EQ(CasedPath(u"textures//brick.png"), u"");
    EXPECT_EQ(CasedPath(u""), u"");
    EXPECT_EQ(CasedPath(u"/"), u"/");
    // A web address is handed back untouched, without a lookup on disk deciding the result.
    EXPECT_EQ(CasedPath(u"http://Host/A"), u"http://Host/A");

    auto package = std::make_shared<FakePackage>(Here("Data.zip"),
                                                 std::map<WString, std::string>{{u"packed/Model.gltf", ""}});
    Core::RegisterPackage(package);
    EXPECT_EQ(CasedPath(u"PACKED/model.GLTF"), u"packed/Model.gltf");
}

TEST_F(FileOperationTest, FindFileIndexesTheCurrentFolder)
{
    temp.Write("Textures/brick.png", "");
    temp.Write("Textures/Deep/stone.png", "");
    // The two links test the walk in different ways: "up" would make it endless, and "zz-alias"
    // would list the same files a second time under another path.
    temp.Link("..", "Textures/Deep/up"); // a cycle back to the top
    temp.Link(temp.Path("Textures"), "zz-alias"); // reached again after Textures
    EXPECT_EQ(FindFile(u"Brick.PNG"), Here("Textures/brick.png"));
    EXPECT_EQ(FindFile(u"STONE.png"), Here("Textures/Deep/stone.png"));
    EXPECT_EQ(FindFile(u"missing.png"), u"");

    // The file goes away behind the back of the index, which still has an entry for it, so a
    // search has to look at the disk before it returns a path.
    std::filesystem::remove(temp.Path("Textures/brick.png"));
    EXPECT_EQ(FindFile(u"brick.png"), u""); // a stale entry is not returned
    EXPECT_TRUE(RebuildFileIndex());
    // The index is emptied here, yet the searches below find files written afterwards, so a search
    // fills an empty index by itself.
    ClearFileIndex();

    // The two names differ only in case and so compete for the same search. "Brick.png" equals one
    // of them exactly, while "BRICK.png" equals neither and falls back to the folder met later,
    // Zed after Other.
    temp.Write("Other/Brick.png", "");
    temp.Write("Zed/brick.png", "");
    EXPECT_EQ(FindFile(u"Brick.png"), Here("Other/Brick.png")); // the exact name
    EXPECT_EQ(FindFile(u"BRICK.png"), Here("Zed/brick.png"));   // else the last met

    temp.Write("Inner/only.txt", "");
    ASSERT_TRUE(ChangeDir(u"Inner"));
    EXPECT_EQ(FindFile(u"only.txt"), Here("Inner/only.txt")); // rebuilt for the new current folder
    // stone.png is still on disk under Textures/Deep, but that lies outside the new current
    // folder.
    EXPECT_EQ(FindFile(u"stone.png"), u"");
}
