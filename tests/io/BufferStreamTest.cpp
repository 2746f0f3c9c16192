/*
 * Tests streams that read and write through a buffer, and stream buffers, which go the other way
 * and present a range of a stream as a buffer. Plain, static and stream-backed buffers sit under
 * the same stream calls, so the tests check where bytes land, how positions move and which
 * operations are refused. Several streams may share one buffer's bytes and size, while each keeps
 * its own position.
 */
#include "io/BufferStream.h"

#include "core/CoreState.h"
#include "io/Buffer.h"
#include "io/StreamBuffer.h"
#include "tests/io/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class BufferStreamTest : public ::testing::Test
    {
    protected:
        // Runs before each test, so that none of them works with core state set up by an earlier
        // one.
        void SetUp() override { Core::ReplaceCoreState(nullptr); }
    };
}

TEST_F(BufferStreamTest, WritingGrowsTheBufferAndReadingGivesItBack)
{
    auto stream = CreateBufferStream();
    EXPECT_EQ(stream->GetSize(), 0u);
    EXPECT_TRUE(stream->canread && stream->canwrite);
    stream->WriteInt(7);
    EXPECT_EQ(stream->GetSize(), 4u);
    EXPECT_EQ(stream->GetPosition(), 4u);
    EXPECT_EQ(stream->data->GetSize(), 4u);
    stream->Seek(0);
    EXPECT_EQ(stream->ReadInt(), 7);
}

TEST_F(BufferStreamTest, StreamsOverOneBufferSeeEachOthersWrites)
{
    auto buffer = CreateBuffer(0);
    auto writer = CreateBufferStream(buffer, u"shared.bin");
    auto reader = CreateBufferStream(buffer);
    EXPECT_EQ(writer->path, u"shared.bin");
    writer->WriteString(String("hello"), true);
    // Five letters and the terminating zero make 6 bytes. The reader was made while the buffer was
    // empty, so it must ask the buffer for its current size.
    EXPECT_EQ(reader->GetSize(), 6u);
    EXPECT_EQ(reader->ReadString(), "hello");
    EXPECT_EQ(writer->GetPosition(), 6u);
}

TEST_F(BufferStreamTest, AClosedStreamReadsAndWritesNothingButKeepsItsPosition)
{
    auto buffer = CreateBuffer(8);
    auto stream = CreateBufferStream(buffer);
    stream->Seek(5);
    stream->Close();
    EXPECT_EQ(stream->data, nullptr);
    EXPECT_EQ(stream->GetSize(), 0u);
    EXPECT_TRUE(stream->Eof());
    EXPECT_EQ(stream->GetPosition(), 5u);
    char byte = 'x';
    EXPECT_EQ(stream->Read(&byte, 1), 0u);
    EXPECT_EQ(stream->Write(&byte, 1), 0u);
    EXPECT_EQ(buffer.use_count(), 1) << "the buffer lives on with its other owners only";
}

TEST_F(BufferStreamTest, StaticBankIsWritableOnlyWithinItsSize)
{
    char memory[4] = {};
    auto stream = CreateBufferStream(CreateStaticBuffer(memory, 4));
    // The low byte is stored first, so 0x4241 becomes "AB" and 0x4443 becomes "CD". These fill the
    // 4 bytes exactly, and the next byte would need a resize.
    stream->WriteShort(0x4241);
    stream->WriteShort(0x4443);
    EXPECT_EQ(std::string(memory, 4), "ABCD");
    EXPECT_EQ(ErrorOf([&] { stream->WriteByte(1); }), "Cannot resize static bank.");
    EXPECT_EQ(stream->GetSize(), 4u);
}

TEST_F(BufferStreamTest, ABufferShrunkBelowThePositionReadsNothing)
{
    auto buffer = CreateBuffer(16);
    auto stream = CreateBufferStream(buffer);
    stream->Seek(12);
    // Shrinking leaves the stream's position at 12, now past the end. Reading there yields 0 and
    // does not move it, while writing one byte at 12 makes the size 13.
    buffer->Resize(4);
    EXPECT_TRUE(stream->Eof());
    EXPECT_EQ(stream->ReadByte(), 0);
    EXPECT_EQ(stream->GetPosition(), 12u);
    stream->WriteByte(9);
    EXPECT_EQ(buffer->GetSize(), 13u) << "a write there grows the buffer to reach it";
}

TEST_F(BufferStreamTest, AWindowOnAnotherStreamServesAsItsBuffer)
{
    TempFolder temp;
    auto file = OpenFileStream(temp, "0123456789");
    // The window covers file offsets 2 to 6. There is no terminating zero, so the string ends
    // where the window does, and position 1 in the stream is offset 3 in the file.
    auto stream = CreateBufferStream(CreateStreamBuffer(file, 2, 5));
    EXPECT_EQ(stream->ReadString(), "23456");
    stream->Seek(1);
    stream->WriteByte('x');
    EXPECT_EQ(Contents(*file), "012x456789");
}

TEST_F(BufferStreamTest, ManySmallWritesReallocateRarely)
{
    auto stream = CreateBufferStream();
    std::set<const char*> blocks;
    for (int i = 0; i < 100000; ++i)
    {
        stream->WriteByte(static_cast<uint8_t>(i));
        // The set grows only when the data moves to an address not seen before, so its size stands
        // for the number of reallocations.
        blocks.insert(stream->data->Data());
    }
    EXPECT_EQ(stream->GetSize(), 100000u);
    EXPECT_LT(blocks.size(), 60u) << "growth is geometric, not one reallocation per write";
    stream->Seek(99999);
    EXPECT_EQ(stream->ReadByte(), static_cast<uint8_t>(99999));
}

TEST_F(BufferStreamTest, StreamBufferWindowSeeksAndSeeksBack)
{
    TempFolder temp;
    std::string bytes;
    for (int i = 0; i < 30; ++i)
        bytes.push_back(static_cast<char>('A' + i % 26));
    auto file = OpenFileStream(temp, bytes);
    auto window = CreateStreamBuffer(file, 10, 10);
    ASSERT_TRUE(window);
    // Peeking has to move the shared file to offset 10 to read 'K', the eleventh letter. The
    // position set here shows that it is put back afterwards.
    file->Seek(3);
    EXPECT_EQ(window->PeekByte(0), 'K');
    EXPECT_EQ(file->GetPosition(), 3u);
    EXPECT_EQ(ErrorOf([&] { window->PeekByte(10); }), "Illegal buffer offset.");
    EXPECT_EQ(window->Data(), nullptr);
    EXPECT_FALSE(window->Resize(20));
    EXPECT_EQ(window->GetSize(), 10u);

    // Window offset 2 is file offset 12, and the low byte 0x31, which is '1', goes first.
    window->PokeInt(2, 0x34333231);
    EXPECT_EQ(Contents(*file).substr(12, 4), "1234");
    window->Clear();
    EXPECT_EQ(file->GetPosition(), 20u) << "Clear leaves the stream after the window";
    EXPECT_EQ(Contents(*file).substr(10, 10), std::string(10, '\0'));
}

TEST_F(BufferStreamTest, StreamBufferCopiesIntoBuffersAndWindows)
{
    TempFolder temp;
    auto file = OpenFileStream(temp, "abcdefghij");
    auto window = CreateStreamBuffer(file);
    ASSERT_TRUE(window);
    auto plain = CreateBuffer(4);
    window->CopyTo(2, plain, 0, 4);
    EXPECT_EQ(std::string(plain->Data(), 4), "cdef");
    EXPECT_EQ(file->GetPosition(), 6u) << "the stream is left after the copied bytes";

    auto other = OpenFileStream(temp, "0123456789");
    auto otherWindow = CreateStreamBuffer(other, 5, 5);
    window->CopyTo(0, otherWindow, 1, 3);
    // Offset 1 in a window that starts at 5 is file offset 6.
    EXPECT_EQ(Contents(*other).substr(6, 3), "abc");
    // Source bytes 0 to 3 and target bytes 2 to 5 share 2 and 3, so the copy is refused. The next
    // one fails because 8 plus 4 passes the window's 10 bytes.
    EXPECT_EQ(ErrorOf([&] { window->CopyTo(0, window, 2, 4); }), "Memory copy overlap.");
    EXPECT_EQ(ErrorOf([&] { window->CopyTo(8, plain, 0, 4); }), "Illegal buffer offset.");

    // Streams read into and write from a window byte by byte.
    auto source = CreateBufferStream();
    source->WriteString(String("WXYZ"), false);
    source->Seek(0);
    // The four bytes land at file offsets 5 to 8, leaving the final 9 alone. The later write
    // starts at window offset 1 and so skips the W.
    EXPECT_EQ(source->Read(otherWindow, 0, 4), 4u);
    EXPECT_EQ(Contents(*other), "01234WXYZ9");
    auto sink = CreateBufferStream();
    EXPECT_EQ(sink->Write(otherWindow, 1, 3), 3u);
    EXPECT_EQ(Contents(*sink), "XYZ");
}

TEST_F(BufferStreamTest, StreamBufferNeedsAStreamAndAWindowInsideIt)
{
    TempFolder temp;
    auto file = OpenFileStream(temp, "abc");
    EXPECT_EQ(CreateStreamBuffer(nullptr), nullptr);
    EXPECT_EQ(CreateStreamBuffer(CreateBufferStream()), nullptr) << "an empty stream";
    EXPECT_EQ(CreateStreamBuffer(file, 0, 0), nullptr);
    EXPECT_EQ(CreateStreamBuffer(file, 1, 3), nullptr);
    // Adding 2 to this offset wraps round to 1, which would look as if it lay inside the 3 byte
    // file, so the bounds check must not rely on the plain sum.
    EXPECT_EQ(CreateStreamBuffer(file, UINT64_MAX, 2), nullptr);
    EXPECT_EQ(CreateStreamBuffer(file, 1, 2)->GetSize(), 2u);
    // Built directly and not through CreateStreamBuffer, this one has no stream: Clear must return
    // without touching anything, and offset 0 is already out of range.
    StreamBuffer unattached;
    unattached.Clear();
    EXPECT_EQ(ErrorOf([&] { unattached.PeekByte(0); }), "Illegal buffer offset.");
}
