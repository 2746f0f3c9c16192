/*
 * Checks reading, creating, changing and saving zip archives. The read tests mostly build a file
 * with Python or libzip, open it, and go from a name through Find to an index, which GetEntry,
 * Read and ReadPieces take. The write tests add or remove entries, call Save and open the path
 * again, since a second archive object shows what really reached the file. Each test works in its
 * own TempFolder, declared ahead of the archives so that it is destroyed after them.
 */
#include "io/ZipArchive.h"

#include "ZipFixtures.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <memory>

using Vornek::Core::ZipArchive;
using namespace ZipFixtures;

namespace
{
    // Reads a whole entry as text. Failures come back as marker strings, so a failed comparison
    // shows whether the entry was missing or could not be read. Find's result is passed on
    // unchecked, which relies on GetEntry refusing the index of an absent name.
    std::string ReadEntry(ZipArchive& archive, const std::string& name, const std::string& password = "")
    {
        const int64_t index = archive.Find(name);
        ZipArchive::Entry entry;
        if (!archive.GetEntry(index, entry))
            return "<missing>";
        std::string data(entry.size, '\0');
        return archive.Read(index, password, data.data(), data.size()) ? data : "<unreadable>";
    }

    // An archive whose one LZMA entry has a byte changed inside its compressed stream.
    bool WriteDamagedLzma(const std::filesystem::path& path, const std::string& name, const std::string& data)
    {
        if (!WriteWithPython(path, {{name, data, Method::Lzma}}))
            return false;
        std::string bytes = ReadWholeFile(path);
        // The first match is the name in the local header, with the data right behind it. An LZMA
        // entry starts with 9 bytes of its own, 4 for version and size and 5 of properties, and 40
        // more lead into the stream. For "a.txt" that is 30 + 5 + 9 + 40 = 84.
        const std::size_t payload = bytes.find(name) + name.size() + 9 + 40;
        // XOR with a nonzero value is certain to change the byte.
        bytes[payload] = static_cast<char>(bytes[payload] ^ 0x55);
        WriteWholeFile(path, bytes);
        return true;
    }

    // Text of exactly the given size that compresses well, as the lines repeat after 97. The last
    // line is cut off where the size is reached.
    std::string Repetitive(std::size_t size)
    {
        std::string data;
        for (std::size_t i = 0; data.size() < size; ++i)
            data += "line " + std::to_string(i % 97) + " of the packaged text\n";
        data.resize(size);
        return data;
    }
}

TEST(ZipArchiveRead, EveryMethodPythonWritesReadsBackExactly)
{
    TempFolder folder;
    const std::string big = Repetitive(200000);
    const std::vector<Member> members = {
        {"stored.txt", "plain bytes", Method::Store},
        {"dir/deflated.txt", big, Method::Deflate},
        {"dir/bzip2.txt", big, Method::Bzip2},
        {"lzma/big.txt", big, Method::Lzma},
        {"lzma/small.bin", std::string("\0\1\2\3", 4), Method::Lzma},
        {"lzma/empty.bin", "", Method::Lzma},
    };
    ASSERT_TRUE(WriteWithPython(folder / "all.zip", members));
    auto archive = ZipArchive::Open((folder / "all.zip").string());
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->Count(), 6);
    for (const Member& member : members)
        EXPECT_EQ(ReadEntry(*archive, member.name), member.data) << member.name;

    ZipArchive::Entry entry;
    ASSERT_TRUE(archive->GetEntry(archive->Find("dir/deflated.txt"), entry));
    EXPECT_EQ(entry.size, big.size());
    EXPECT_FALSE(entry.encrypted);
    // Zip times carry no zone. 12:30 read as UTC is 1589718600, and a shift of 14 hours is only
    // 50400 seconds, so the window holds in every zone.
    EXPECT_GT(entry.time, 1589000000u); // 2020-05-17 in any time zone
    EXPECT_LT(entry.time, 1590000000u);
}

TEST(ZipArchiveRead, DamagedLzmaDataFailsItsCrcCheck)
{
    TempFolder folder;
    ASSERT_TRUE(WriteDamagedLzma(folder / "lzma.zip", "a.txt", Repetitive(5000)));
    auto archive = ZipArchive::Open((folder / "lzma.zip").string());
    ASSERT_TRUE(archive);
    EXPECT_EQ(ReadEntry(*archive, "a.txt"), "<unreadable>");
}

TEST(ZipArchiveRead, PiecesHandOnEveryMethodInOrderAndStopWhenRefused)
{
    TempFolder folder;
    const std::string big = Repetitive(200000);
    const std::vector<Member> members = {
        {"stored.txt", big, Method::Store},           {"deflated.txt", big, Method::Deflate},
        {"bzip2.txt", big, Method::Bzip2},            {"lzma.txt", big, Method::Lzma},
        {"small.bin", std::string("\0\1\2\3", 4), Method::Lzma}, {"empty.bin", "", Method::Deflate},
    };
    ASSERT_TRUE(WriteWithPython(folder / "all.zip", members));
    auto archive = ZipArchive::Open((folder / "all.zip").string());
    ASSERT_TRUE(archive);
    for (const Member& member : members)
    {
        std::string joined;
        uint64_t largest = 0;
        // Collects the pieces in the order they arrive; the joined text proves that none is lost,
        // repeated or swapped, and largest that none exceeds the promised size.
        EXPECT_TRUE(archive->ReadPieces(archive->Find(member.name), "", [&](const void* bytes, uint64_t count) {
            joined.append(static_cast<const char*>(bytes), count);
            largest = std::max(largest, count);
            return true;
        })) << member.name;
        EXPECT_EQ(joined, member.data) << member.name;
        EXPECT_LE(largest, ZipArchive::PieceSize) << member.name;

        int pieces = 0;
        const bool stopped = archive->ReadPieces(archive->Find(member.name), "", [&](const void*, uint64_t) {
            ++pieces;
            return false;
        });
        // Refusing the first piece ends the reading with false after one call. An empty entry
        // hands on no piece, so nothing can be refused and it succeeds with a count of 0.
        EXPECT_EQ(stopped, member.data.empty()) << member.name;
        EXPECT_EQ(pieces, member.data.empty() ? 0 : 1) << member.name;
    }
}

TEST(ZipArchiveRead, PiecesOfDamagedDataOrAnotherSizeEndInFailure)
{
    TempFolder folder;
    const std::string text = Repetitive(5000);
    ASSERT_TRUE(WriteDamagedLzma(folder / "lzma.zip", "a.txt", text));

    // The stored entry's headers claim more than it holds.
    ASSERT_TRUE(WriteWithPython(folder / "stored.zip", {{"b.txt", text, Method::Store}}));
    std::string bytes = ReadWholeFile(folder / "stored.zip");
    // Patches the uncompressed size, at offset 22 of the local header and 24 of the central one,
    // in both places so that they agree. It is stored lowest byte first, so adding 5000 >> 8 = 19
    // to the second byte adds 4864 and claims 9864 bytes.
    for (std::size_t at : {bytes.find("PK\x03\x04") + 22, bytes.find("PK\x01\x02") + 24})
        bytes[at + 1] = static_cast<char>(bytes[at + 1] + (text.size() >> 8));
    WriteWholeFile(folder / "stored.zip", bytes);

    for (const auto& [file, name] : {std::pair{"lzma.zip", "a.txt"}, std::pair{"stored.zip", "b.txt"}})
    {
        auto archive = ZipArchive::Open((folder / file).string());
        ASSERT_TRUE(archive) << file;
        // Pieces may be handed on before the fault is found, so a caller must wait for the result
        // before trusting them. They may still not add up to more than the real text.
        uint64_t taken = 0;
        EXPECT_FALSE(archive->ReadPieces(archive->Find(name), "", [&](const void*, uint64_t count) {
            taken += count;
            return true;
        })) << file;
        EXPECT_LE(taken, text.size()) << file;
    }
}

TEST(ZipArchiveRead, EncryptedEntriesNeedTheirPassword)
{
    TempFolder folder;
    ASSERT_TRUE(WriteEncrypted(folder / "secret.zip",
        {{{"open.txt", "everyone", Method::Deflate}, ""}, {{"locked.txt", "only friends", Method::Deflate}, "pa55"}}));
    auto archive = ZipArchive::Open((folder / "secret.zip").string());
    ASSERT_TRUE(archive);
    ZipArchive::Entry entry;
    ASSERT_TRUE(archive->GetEntry(archive->Find("locked.txt"), entry));
    EXPECT_TRUE(entry.encrypted);
    EXPECT_EQ(ReadEntry(*archive, "locked.txt", "pa55"), "only friends");
    EXPECT_EQ(ReadEntry(*archive, "locked.txt", "wrong"), "<unreadable>");
    EXPECT_EQ(ReadEntry(*archive, "locked.txt"), "<unreadable>");
    // A password given for an entry that is not encrypted does no harm.
    EXPECT_EQ(ReadEntry(*archive, "open.txt", "pa55"), "everyone");
}

TEST(ZipArchiveWrite, AddRemoveAndSaveThroughTheFile)
{
    TempFolder folder;
    const std::string path = (folder / "new.zip").string();
    // Without the second argument a missing file is refused; with true it is created.
    EXPECT_FALSE(ZipArchive::Open(path));
    auto archive = ZipArchive::Open(path, true);
    ASSERT_TRUE(archive);
    // 22 bytes is the end record alone, which is all an archive without entries or comment
    // contains.
    EXPECT_EQ(ReadWholeFile(path).size(), 22u); // created at once as an empty archive
    const std::string text = Repetitive(10000);
    // No owner is passed along here; text is a local that outlives the Save below.
    EXPECT_GE(archive->Add("a/b.txt", nullptr, text.data(), text.size(), ""), 0);
    EXPECT_GE(archive->Add("c.txt", nullptr, "xyz", 3, "key"), 0);
    // A name already taken is refused, and the first entry stays: "xyz" is what c.txt holds after
    // reopening.
    EXPECT_EQ(archive->Add("c.txt", nullptr, "again", 5, ""), -1);
    ASSERT_TRUE(archive->Save());

    auto reopened = ZipArchive::Open(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(ReadEntry(*reopened, "a/b.txt"), text);
    EXPECT_EQ(ReadEntry(*reopened, "c.txt", "key"), "xyz");
    EXPECT_EQ(ReadEntry(*reopened, "c.txt"), "<unreadable>");

    // Each index is looked up right before its removal, not kept across a change to the archive.
    ASSERT_TRUE(reopened->Remove(reopened->Find("a/b.txt")));
    ASSERT_TRUE(reopened->Remove(reopened->Find("c.txt")));
    ASSERT_TRUE(reopened->Save());
    EXPECT_EQ(reopened->Count(), 0);
    EXPECT_EQ(ReadWholeFile(path).size(), 22u); // the package file stays, empty
}

// The archive alone keeps the added bytes alive: a save that cannot write leaves the file as it was, and the next
// save, after another change, writes everything.
TEST(ZipArchiveWrite, AFailedSaveKeepsTheAddedBytesForTheNextSave)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "Game");
    const std::string path = (folder / "Game" / "data.zip").string();
    auto archive = ZipArchive::Open(path, true);
    ASSERT_TRUE(archive);
    auto first = std::make_shared<std::string>(Repetitive(5000));
    ASSERT_GE(archive->Add("first.txt", first, first->data(), first->size(), ""), 0);
    // Copied while the test still holds the string; after the reset only the archive's reference
    // can keep it alive.
    const std::string expected = *first;
    first.reset();

    std::filesystem::rename(folder / "Game", folder / "Moved"); // no temporary file can be made beside it
    EXPECT_FALSE(archive->Save());
    // Looked up under the moved folder: still the empty archive written on creation.
    EXPECT_EQ(ReadWholeFile(folder / "Moved" / "data.zip").size(), 22u);
    // The archive object keeps its old path, so the folder must get its name back before the next
    // Save.
    std::filesystem::rename(folder / "Moved", folder / "Game");

    auto second = std::make_shared<std::string>("second");
    ASSERT_GE(archive->Add("second.txt", second, second->data(), second->size(), ""), 0);
    second.reset();
    ASSERT_TRUE(archive->Save());

    auto reopened = ZipArchive::Open(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(ReadEntry(*reopened, "first.txt"), expected);
    EXPECT_EQ(ReadEntry(*reopened, "second.txt"), "second");
}

TEST(ZipArchiveOpen, FilesThatAreNoArchiveAreRefused)
{
    TempFolder folder;
    // Starts with the signature of a local header, so the first four bytes alone must not be
    // enough to pass.
    WriteWholeFile(folder / "text.zip", "PK\3\4 but then nothing sensible at all");
    EXPECT_FALSE(ZipArchive::Open((folder / "text.zip").string()));
    // Creating covers the file only, not the folder it should go into.
    EXPECT_FALSE(ZipArchive::Open((folder / "missing-folder" / "x.zip").string(), true));
}
