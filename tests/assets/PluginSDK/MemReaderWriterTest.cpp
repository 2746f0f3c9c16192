/*
 * Checks a bounds-checked reader over a caller's bytes and a writer that grows its own block or
 * works inside a fixed one. Both report failure by throwing a C string, which Thrown turns into
 * ordinary text, so one comparison covers both the throw and its message. The tests then look at
 * position, size and block again, because a refused call must leave them as they were.
 */
#include "assets/PluginSDK/MemReader.h"
#include "assets/PluginSDK/MemWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using PluginSDK::MemReader;
using PluginSDK::MemWriter;

namespace
{
    // The C string a failure throws, or "" when nothing was thrown.
    std::string Thrown(const std::function<void()>& action)
    {
        // Only C strings are caught; an exception of another type leaves the helper and fails the
        // test.
        try
        {
            action();
        }
        catch (const char* message)
        {
            return message;
        }
        return "";
    }

    // Takes GetSize bytes from the start of the block, so embedded zeros are kept and the write
    // position plays no part. The writer must still hold its block.
    std::string ReadAll(MemWriter& writer)
    {
        return std::string(static_cast<const char*>(writer.GetData()), writer.GetSize());
    }
}

TEST(MemReader, ReadingTheBytesLeftSucceedsAndOneMoreThrowsWithoutMoving)
{
    const char data[] = {1, 2, 3, 4};
    MemReader reader(data, 4);
    EXPECT_EQ(reader.Read<uint16_t>(), 0x0201);
    char rest[2];
    reader.Read(rest, 2);
    EXPECT_EQ(reader.GetPosition(), 4u);
    // The reader prints the message as well as throwing it, so stdout is captured to compare the
    // text.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Thrown([&] { reader.Read(rest, 1); }), "Memory accessed outside of bounds.");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Memory accessed outside of bounds.");
    EXPECT_EQ(reader.GetPosition(), 4u);
    reader.Seek(1);
    // From position 1, adding UINT64_MAX wraps to 0, which a plain check of position plus size
    // would accept.
    EXPECT_EQ(Thrown([&] { reader.Read(rest, UINT64_MAX); }), "Memory accessed outside of bounds.") << "no wrap";
}

TEST(MemReader, TextEndsAtItsTerminatorTheEndOrTheLimit)
{
    // A maxlength of 0 means no limit. The position counts a consumed terminator: "ab" before a
    // zero ends at 3, while "abc" cut by the limit also ends at 3.
    struct Case
    {
        std::string bytes;
        uint64_t maxlength;
        std::string text;
        uint64_t position;
    };
    const Case cases[] = {
        {std::string("ab\0cd", 5), 0, "ab", 3},
        {"abc", 0, "abc", 3},
        {"abcdef", 3, "abc", 3},
        {std::string("ab\0cd", 5), 4, "ab", 3},
        {"abc", 10, "abc", 3}, // a limit beyond the data ends quietly at the end
    };
    for (const Case& c : cases)
    {
        MemReader reader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(reader.ReadString(c.maxlength), c.text) << c.bytes;
        EXPECT_EQ(reader.GetPosition(), c.position) << c.bytes;
    }
}

TEST(MemReader, LinesEndAtEitherBreakCharacter)
{
    const std::string bytes = "one\r\ntwo\nthree";
    MemReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(reader.ReadLine(), "one");
    EXPECT_EQ(reader.ReadLine(), "") << "the \\n after \\r is a line of its own";
    EXPECT_EQ(reader.ReadLine(), "two");
    EXPECT_EQ(reader.ReadLine(), "three");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Thrown([&] { reader.ReadLine(); }), "Memory accessed outside of bounds.");
    testing::internal::GetCapturedStdout();
}

TEST(MemReader, WideTextCountsItsLimitInUnits)
{
    const char16_t units[] = {u'h', u'i', 0, u'x', u'y', u'z'};
    MemReader reader(units, sizeof units);
    EXPECT_EQ(reader.ReadWString(), u"hi");
    // Two units are four bytes; a limit counted in bytes would give only "x".
    EXPECT_EQ(reader.ReadWString(2), u"xy");
    EXPECT_EQ(reader.ReadWString(), u"z") << "ends quietly at the end of the data";
}

TEST(MemWriter, GrowsByThirtyPercent)
{
    MemWriter writer;
    EXPECT_EQ(writer.GetData(), nullptr);
    writer.Write("0123456789", 10);
    EXPECT_EQ(writer.GetSize(), 10u);
    EXPECT_EQ(writer.GetCapacity(), 13u);
    // Ten bytes gave 10 * 1.3 = 13. These three fill that block exactly, and the capacity still
    // moves on to 13 * 1.3 = 16.9, cut to 16.
    writer.Write("abc", 3);
    EXPECT_EQ(writer.GetCapacity(), 16u);
    EXPECT_EQ(ReadAll(writer), "0123456789abc");
    writer.Resize(4);
    EXPECT_EQ(writer.GetCapacity(), 16u) << "shrinking keeps the block";
    writer.Resize(0);
    EXPECT_EQ(writer.GetData(), nullptr);
    EXPECT_EQ(writer.GetCapacity(), 0u);
}

TEST(MemWriter, WritingPastTheSizeAfterSeekExtendsIt)
{
    MemWriter writer;
    writer.Write("ab", 2);
    // The write covers bytes 6 and 7, so the size becomes 8. The gap from 2 to 5 is left
    // unchecked.
    writer.Seek(6);
    writer.Write("cd", 2);
    EXPECT_EQ(writer.GetSize(), 8u);
    EXPECT_EQ(ReadAll(writer).substr(6), "cd");
    writer.Seek(0);
    writer.Write("X", 1);
    EXPECT_EQ(writer.GetSize(), 8u) << "the size is the high-water mark";
    EXPECT_EQ(ReadAll(writer).substr(0, 2), "Xb");
}

TEST(MemWriter, TextAndTerminators)
{
    MemWriter writer;
    writer.WriteWString(u"", true);
    EXPECT_EQ(ReadAll(writer), std::string("\0\0", 2));
    writer.WriteString("hi", true);
    writer.WriteString("", false);
    writer.WriteWString(u"\u00e9", false);
    EXPECT_EQ(ReadAll(writer), std::string("\0\0hi\0\xE9\0", 7));
}

TEST(MemWriter, FixedWriterAcceptsWritesInsideItsBlockOnly)
{
    char block[16] = {};
    {
        // The inner scope destroys the writer before the block is read below.
        MemWriter writer(block, 16);
        writer.Seek(12);
        writer.Write<int32_t>(7);
        writer.Seek(0);
        writer.Write("ab", 2);
        EXPECT_EQ(Thrown([&] { writer.Write("0123456789abcdefg", 17); }), "This writer cannot be resized");
        writer.Seek(15);
        // Two bytes from 15 would end at 17, past the 16 of the block.
        EXPECT_EQ(Thrown([&] { writer.Write("xy", 2); }), "This writer cannot be resized");
        EXPECT_EQ(Thrown([&] { writer.Resize(4); }), "This writer cannot be resized");
    }
    int32_t last = 0;
    std::memcpy(&last, block + 12, 4);
    EXPECT_EQ(last, 7) << "the fixed writer leaves its memory to the caller";
    EXPECT_EQ(std::string(block, 2), "ab");
}

TEST(MemWriter, DetachedBlockBelongsToTheCallerAndLaterWritesStartANewOne)
{
    MemWriter writer;
    writer.Write("abcd", 4);
    void* taken = writer.GetData();
    writer.Detach();
    EXPECT_EQ(writer.GetData(), nullptr);
    EXPECT_EQ(writer.GetSize(), 4u);
    writer.Seek(0);
    writer.Write("Z", 1);
    EXPECT_NE(writer.GetData(), nullptr);
    // The taken block is still allocated, so a new one must have another address.
    EXPECT_NE(writer.GetData(), taken);
    EXPECT_EQ(std::string(static_cast<char*>(taken), 4), "abcd");
    std::free(taken);
}

TEST(MemWriter, FailedGrowthLeavesTheWriterUsable)
{
    MemWriter writer;
    writer.Write("abc", 3);
    writer.Seek(uint64_t(1) << 62);
    EXPECT_EQ(Thrown([&] { writer.Write("x", 1); }), "Failed to allocate memory");
    EXPECT_EQ(writer.GetSize(), 3u);
    EXPECT_NE(writer.GetData(), nullptr);
    EXPECT_EQ(ReadAll(writer), "abc");
    // UINT64_MAX + 2 wraps to 1, which would seem to fit in the present block.
    writer.Seek(UINT64_MAX);
    EXPECT_EQ(Thrown([&] { writer.Write("xy", 2); }), "Failed to allocate memory");
}
