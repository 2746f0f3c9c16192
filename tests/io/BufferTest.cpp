/*
 * Checks the memory buffer through its factories: typed pokes and peeks at byte offsets, range
 * errors, resizing, overlap-checked copies, static banks over borrowed memory and file round
 * trips. Results are compared as raw bytes, often through the fixture's Bytes helper, or as the
 * exact message that ErrorOf picks up, so rewording an error breaks these tests. The fixture
 * replaces the core state before each test, and files go to a temporary folder.
 */
#include "io/Buffer.h"
#include "io/StreamBuffer.h"

#include "core/CoreState.h"

#include "tests/io/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

using namespace Vornek;
using Vornek::Testing::ErrorOf;

namespace
{
    class BufferTest : public ::testing::Test
    {
    protected:
        void SetUp() override { Core::ReplaceCoreState(nullptr); }

        // Copies the whole content out through Peek, so a comparison covers the length as well as
        // the values.
        static std::vector<uint8_t> Bytes(Buffer& buffer)
        {
            std::vector<uint8_t> bytes(buffer.GetSize());
            buffer.Peek(0, bytes.data(), bytes.size());
            return bytes;
        }
    };

}

TEST_F(BufferTest, TypedPokesWriteLittleEndianBytes)
{
    struct Case
    {
        const char* what;
        std::function<void(Buffer&)> poke;
        std::vector<uint8_t> bytes;
    };
    // Multi-byte values go low byte first: -2 is 0xFFFFFFFE, 1.0f is 0x3F800000 and -2.0 has 0xC0
    // as its top byte. Wide text takes two bytes per unit, and its terminator is two bytes as
    // well.
    const Case cases[] = {
        {"byte", [](Buffer& b) { b.PokeByte(0, 0xAB); }, {0xAB}},
        {"short", [](Buffer& b) { b.PokeShort(0, 0x1234); }, {0x34, 0x12}},
        {"int", [](Buffer& b) { b.PokeInt(0, -2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"float", [](Buffer& b) { b.PokeFloat(0, 1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"double", [](Buffer& b) { b.PokeDouble(0, -2.0); }, {0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
        {"string", [](Buffer& b) { b.PokeString(0, "ab"); }, {'a', 'b', 0}},
        {"wide string", [](Buffer& b) { b.PokeWString(0, u"a\u00e9"); }, {'a', 0, 0xE9, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // The buffer is exactly as long as the expected bytes, so a poke that needs one byte more
        // raises instead of passing unnoticed.
        auto buffer = CreateBuffer(c.bytes.size());
        c.poke(*buffer);
        EXPECT_EQ(Bytes(*buffer), c.bytes) << c.what;
    }
}

TEST_F(BufferTest, TypedPeeksReadWhatPokesWrote)
{
    // The values are packed without padding: 1 + 2 + 4 + 4 + 8 = 19, which makes most offsets
    // unaligned. The wide string then takes 8 bytes: one unit, a surrogate pair and the zero unit.
    auto buffer = CreateBuffer(32);
    // 200 and 65000 are above the signed maxima of their widths, so the peeks must return them
    // unsigned.
    buffer->PokeByte(0, 200);
    buffer->PokeShort(1, 65000);
    buffer->PokeInt(3, -123456789);
    buffer->PokeFloat(7, 3.5f);
    buffer->PokeDouble(11, 1e300);
    buffer->PokeWString(19, u"h\U0001F600");
    EXPECT_EQ(buffer->PeekByte(0), 200);
    EXPECT_EQ(buffer->PeekShort(1), 65000);
    EXPECT_EQ(buffer->PeekInt(3), -123456789);
    EXPECT_EQ(buffer->PeekFloat(7), 3.5f);
    EXPECT_EQ(buffer->PeekDouble(11), 1e300);
    EXPECT_EQ(buffer->PeekWString(19), WString(u"h\U0001F600"));
}

TEST_F(BufferTest, AccessPastTheSizeRaisesAndWritesNothing)
{
    auto buffer = CreateBuffer(8);
    // The final comparison expects zeros in bytes 0 to 3, which no successful poke writes.
    buffer->Clear();
    // The last offset at which an int fits: 4 + 4 = 8.
    buffer->PokeInt(4, 7);
    EXPECT_EQ(ErrorOf([&] { buffer->PokeInt(5, 7); }), "Illegal buffer offset.");
    EXPECT_EQ(ErrorOf([&] { buffer->PokeString(4, "abcd"); }), "Illegal buffer offset.") << "needs a zero byte too";
    // Three units and the zero unit take 8 bytes, so from offset 2 the write would end at 10.
    EXPECT_EQ(ErrorOf([&] { buffer->PokeWString(2, u"abc"); }), "Illegal buffer offset.");
    EXPECT_EQ(ErrorOf([&] { buffer->PeekDouble(1); }), "Illegal buffer offset.");
    EXPECT_EQ(ErrorOf([&] { buffer->PeekByte(8); }), "Illegal buffer offset.");
    // UINT64_MAX + 2 wraps to 1, which a plain check of the sum against the size would accept.
    EXPECT_EQ(ErrorOf([&] { buffer->PeekShort(UINT64_MAX); }), "Illegal buffer offset.") << "offset + size wraps";
    char byte = 0;
    EXPECT_EQ(ErrorOf([&] { buffer->Peek(1, &byte, UINT64_MAX); }), "Illegal buffer offset.");
    EXPECT_EQ(Bytes(*buffer), (std::vector<uint8_t>{0, 0, 0, 0, 7, 0, 0, 0}));
    buffer->Poke(100, &byte, 0); // nothing to copy: no check
}

TEST_F(BufferTest, PeekStringStopsAtZeroOrTheEnd)
{
    // Three bytes leave no room for a terminator, so the string has to end at the buffer's end.
    auto buffer = CreateBuffer(3);
    buffer->Poke(0, "abc", 3);
    EXPECT_EQ(buffer->PeekString(0), "abc");
    EXPECT_EQ(buffer->PeekString(1), "bc");
    // An offset at or beyond the end reads as an empty string, while a negative one raises.
    EXPECT_EQ(buffer->PeekString(3), "");
    EXPECT_EQ(buffer->PeekString(50), "");
    EXPECT_EQ(ErrorOf([&] { buffer->PeekString(-1); }), "Illegal buffer offset.");
    buffer->PokeByte(1, 0);
    EXPECT_EQ(buffer->PeekString(0), "a");

    auto wide = CreateBuffer(8);
    wide->PokeWString(0, u"xyz");
    EXPECT_EQ(wide->PeekWString(0), u"xyz");
    // Five bytes hold the units at 0 and 2 and half of the one at 4. Reading from 2 gives y and
    // drops the odd byte.
    wide->Resize(5);
    EXPECT_EQ(wide->PeekWString(2), u"y") << "a lone last byte is not a unit";
}

TEST_F(BufferTest, ResizeKeepsTheBlockWhenShrinkingAndFreesItAtZero)
{
    auto empty = CreateBuffer(0);
    EXPECT_EQ(empty->GetSize(), 0u);
    EXPECT_EQ(empty->Data(), nullptr);
    // The result tells whether anything changed, so asking for the current size gives false.
    EXPECT_FALSE(empty->Resize(0, false));

    auto buffer = CreateBuffer();
    EXPECT_TRUE(buffer->Resize(100, false));
    char* block = buffer->Data();
    std::memcpy(block, "0123456789", 10);
    // Shrinking to 10 keeps the capacity of 100, so growing back reuses the same block with its
    // bytes intact.
    EXPECT_TRUE(buffer->Resize(10, false));
    EXPECT_TRUE(buffer->Resize(100, false));
    EXPECT_EQ(buffer->Data(), block) << "within the capacity no reallocation";
    EXPECT_EQ(std::memcmp(buffer->Data(), "0123456789", 10), 0);
    EXPECT_EQ(buffer->GetCapacity(), 100u);

    EXPECT_TRUE(buffer->Resize(200, true));
    // 200 is beyond the capacity of 100, and the true flag adds the reserve: 200 * 1.3 = 260.
    EXPECT_EQ(buffer->GetCapacity(), 260u) << "growth reserve of 30 percent";
    EXPECT_EQ(std::memcmp(buffer->Data(), "0123456789", 10), 0);
    EXPECT_TRUE(buffer->Resize(0, false));
    EXPECT_EQ(buffer->Data(), nullptr);
    EXPECT_EQ(buffer->GetCapacity(), 0u);
}

TEST_F(BufferTest, FailedResizeRaisesAndLeavesTheBufferAsItWas)
{
    auto buffer = CreateBuffer(16);
    buffer->PokeInt(0, 42);
    // An allocation of 2^62 bytes cannot succeed. Size, content and range checks must all still
    // reflect the old 16 bytes.
    EXPECT_EQ(ErrorOf([&] { buffer->Resize(uint64_t(1) << 62, false); }), "Buffer resize error.");
    EXPECT_EQ(buffer->GetSize(), 16u);
    EXPECT_EQ(buffer->PeekInt(0), 42);
    EXPECT_EQ(ErrorOf([&] { buffer->PokeInt(20, 1); }), "Illegal buffer offset.");
}

TEST_F(BufferTest, AlignRoundsTheSizeUp)
{
    auto buffer = CreateBuffer(10);
    EXPECT_TRUE(buffer->Align(4));
    EXPECT_EQ(buffer->GetSize(), 12u);
    // 12 is already a multiple of 4, and the answer is still true, unlike Resize with an unchanged
    // size. An alignment of 0 also leaves the size alone.
    EXPECT_TRUE(buffer->Align(4));
    EXPECT_EQ(buffer->GetSize(), 12u);
    EXPECT_TRUE(buffer->Align(0));
    EXPECT_EQ(buffer->GetSize(), 12u);
}

TEST_F(BufferTest, CopyToRefusesOverlappingRanges)
{
    auto buffer = CreateBuffer(8);
    buffer->Poke(0, "abcdefgh", 8);
    // Bytes 0-3 and 2-5 share 2 and 3. The next copy, from 0-3 to 4-7, merely touches its source
    // and is allowed.
    EXPECT_EQ(ErrorOf([&] { buffer->CopyTo(0, buffer, 2, 4); }), "Memory copy overlap.");
    buffer->CopyTo(0, buffer, 4, 4);
    EXPECT_EQ(buffer->PeekString(0).substr(0, 8), "abcdabcd");

    auto other = CreateBuffer(4);
    // Both ends are checked: here the source would end at 10 of 8, in the next line the target at
    // 5 of 4.
    EXPECT_EQ(ErrorOf([&] { buffer->CopyTo(6, other, 0, 4); }), "Illegal buffer offset.");
    EXPECT_EQ(ErrorOf([&] { buffer->CopyTo(0, other, 1, 4); }), "Illegal buffer offset.");
    buffer->CopyTo(1, other, 0, 4);
    EXPECT_EQ(std::memcmp(other->Data(), "bcda", 4), 0);

    // A static bank over part of another buffer shares its memory.
    auto window = CreateStaticBuffer(buffer->Data() + 2, 4, buffer);
    // The window is a different object but covers bytes 2-5 of the source, so overlap has to be
    // judged by memory address, not by comparing buffers.
    EXPECT_EQ(ErrorOf([&] { buffer->CopyTo(0, window, 0, 4); }), "Memory copy overlap.");
}

TEST_F(BufferTest, StaticBankKeepsItsOwnerAndNeverResizes)
{
    auto owner = CreateBuffer(16);
    std::weak_ptr<Buffer> watched = owner;
    auto bank = CreateStaticBuffer(owner->Data(), 16, owner);
    owner.reset();
    EXPECT_FALSE(watched.expired()) << "the bank holds its owner";
    EXPECT_TRUE(bank->IsStatic());
    bank->PokeInt(12, 5);
    EXPECT_EQ(bank->PeekInt(12), 5);
    EXPECT_FALSE(bank->Resize(16, false));
    EXPECT_EQ(ErrorOf([&] { bank->Resize(17, false); }), "Cannot resize static bank.");
    EXPECT_EQ(ErrorOf([&] { bank->Resize(0, false); }), "Cannot resize static bank.");
    EXPECT_EQ(bank->GetSize(), 16u);
    // The bank held the last reference to the owner, so dropping it frees the owner too.
    bank.reset();
    EXPECT_TRUE(watched.expired());

    EXPECT_EQ(CreateStaticBuffer(nullptr, 4), nullptr);
    std::array<char, 4> memory{};
    // No owner is passed here, so the array itself has to outlive the bank.
    EXPECT_EQ(CreateStaticBuffer(memory.data(), 4)->Data(), memory.data());
}

TEST_F(BufferTest, SaveAndLoadBufferRoundTripAFile)
{
    Testing::TempFolder temp;
    auto buffer = CreateBuffer(5);
    // The literal is split because a hex escape would otherwise swallow the c as another digit.
    // The zero byte inside shows that saving goes by size.
    buffer->Poke(0, "a\0b\xFF" "c", 5);
    EXPECT_TRUE(buffer->Save(WString(temp.Path("saved.bin"))));
    EXPECT_EQ(temp.Read("saved.bin"), std::string("a\0b\xFF" "c", 5));
    auto loaded = LoadBuffer(WString(temp.Path("saved.bin")));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Bytes(*loaded), Bytes(*buffer));

    temp.Write("empty", "");
    // An empty file gives an empty buffer, whereas a missing one gives null.
    auto empty = LoadBuffer(WString(temp.Path("empty")));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSize(), 0u);
    EXPECT_EQ(LoadBuffer(WString(temp.Path("missing"))), nullptr);
    EXPECT_FALSE(buffer->Save(WString(temp.Path("no/such/folder/file"))));
}

TEST_F(BufferTest, StreamBufferSavesExactlyItsWindow)
{
    Testing::TempFolder temp;
    auto window = CreateStreamBuffer(Testing::OpenFileStream(temp, "0123456789"), 3, 4);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->Save(WString(temp.Path("window"))));
    EXPECT_EQ(temp.Read("window"), "3456");
    // Without a stream, Save must fail before it creates the target file.
    EXPECT_FALSE(StreamBuffer().Save(WString(temp.Path("unattached"))));
    EXPECT_FALSE(temp.Exists("unattached"));
}
