/*
 * Checks how questions about type, listing, size, time and content are answered when a path may be
 * served by the disk, by a layer or by a package. A layer added with true is asked before the disk
 * and one added with false after it, and the fakes record how they were called, so a test can also
 * show that a source was left alone. Missing things come back as 0, an empty value or an empty
 * pointer, while undecodable text and a write to a read-only stream throw.
 */
#include "core/FileOperations.h"
#include "core/FileQueries.h"
#include "core/IOSystem.h"
#include "core/Stream.h"
#include "tests/core/FakeFileSources.h"
#include "tests/core/FileTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <limits>

using namespace Vornek;
using Testing::FakeLayer;
using Testing::FakePackage;
using Testing::FileSystemTest;

namespace
{
    class FileQueryTest : public FileSystemTest
    {
    };

    // Keeps order and duplicates, since the listing tests depend on both, and lets the expected
    // names be written as plain literals.
    std::vector<std::string> Utf8(const std::vector<WString>& names)
    {
        std::vector<std::string> result;
        for (const WString& name : names)
            result.push_back(name.ToUtf8String());
        return result;
    }
}

TEST_F(FileQueryTest, FileTypeTellsFilesFromFolders)
{
    temp.Write("file.txt", "x");
    temp.MakeFolder("folder");
    temp.Link("file.txt", "link");
    temp.Link("nowhere", "dangling");
    // A pipe exists but is neither a regular file nor a folder, so it gets 0 like a missing path.
    // A result of 0 therefore does not prove that the name is unused.
    mkfifo(temp.Path("pipe").c_str(), 0600);
    EXPECT_EQ(FileType(u"file.txt"), 1);
    EXPECT_EQ(FileType(Here("folder")), 2);
    // Links are followed: the type is that of the target, and a link without a target counts as
    // missing.
    EXPECT_EQ(FileType(u"link"), 1);
    EXPECT_EQ(FileType(u"dangling"), 0);
    EXPECT_EQ(FileType(u"missing"), 0);
    EXPECT_EQ(FileType(u"pipe"), 0);
    EXPECT_EQ(FileType(u"folder\\"), 2); // "\" reads as "/"
}

TEST_F(FileQueryTest, LoadDirSortsByFoldedNameThenExactly)
{
    // Case is folded first, so "Sub" comes after "b.txt"; a plain byte order would put it before
    // "a.txt". "A.txt" and "a.txt" are equal when folded, and the exact comparison then puts the
    // capital first.
    for (const char* name : {"b.txt", "A.txt", "a.txt", ".hidden"})
        temp.Write(std::string("list/") + name, "");
    temp.MakeFolder("list/Sub");
    EXPECT_EQ(Utf8(LoadDir(u"list")), (std::vector<std::string>{".hidden", "A.txt", "a.txt", "b.txt", "Sub"}));
    // A missing folder and a path that is a file both give an empty list, the same as an empty
    // folder would.
    EXPECT_TRUE(LoadDir(u"missing").empty());
    EXPECT_TRUE(LoadDir(u"list/b.txt").empty());
}

TEST_F(FileQueryTest, CreateDirMakesMissingParentsOnlyWhenRecursive)
{
    EXPECT_FALSE(CreateDir(u"x/y/z"));
    EXPECT_TRUE(CreateDir(u"x/y/z", true));
    EXPECT_EQ(FileType(u"x/y/z"), 2);
    EXPECT_TRUE(CreateDir(Here("x/y/z"), true)); // already there
    // No flag is needed here because x/y exists from the recursive call above.
    EXPECT_TRUE(CreateDir(u"x/y/w"));
    temp.Write("file", "");
    EXPECT_FALSE(CreateDir(u"file/sub", true)); // a file in the way
    // With the flag, a folder that already exists counts as success, but a file of that name does
    // not count as the folder.
    EXPECT_FALSE(CreateDir(u"file"));
}

TEST_F(FileQueryTest, ReadFileOpensForReadingOnly)
{
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after "ab".
    temp.Write("data.bin", std::string("ab\0cd", 5));
    const auto stream = ReadFile(u"data.bin");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->path, u"data.bin"); // as passed in
    EXPECT_EQ(stream->GetSize(), 5u);
    EXPECT_EQ(stream->GetPosition(), 0u);
    EXPECT_TRUE(stream->canread);
    EXPECT_FALSE(stream->canwrite);
    EXPECT_EQ(stream->ReadString(), "ab");
    // ReadString stops at the zero byte and also consumes it: two letters and the terminator make
    // position 3.
    EXPECT_EQ(stream->GetPosition(), 3u);
    EXPECT_THROW(stream->Write("x", 1), std::runtime_error);
    EXPECT_FALSE(ReadFile(u"missing"));
    temp.MakeFolder("folder");
    EXPECT_FALSE(ReadFile(u"folder")); // a folder is not a file to read
}

TEST_F(FileQueryTest, WriteFileAndOpenFile)
{
    temp.Write("old.txt", "previous content");
    auto written = WriteFile(u"old.txt");
    ASSERT_TRUE(written);
    // The three ways to open differ in the path they leave on the stream: ReadFile keeps the name
    // as passed, WriteFile stores the resolved one, and OpenFile leaves it empty.
    EXPECT_EQ(written->path, Here("old.txt")); // resolved
    EXPECT_EQ(written->GetSize(), 0u);
    EXPECT_FALSE(written->canread);
    // The false leaves out the terminating zero, so the file holds exactly three bytes. The true
    // used further down adds it, which makes "xyz" four bytes long.
    written->WriteString("new", false);
    written->Close();
    EXPECT_EQ(temp.Read("old.txt"), "new");
    EXPECT_FALSE(WriteFile(u"missing/folder/file"));

    auto both = OpenFile(u"fresh.bin");
    ASSERT_TRUE(both);
    EXPECT_TRUE(temp.Exists("fresh.bin"));
    EXPECT_EQ(both->GetSize(), 0u);
    EXPECT_TRUE(both->canread && both->canwrite);
    EXPECT_EQ(both->path, u"");
    both->WriteString("xyz", true);
    // Writing left the position at the end, so it has to be moved back before reading. From offset
    // 1 the string runs up to the stored zero and gives "yz".
    both->Seek(1);
    EXPECT_EQ(both->ReadString(), "yz");
    // Dropping the last reference is enough to close the stream; the content is read from disk
    // right after.
    both.reset();
    EXPECT_EQ(temp.Read("fresh.bin"), std::string("xyz\0", 4));
    auto again = OpenFile(u"fresh.bin"); // an existing file is not truncated
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetSize(), 4u);
}

TEST_F(FileQueryTest, LoadStringAndLoadWString)
{
    temp.Write("bytes", std::string("\x01\x00\xFF", 3));
    EXPECT_EQ(LoadString(u"bytes"), std::string("\x01\x00\xFF", 3));
    EXPECT_EQ(LoadString(u"missing"), "");
    // FF FE marks UTF-16 in little-endian order, so 41 00 is 'A' and 42 00 is 'B'. The zero unit
    // 00 00 ends the text, and the 'C' behind it is dropped.
    temp.Write("utf16", std::string("\xFF\xFE\x41\x00\x42\x00\x00\x00\x43\x00", 10));
    EXPECT_EQ(LoadWString(u"utf16"), u"AB");
    // Without a mark the bytes are taken as UTF-8, where C3 A9 is the single character U+00E9.
    temp.Write("utf8", "h\xC3\xA9llo");
    EXPECT_EQ(LoadWString(u"utf8"), u"h\u00E9llo");
    temp.Write("zero", std::string("ab\0cd", 5));
    EXPECT_EQ(LoadWString(u"zero"), u"ab");
    // One byte is too short for a mark and FF is not valid UTF-8, so this throws. A missing file
    // gives an empty string instead.
    temp.Write("one", "\xFF");
    EXPECT_THROW(LoadWString(u"one"), std::range_error);
    EXPECT_EQ(LoadWString(u"missing"), u"");
}

TEST_F(FileQueryTest, FileSizeAndFileTimeOnDisk)
{
    temp.Write("five", "12345");
    EXPECT_EQ(FileSize(u"five"), 5u);
    EXPECT_EQ(FileSize(u"missing"), 0u);
    temp.MakeFolder("folder");
    // Missing files, folders and empty files all have size 0, so FileType is what tells them
    // apart.
    EXPECT_EQ(FileSize(u"folder"), 0u);
    ASSERT_TRUE(SetFileTime(u"five", 1000000000));
    EXPECT_EQ(FileTime(u"five"), 1000000000u);
    EXPECT_EQ(FileTime(u"missing"), 0u);
}

TEST_F(FileQueryTest, FileSizeIsZeroWhenTheDiskCannotTell)
{
    // A layer says the path is a file, but it has no size to give and the disk has no such file.
    auto layer = std::make_shared<FakeLayer>();
    layer->typeOverrides[Here("virtual.txt")] = 1;
    AddIOSystem(layer, true);
    EXPECT_EQ(FileType(Here("virtual.txt")), 1);
    EXPECT_EQ(FileSize(u"virtual.txt"), 0u);
    // The standard library's file_size reports an error as the largest possible value, which must
    // not reach the caller as a size.
    EXPECT_NE(FileSize(u"virtual.txt"), std::numeric_limits<uint64_t>::max());
}

TEST_F(FileQueryTest, FirstLayersComeBeforeTheDiskAndLastLayersAfterEverything)
{
    temp.Write("both.txt", "disk");
    auto first = std::make_shared<FakeLayer>();
    auto last = std::make_shared<FakeLayer>();
    first->files[u"both.txt"] = "first layer";
    last->files[u"both.txt"] = "last layer";
    last->files[u"only-last.txt"] = "last";
    AddIOSystem(first, true);
    AddIOSystem(last, false);

    const auto stream = ReadFile(u"both.txt");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->path, Here("both.txt")); // a first-layer stream carries the asked path, resolved
    EXPECT_EQ(LoadString(u"both.txt"), "first layer");
    // The count is remembered here because the comparison below is about the one load in between,
    // which the disk can answer.
    const int lastCalls = last->calls;
    // With the first layer emptied, the same name falls through to the disk.
    first->files.clear();
    EXPECT_EQ(LoadString(u"both.txt"), "disk");
    EXPECT_EQ(last->calls, lastCalls); // not asked for a file the disk has
    const auto fromLast = ReadFile(u"only-last.txt");
    ASSERT_TRUE(fromLast);
    EXPECT_EQ(fromLast->path, u"layer:only-last.txt"); // kept as the layer set it
    EXPECT_EQ(FileSize(u"only-last.txt"), 4u);
    EXPECT_EQ(FileType(u"only-last.txt"), 1);
}

TEST_F(FileQueryTest, ALayerCallingBackReachesOnlyTheOtherSources)
{
    temp.Write("real.txt", "on disk");
    auto layer = std::make_shared<FakeLayer>();
    WString seen;
    // The layer loads another file while it is itself being asked for one. It has no content of
    // its own for the redirected name, so the outer read still ends empty; what matters is the
    // text the inner load found.
    layer->onRead = [&seen](const WString& path) {
        if (path == u"redirected.txt")
            seen = LoadString(u"real.txt");
    };
    AddIOSystem(layer, true);
    EXPECT_FALSE(ReadFile(u"redirected.txt"));
    EXPECT_EQ(seen, u"on disk");
    // A second call would mean that the inner load had entered the layer again, which could
    // recurse without end for a layer that always calls back.
    EXPECT_EQ(layer->calls, 1); // the inner ReadFile skipped the layers
}

TEST_F(FileQueryTest, LoadDirMergesEverySource)
{
    temp.Write("mixed/disk.txt", "");
    auto first = std::make_shared<FakeLayer>();
    auto last = std::make_shared<FakeLayer>();
    first->listings[u"mixed"] = {u"zeta", u"Alpha"};
    last->listings[u"mixed"] = {u"disk.txt"};
    AddIOSystem(first, true);
    AddIOSystem(last, false);
    // The package lies in "mixed", so its top-level entry shows up as if it were a file of that
    // folder.
    auto package = std::make_shared<FakePackage>(Here("mixed/data.zip"),
                                                 std::map<WString, std::string>{{u"pack.txt", "p"}});
    Core::RegisterPackage(package);
    // Duplicates stay: the name is on disk and in a layer.
    EXPECT_EQ(Utf8(LoadDir(u"mixed")),
              (std::vector<std::string>{"Alpha", "disk.txt", "disk.txt", "pack.txt", "zeta"}));
    // The false leaves out the packages but not the layers: pack.txt is gone, while Alpha and zeta
    // stay.
    EXPECT_EQ(Utf8(LoadDir(u"mixed", false)), (std::vector<std::string>{"Alpha", "disk.txt", "disk.txt", "zeta"}));
}

TEST_F(FileQueryTest, PackagesAnswerForPathsInTheirFolder)
{
    temp.Write("Game/Data.zip", "archive");
    ASSERT_TRUE(SetFileTime(Here("Game/Data.zip"), 1200000000));
    auto package = std::make_shared<FakePackage>(
        Here("Game/Data.zip"), std::map<WString, std::string>{{u"textures/a.png", "png bytes"}});
    Core::RegisterPackage(package);

    const auto stream = ReadFile(Here("Game/Textures/a.png"));
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->canread);
    // A package is asked with the path below its own folder and in lower case: Game/Textures/a.png
    // becomes textures/a.png.
    EXPECT_EQ(package->asked.back(), u"textures/a.png");
    EXPECT_EQ(FileType(Here("Game/Textures/a.png")), 1);
    // The package has only the file entry; the folder is implied by the entry's path.
    EXPECT_EQ(FileType(Here("Game/Textures")), 2);
    EXPECT_EQ(FileType(Here("Game/Textures/a.png"), false), 0);
    EXPECT_EQ(FileSize(Here("Game/Textures/a.png")), 9u);
    EXPECT_EQ(FileTime(Here("Game/Textures/a.png")), 1200000000u); // the package file's time
    EXPECT_FALSE(ReadFile(Here("Game/Textures/a.png"), Core::READFILE_SKIP_PACKAGES));

    ASSERT_TRUE(ChangeDir(u"Game"));
    EXPECT_EQ(LoadString(u"Textures/a.png"), "png bytes"); // relative to the current folder
}

TEST_F(FileQueryTest, APackageIsNotAskedForAFolderThatOnlySharesItsNamePrefix)
{
    // "Games" is also the beginning of the text "Games2", so comparing prefixes without a
    // separator would send the wrong folder to this package. The query for Games/x comes first to
    // show that the package does answer for its own folder.
    auto package = std::make_shared<FakePackage>(Here("Games/Data.zip"),
                                                 std::map<WString, std::string>{{u"x", "inside"}});
    Core::RegisterPackage(package);
    EXPECT_EQ(FileType(Here("Games/x")), 1);
    package->asked.clear();
    EXPECT_EQ(FileType(Here("Games2/x")), 0);
    EXPECT_FALSE(ReadFile(Here("Games2/x")));
    EXPECT_TRUE(package->asked.empty());
}

// Registering does not keep a package alive: once its owner lets go, it disappears from the list
// and no longer answers.
TEST_F(FileQueryTest, ReleasedPackagesAreForgotten)
{
    auto package = std::make_shared<FakePackage>(Here("p.zip"), std::map<WString, std::string>{{u"m", "1"}});
    Core::RegisterPackage(package);
    EXPECT_EQ(Core::GetPackages().size(), 1u);
    package.reset();
    EXPECT_TRUE(Core::GetPackages().empty());
    EXPECT_EQ(FileType(u"m"), 0);
}
