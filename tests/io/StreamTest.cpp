/*
 * Runs one set of tests over two kinds of stream, a file in a temporary folder and a buffer in
 * memory, so both must give the same bytes, positions and text. The StreamKinds tests get their
 * stream from Over, which passes the test parameter on to MakeStream; where the kinds differ,
 * IsFile picks the expected outcome. The plain tests after them cover file streams: permissions,
 * flushing, large sizes, the read-ahead window and a file that shrinks. Contents rewinds the
 * stream and leaves it at the end, so position checks come before it.
 */
#include "core/Stream.h"

#include "core/CoreState.h"
#include "core/FileQueries.h"
#include "core/Events.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "tests/io/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class StreamKinds : public ::testing::TestWithParam<StreamKind>
    {
    protected:
        // The plain tests below have no fixture and make this same call themselves.
        void SetUp() override { Core::ReplaceCoreState(nullptr); }

        std::shared_ptr<Stream> Over(const std::string& bytes) { return MakeStream(GetParam(), temp, bytes); }
        bool IsFile() const { return GetParam() == StreamKind::File; }

        // Destroyed with the fixture, after the test body's own streams are gone, so the folder
        // outlives the files opened in it. The plain tests get the same order by declaring the
        // folder before the stream.
        TempFolder temp;
    };

    // Takes ints because a char list would reject 0xFE as a narrowing constant where char is
    // signed. Zero bytes are kept, which a C string literal would cut off.
    std::string Bytes(std::initializer_list<int> values)
    {
        std::string bytes;
        for (const int value : values)
            bytes.push_back(static_cast<char>(value));
        return bytes;
    }
}

INSTANTIATE_TEST_SUITE_P(Stream, StreamKinds, ::testing::Values(StreamKind::File, StreamKind::Buffer), KindName);

TEST_P(StreamKinds, TypedWritesGiveLittleEndianBytesWithoutLengthPrefixes)
{
    struct Case
    {
        const char* what;
        std::function<void(Stream&)> write;
        std::string bytes;
    };
    // Expected bytes run from low to high: -2 is 0xFFFFFFFE and gives FE FF FF FF, and -1.5f is
    // 0xBFC00000 and gives 00 00 C0 BF. Narrow lines end with CR LF, but wide lines end with a
    // single LF unit.
    const Case cases[] = {
        {"byte", [](Stream& s) { s.WriteByte(0xFE); }, Bytes({0xFE})},
        {"short", [](Stream& s) { s.WriteShort(0xBEEF); }, Bytes({0xEF, 0xBE})},
        {"int", [](Stream& s) { s.WriteInt(-2); }, Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
        {"float", [](Stream& s) { s.WriteFloat(-1.5f); }, Bytes({0, 0, 0xC0, 0xBF})},
        {"double", [](Stream& s) { s.WriteDouble(0.5); }, Bytes({0, 0, 0, 0, 0, 0, 0xE0, 0x3F})},
        {"terminated text", [](Stream& s) { s.WriteString(String("ab"), true); }, Bytes({'a', 'b', 0})},
        {"bare text", [](Stream& s) { s.WriteString(String("ab"), false); }, "ab"},
        {"wide text", [](Stream& s) { s.WriteString(WString(u"a\u20ac"), true); }, Bytes({'a', 0, 0xAC, 0x20, 0, 0})},
        {"line", [](Stream& s) { s.WriteLine(String("x")); }, Bytes({'x', 13, 10})},
        {"wide line", [](Stream& s) { s.WriteLine(WString(u"x")); }, Bytes({'x', 0, 10, 0})},
    };
    for (const Case& c : cases)
    {
        auto stream = Over("");
        c.write(*stream);
        EXPECT_EQ(stream->GetSize(), c.bytes.size()) << c.what;
        EXPECT_EQ(stream->GetPosition(), c.bytes.size()) << c.what;
        EXPECT_EQ(Contents(*stream), c.bytes) << c.what;
    }
}

TEST_P(StreamKinds, TypedReadsGiveBackWhatWasWritten)
{
    auto stream = Over("");
    stream->WriteByte(7);
    // The largest 16-bit value, which must come back as 65535 and not as -1.
    stream->WriteShort(65535);
    stream->WriteInt(-100000);
    stream->WriteFloat(2.25f);
    stream->WriteDouble(-1e-300);
    // Both texts are written with their terminator, since that is what tells the reads below where
    // each one stops. The wide text holds a surrogate pair, so one character takes two units.
    stream->WriteString(String("text"), true);
    stream->WriteString(WString(u"w\U0001F600"), true);
    stream->Seek(0);
    EXPECT_EQ(stream->ReadByte(), 7);
    EXPECT_EQ(stream->ReadShort(), 65535);
    EXPECT_EQ(stream->ReadInt(), -100000);
    EXPECT_EQ(stream->ReadFloat(), 2.25f);
    EXPECT_EQ(stream->ReadDouble(), -1e-300);
    EXPECT_EQ(stream->ReadString(), "text");
    EXPECT_EQ(stream->ReadWString(), WString(u"w\U0001F600"));
    EXPECT_TRUE(stream->Eof());
}

TEST_P(StreamKinds, FixedSizeReadsGiveZeroWithoutMovingWhenTooFewBytesRemain)
{
    // Three bytes are one too few for an int, so nothing is consumed. After the seek to 2 a single
    // byte is left, one too few for a short.
    auto stream = Over("abc");
    EXPECT_EQ(stream->ReadInt(), 0);
    EXPECT_EQ(stream->ReadFloat(), 0.0f);
    EXPECT_EQ(stream->ReadDouble(), 0.0);
    EXPECT_EQ(stream->GetPosition(), 0u);
    stream->Seek(2);
    EXPECT_EQ(stream->ReadShort(), 0);
    EXPECT_EQ(stream->GetPosition(), 2u);
}

TEST_P(StreamKinds, ReadByteAtTheEndRaisesOnFilesAndGivesZeroOnBuffers)
{
    auto stream = Over("abc");
    EXPECT_EQ(stream->ReadByte(), 'a');
    EXPECT_EQ(stream->ReadByte(), 'b');
    EXPECT_EQ(stream->ReadByte(), 'c');
    // Unlike the wider typed reads, ReadByte raises at the end of a file. In both kinds the
    // position stays at 3.
    if (IsFile())
        EXPECT_EQ(ErrorOf([&] { stream->ReadByte(); }), "End of file reached");
    else
        EXPECT_EQ(stream->ReadByte(), 0);
    EXPECT_EQ(stream->GetPosition(), 3u);
}

TEST_P(StreamKinds, ReadPastTheEndRaisesOnFilesAndIsShortOnBuffers)
{
    auto stream = Over("abcdef");
    stream->Seek(4);
    char bytes[4] = {};
    // Four bytes are asked for and two remain. A file read is all or nothing, while a buffer read
    // hands over the two it has and returns that count.
    if (IsFile())
    {
        EXPECT_EQ(ErrorOf([&] { stream->Read(bytes, 4); }), "End of file reached");
        EXPECT_EQ(stream->GetPosition(), 4u) << "nothing is read";
    }
    else
    {
        EXPECT_EQ(stream->Read(bytes, 4), 2u);
        EXPECT_EQ(std::string(bytes, 2), "ef");
    }
    EXPECT_EQ(stream->Read(bytes, 0), 0u);
}

TEST_P(StreamKinds, LinesEndAtCrLfLoneCrLoneLfOrZero)
{
    struct Case
    {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // Only CR followed by LF counts as one ending: "\n\r" is two, which puts an empty line between
    // "a" and "b". An ending at the very end opens no further line, so "a\r" is one line and
    // "a\n\n" is two.
    const Case cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {std::string("a\0b", 3), {"a", "b"}},
        {"abc", {"abc"}},
        {"a\r", {"a"}},
        {"a\n\n", {"a", ""}},
    };
    for (const Case& c : cases)
    {
        auto stream = Over(c.bytes);
        std::vector<std::string> lines;
        while (!stream->Eof())
            lines.push_back(stream->ReadLine());
        EXPECT_EQ(lines, c.lines) << c.bytes;
        // At the end ReadLine gives empty text for both kinds, where ReadByte would raise on a
        // file.
        EXPECT_EQ(stream->ReadLine(), "");
    }
}

TEST_P(StreamKinds, WideLinesEndAtTheSameUnits)
{
    auto stream = Over("");
    // The std::u16string leaves out the literal's terminating zero, which would otherwise be
    // written as one more unit.
    for (const char16_t unit : std::u16string(u"ab\r\ncd\re\n\rf"))
        stream->WriteShort(unit);
    stream->WriteByte('!'); // a lone last byte
    stream->Seek(0);
    std::vector<WString> lines;
    // The loop stops only at the end of the stream and exactly five lines are expected, so the
    // read that gives "f" must also use up the lone byte.
    while (!stream->Eof())
        lines.push_back(stream->ReadWLine());
    EXPECT_EQ(lines, (std::vector<WString>{u"ab", u"cd", u"e", u"", u"f"}));
}

TEST_P(StreamKinds, ReadStringStopsAtItsLengthOrItsTerminator)
{
    auto stream = Over("abcdef");
    EXPECT_EQ(stream->ReadString(3), "abc");
    EXPECT_EQ(stream->GetPosition(), 3u);
    // Without a length the read goes on to a terminator or to the end of the stream, here the end.
    EXPECT_EQ(stream->ReadString(), "def");
    EXPECT_EQ(stream->ReadString(), "");

    stream = Over(std::string("ab\0cd", 5));
    // A length of 0 means no limit, not an empty read. The position 3 shows that the terminator is
    // consumed though it is not returned.
    EXPECT_EQ(stream->ReadString(0), "ab");
    EXPECT_EQ(stream->GetPosition(), 3u);
}

TEST_P(StreamKinds, AlignPadsTheEndWithZeros)
{
    auto stream = Over("0123456789");
    // Ten bytes grow to twelve, the next multiple of 4. The padding goes after the last byte even
    // though the position is still at the start, and the position then moves to the new end.
    EXPECT_TRUE(stream->Align(4));
    EXPECT_EQ(stream->GetSize(), 12u);
    EXPECT_EQ(stream->GetPosition(), 12u);
    EXPECT_EQ(Contents(*stream), std::string("0123456789\0\0", 12));
    stream->Seek(1);
    EXPECT_TRUE(stream->Align(2));
    EXPECT_EQ(stream->GetSize(), 12u) << "already aligned: nothing written";
    EXPECT_EQ(stream->GetPosition(), 1u);
    // A negative alignment is refused, while 0 succeeds.
    EXPECT_FALSE(stream->Align(-4));
    EXPECT_TRUE(stream->Align(0));
}

TEST_P(StreamKinds, SeekingToTheSizeIsTheEndAndOneFurtherRaises)
{
    auto stream = Over("abc");
    stream->Seek(3);
    EXPECT_TRUE(stream->Eof());
    EXPECT_EQ(ErrorOf([&] { stream->Seek(4); }),
              IsFile() ? "Seek position outside of file bounds." : "BufferStream overrun error.");
    EXPECT_EQ(stream->GetPosition(), 3u);
}

TEST_P(StreamKinds, BufferReadsAndWritesAreBoundedByTheBuffer)
{
    auto stream = Over("abcdef");
    auto buffer = CreateBuffer(4);
    // Offset 1 plus 4 bytes would end at 5 in a buffer of 4. The refused read must not move the
    // stream, since the next one still starts at "abc".
    EXPECT_EQ(ErrorOf([&] { stream->Read(buffer, 1, 4); }), "Illegal stream read size.");
    EXPECT_EQ(stream->Read(buffer, 1, 3), 3u);
    EXPECT_EQ(buffer->PeekString(1).substr(0, 3), "abc");
    EXPECT_EQ(ErrorOf([&] { stream->Write(buffer, 2, 3); }), "Illegal stream write size.");
    // Buffer bytes 1 and 2 are "ab" and the stream stands at 3, so they replace "de" and leave the
    // "f".
    EXPECT_EQ(stream->Write(buffer, 1, 2), 2u);
    EXPECT_EQ(Contents(*stream), "abcabf");
}

TEST_P(StreamKinds, AClosedStreamIsEmpty)
{
    auto stream = Over("abc");
    stream->Close();
    EXPECT_EQ(stream->GetSize(), 0u);
    EXPECT_TRUE(stream->Eof());
    stream->Close(); // closing twice does nothing
    EXPECT_EQ(stream->ReadInt(), 0);
}

TEST(FileStream, WritingAfterReadingKeepsBothInStep)
{
    Core::ReplaceCoreState(nullptr);
    TempFolder temp;
    const WString path(temp.Write("both", "abcdef"));
    auto stream = OpenFile(path);
    // The low byte comes first, so 'a' is the low half. From here each call carries on at the
    // shared position: X replaces c at 2, d is read at 3, YZ replaces ef, and only the '!' makes
    // the file longer.
    EXPECT_EQ(stream->ReadShort(), 'a' | ('b' << 8));
    stream->WriteByte('X');
    EXPECT_EQ(stream->ReadByte(), 'd');
    stream->WriteString(String("YZ"), false);
    EXPECT_EQ(stream->GetSize(), 6u);
    stream->WriteByte('!');
    EXPECT_EQ(stream->GetSize(), 7u);
    EXPECT_EQ(Contents(*stream), "abXdYZ!");
    stream->Close();
    EXPECT_EQ(temp.Read("both"), "abXdYZ!") << "Close flushes";
}

TEST(FileStream, PermissionsAreEnforced)
{
    Core::ReplaceCoreState(nullptr);
    TempFolder temp;
    auto readOnly = OpenFileStream(temp, "abcd", Access::ReadOnly);
    // The two write calls report a missing permission differently: WriteInt raises, while
    // WriteByte prints a line and returns false, hence the captured output.
    EXPECT_EQ(ErrorOf([&] { readOnly->WriteInt(1); }), "Stream has no write permission.");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(readOnly->WriteByte(1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Stream does not have write permission\n");

    auto writeOnly = OpenFileStream(temp, "abcd", Access::WriteOnly);
    EXPECT_EQ(writeOnly->GetSize(), 0u) << "WriteFile empties the file";
    writeOnly->WriteInt(5);
    writeOnly->Seek(0);
    EXPECT_EQ(ErrorOf([&] { writeOnly->ReadByte(); }), "Stream has no read permission.");
    char byte = 0;
    // Asking for no bytes returns 0 before the permission is looked at, so this does not raise as
    // the ReadByte above does.
    EXPECT_EQ(writeOnly->Read(&byte, 0), 0u);
    EXPECT_EQ(Stream().Read(&byte, 0), 0u) << "no file, no permission, nothing asked";
}

TEST(FileStream, FlushNeedsAFile)
{
    Core::ReplaceCoreState(nullptr);
    EXPECT_EQ(ErrorOf([] { Stream().Flush(); }), "Assert failed.");
    EXPECT_EQ(ErrorOf([] { CreateBufferStream()->Flush(); }), "Assert failed.");
}

TEST(FileStreamSlow, SizesAndPositionsBeyondFourGibibytesDoNotWrap)
{
    Core::ReplaceCoreState(nullptr);
    TempFolder temp;
    // 5 GiB and 3 bytes, that is 5368709123; cut to 32 bits it would read as 1073741827. The
    // length is set by resize_file, so the test itself writes only a few bytes.
    const uint64_t large = (uint64_t(5) << 30) + 3;
    const std::string path = temp.Write("large", "");
    std::filesystem::resize_file(path, large);
    const auto opened = OpenFile(WString(path));
    ASSERT_TRUE(opened);
    Stream& stream = *opened;
    EXPECT_EQ(stream.GetSize(), large);
    stream.Seek(large - 3);
    EXPECT_EQ(stream.GetPosition(), large - 3);
    // The four bytes start 3 before the end, so the file grows by exactly one.
    stream.WriteInt(0x11223344);
    EXPECT_EQ(stream.GetSize(), large + 1);
    // Just past the largest signed 32-bit offset, so a position held in an int would turn
    // negative.
    stream.Seek((uint64_t(1) << 31) + 5);
    stream.WriteInt(77);
    stream.Seek(large - 3);
    EXPECT_EQ(stream.ReadInt(), 0x11223344);
    stream.Seek((uint64_t(1) << 31) + 5);
    EXPECT_EQ(stream.ReadInt(), 77);
    // The size is now 5 GiB and 4 bytes, so 4092 bytes of padding are added.
    EXPECT_TRUE(stream.Align(4096));
    EXPECT_EQ(stream.GetSize() % 4096, 0u);
}

namespace
{
    // One step on a file stream and on a copy of the file's bytes: seek, read or write `count` bytes at `at`.
    struct WindowStep
    {
        enum Kind
        {
            Read,
            Write,
        } kind;
        uint64_t at;
        // Read steps must lie wholly inside the model as it is at that point, since the test
        // asserts that the full count is returned.
        uint64_t count;
    };

    // The bytes repeat every 251 places and differ within each such run. As 251 does not divide a
    // power of two, data taken from the wrong block does not match: offset 16384 falls 69 places
    // into a run.
    std::string Pattern(std::size_t size, int salt)
    {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(salt)) % 251);
        return bytes;
    }
}

// Reads are served from a read-ahead window; short and long reads, reads across its edge, seeks in and out of it
// and writes between them must still see and leave exactly the file's bytes.
TEST(FileStream, ReadsWritesAndSeeksAroundTheReadAheadWindowMatchTheFile)
{
    Core::ReplaceCoreState(nullptr);
    TempFolder temp;
    std::string model = Pattern(40000, 0);
    auto stream = OpenFile(WString(temp.Write("window", model)));
    ASSERT_TRUE(stream);
    // The order matters. The write at 9 is followed by a read just behind it and then by one that
    // covers it; the read at 16380 crosses offset 16384; the write at 40000 extends the file, and
    // the read at 39998 takes two old bytes and six new ones.
    const std::vector<WindowStep> steps = {
        {WindowStep::Read, 0, 4},         {WindowStep::Read, 100, 8},      {WindowStep::Read, 108, 20000},
        {WindowStep::Read, 20108, 4},     {WindowStep::Read, 5, 4},        {WindowStep::Write, 9, 3},
        {WindowStep::Read, 12, 4},        {WindowStep::Read, 4, 12},       {WindowStep::Read, 16380, 8},
        {WindowStep::Read, 16388, 16384}, {WindowStep::Write, 16390, 100}, {WindowStep::Read, 16300, 300},
        {WindowStep::Read, 39990, 10},    {WindowStep::Write, 40000, 6},   {WindowStep::Read, 39998, 8},
        {WindowStep::Read, 30000, 1},     {WindowStep::Write, 30001, 1},   {WindowStep::Read, 29999, 4},
    };
    // Raised before each write, so the salts are 2 to 5. The file's own pattern has salt 0, and
    // every written byte here differs from the one it replaces, so a lost write shows.
    int salt = 1;
    for (const WindowStep& step : steps)
    {
        const std::string where = std::to_string(step.at) + "+" + std::to_string(step.count);
        stream->Seek(step.at);
        if (step.kind == WindowStep::Read)
        {
            std::string read(step.count, '\0');
            ASSERT_EQ(stream->Read(read.data(), step.count), step.count) << where;
            EXPECT_TRUE(read == model.substr(step.at, step.count)) << "read " << where;
        }
        else
        {
            const std::string written = Pattern(step.count, ++salt);
            stream->Write(written.data(), step.count);
            // Only a write that runs past the end makes the model longer, as 40000+6 does; the
            // maximum keeps writes inside it from cutting it short.
            model.resize(std::max<std::size_t>(model.size(), step.at + step.count));
            model.replace(step.at, step.count, written);
        }
        EXPECT_EQ(stream->GetPosition(), step.at + step.count) << where;
        EXPECT_EQ(stream->GetSize(), model.size()) << where;
    }
    stream->Close();
    EXPECT_TRUE(temp.Read("window") == model) << "the file holds every write";
}

// A file that shrinks under a stream: a read that the file cannot satisfy raises and leaves the position where it
// was, and the next read within the file still works.
TEST(FileStream, AReadTheShrunkFileCannotGiveRaisesAndKeepsThePosition)
{
    Core::ReplaceCoreState(nullptr);
    TempFolder temp;
    const std::string bytes = Pattern(40000, 0);
    auto stream = OpenFileStream(temp, bytes, Access::ReadOnly);
    EXPECT_EQ(stream->ReadByte(), static_cast<uint8_t>(bytes[0]));
    std::filesystem::resize_file(stream->path.ToUtf8String(), 20000);
    // The stream still goes by the size it had before the file shrank: 30000 is beyond the new
    // end, yet this seek must succeed for the read to be the step that fails.
    stream->Seek(30000);
    int32_t value = 0;
    EXPECT_EQ(ErrorOf([&] { stream->Read(&value, 4); }), "Stream read error: unexpected end of file");
    EXPECT_EQ(stream->GetPosition(), 30000u);
    // These 1000 bytes end exactly at the new size of 20000.
    stream->Seek(19000);
    std::string tail(1000, '\0');
    stream->Read(tail.data(), tail.size());
    EXPECT_TRUE(tail == bytes.substr(19000, 1000));
    std::string across(20000, '\0');
    stream->Seek(10000);
    // The first half of this range still exists and the second half does not. The whole read
    // raises, and the position stays at 10000 instead of moving over the bytes that could be read.
    EXPECT_EQ(ErrorOf([&] { stream->Read(across.data(), across.size()); }),
        "Stream read error: unexpected end of file");
    EXPECT_EQ(stream->GetPosition(), 10000u);
}
