/*
 * A resizable block of bytes with typed reads and writes at byte offsets. The typed forms end in
 * Poke and Peek, which check the range before they touch memory. A buffer either owns its block,
 * taken from malloc and released by free, or is static and wraps memory it neither frees nor
 * resizes. Size is the part in use and capacity the part allocated, so an owning buffer can shrink
 * and grow again without a new allocation.
 */
#include "io/Buffer.h"

#include "core/FileQueries.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "scripting/sol/sol.h"

#include <cstdlib>
#include <cstring>

namespace Vornek
{
    // Owned blocks come from malloc or realloc and so must go back through free, which accepts the
    // null of an empty buffer.
    Buffer::~Buffer()
    {
        if (!isstatic)
            std::free(data);
    }

    namespace
    {
        // Peek checks the range (raising "Illegal buffer offset."), so the typed forms need no check of their own.
        template <typename T>
        T PeekValue(Buffer& buffer, uint64_t offset)
        {
            T value{};
            buffer.Peek(offset, &value, sizeof value);
            return value;
        }
    }

    void Buffer::CheckRange(uint64_t offset, uint64_t count)
    {
        const uint64_t limit = GetSize();
        // Testing `count` first keeps the subtraction from wrapping, and offset + count, which
        // could overflow, is never formed. With 16 bytes, offset 12 and count 4 pass (12 > 12 is
        // false), while count 5 fails (12 > 11).
        if (count > limit || offset > limit - count)
            RuntimeError(u"Illegal buffer offset.");
    }

    void Buffer::Poke(uint64_t offset, const void* source, uint64_t count)
    {
        // An empty write succeeds at any offset, even past the end, and memcpy is never handed the
        // null data of an empty buffer.
        if (count == 0)
            return;
        CheckRange(offset, count);
        std::memcpy(data + offset, source, count);
    }

    void Buffer::Peek(uint64_t offset, void* destination, uint64_t count)
    {
        if (count == 0)
            return;
        CheckRange(offset, count);
        std::memcpy(destination, data + offset, count);
    }

    char* Buffer::Data()
    {
        return data;
    }

    void Buffer::Clear()
    {
        if (data && size > 0)
            std::memset(data, 0, size);
    }

    uint64_t Buffer::GetSize()
    {
        return size;
    }

    // Returns whether the size changed. Shrinking to a non-zero size keeps the block and its
    // capacity. Bytes gained by growing are not cleared, and the block may move, so pointers from
    // Data() must be fetched again.
    bool Buffer::Resize(uint64_t newSize, bool grow)
    {
        // Comes before the static test, so asking a static buffer for the size it already has is
        // no error.
        if (newSize == size)
            return false;
        if (isstatic)
            RuntimeError(u"Cannot resize static bank.");
        if (newSize == 0)
        {
            // Zero is handled apart because realloc with size 0 has no dependable meaning.
            std::free(data);
            data = nullptr;
            capacity = 0;
            size = 0;
            return true;
        }
        if (newSize > capacity)
        {
            uint64_t newCapacity = newSize;
            if (data && grow)
            {
                // Growing an existing block with `grow` set reserves 30 percent extra: a request
                // for 1000 bytes allocates 1300, so the next small increases need no realloc. A
                // first allocation is exact. The limit is 2 to the 64th; casting a double that
                // large to uint64_t would be undefined.
                const double grown = static_cast<double>(newSize) * 1.3;
                if (grown < 18446744073709551616.0)
                    newCapacity = static_cast<uint64_t>(grown);
            }
            // The result goes to a separate variable because a failed realloc leaves the old block
            // valid, and `data` must still point to it.
            void* block = data ? std::realloc(data, newCapacity) : std::malloc(newCapacity);
            if (!block)
                RuntimeError(u"Buffer resize error.");
            data = static_cast<char*>(block);
            capacity = newCapacity;
        }
        size = newSize;
        return true;
    }

    void Buffer::PokeByte(uint64_t offset, uint8_t value)
    {
        Poke(offset, &value, 1);
    }

    void Buffer::PokeShort(uint64_t offset, uint16_t value)
    {
        Poke(offset, &value, sizeof value);
    }

    void Buffer::PokeInt(uint64_t offset, int32_t value)
    {
        Poke(offset, &value, sizeof value);
    }

    void Buffer::PokeFloat(uint64_t offset, float value)
    {
        Poke(offset, &value, sizeof value);
    }

    void Buffer::PokeDouble(uint64_t offset, double value)
    {
        Poke(offset, &value, sizeof value);
    }

    void Buffer::PokeString(uint64_t offset, const String& text)
    {
        // Checks text and terminator together before writing, so a string that does not fit leaves
        // the buffer unchanged. "abc" needs 4 bytes.
        CheckRange(offset, static_cast<uint64_t>(text.size()) + 1);
        Poke(offset, text.data(), text.size());
        PokeByte(offset + text.size(), 0);
    }

    void Buffer::PokeWString(uint64_t offset, const WString& text)
    {
        // Each UTF-16 unit takes two bytes, and so does the terminator: "abc" needs 8.
        const uint64_t bytes = static_cast<uint64_t>(text.size()) * 2;
        CheckRange(offset, bytes + 2);
        Poke(offset, text.data(), bytes);
        PokeShort(offset + bytes, 0);
    }

    uint8_t Buffer::PeekByte(uint64_t offset)
    {
        return PeekValue<uint8_t>(*this, offset);
    }

    uint16_t Buffer::PeekShort(uint64_t offset)
    {
        return PeekValue<uint16_t>(*this, offset);
    }

    int32_t Buffer::PeekInt(uint64_t offset)
    {
        return PeekValue<int32_t>(*this, offset);
    }

    float Buffer::PeekFloat(uint64_t offset)
    {
        return PeekValue<float>(*this, offset);
    }

    double Buffer::PeekDouble(uint64_t offset)
    {
        return PeekValue<double>(*this, offset);
    }

    bool Buffer::Align(uint64_t alignment)
    {
        if (alignment == 0)
            return true;
        const uint64_t remainder = GetSize() % alignment;
        if (remainder == 0)
            return true;
        // Only the size is rounded up, not the address: 10 bytes with alignment 4 leave remainder
        // 2 and grow to 12. The modulo works for alignments that are not powers of two as well.
        return Resize(GetSize() + (alignment - remainder), false);
    }

    String Buffer::PeekString(int offset)
    {
        if (offset < 0)
            RuntimeError(u"Illegal buffer offset.");
        String text;
        // Ends at a zero byte or at the end of the buffer, so a missing terminator is fine and an
        // offset past the end gives an empty string.
        for (uint64_t at = static_cast<uint64_t>(offset); at < GetSize(); ++at)
        {
            const uint8_t byte = PeekByte(at);
            if (byte == 0)
                break;
            text.push_back(static_cast<char>(byte));
        }
        return text;
    }

    WString Buffer::PeekWString(int offset)
    {
        if (offset < 0)
            RuntimeError(u"Illegal buffer offset.");
        WString text;
        // The second condition drops a lone last byte: a 5-byte buffer is read at offsets 0 and 2
        // only.
        for (uint64_t at = static_cast<uint64_t>(offset); at < GetSize() && GetSize() - at >= 2; at += 2)
        {
            const uint16_t unit = PeekShort(at);
            if (unit == 0)
                break;
            text.push_back(static_cast<char16_t>(unit));
        }
        return text;
    }

    void Buffer::CopyTo(uint64_t offset, std::shared_ptr<Buffer> destination, uint64_t destinationOffset,
                        uint64_t count)
    {
        if (count == 0)
            return;
        Assert(destination);
        // Both ranges are checked before any address is formed from the offsets.
        CheckRange(offset, count);
        destination->CheckRange(destinationOffset, count);
        const char* from = Data() + offset;
        const char* to = destination->Data();
        if (to)
        {
            to += destinationOffset;
            // Compares addresses, not buffers, so it also catches two buffers that wrap the same
            // memory. Copying 8 bytes from offset 0 to offset 4 of one buffer is refused; to
            // offset 8 it is allowed, as the ranges only touch.
            if (from < to + count && to < from + count)
                RuntimeError(u"Memory copy overlap.");
        }
        destination->Poke(destinationOffset, from, count);
    }

    bool Buffer::Save(const WString& path)
    {
        const auto file = WriteFile(path);
        if (!file)
            return false;
        file->Write(Data(), GetSize());
        file->Close();
        return true;
    }

    sol::table Buffer::debug(sol::this_state state) const
    {
        sol::table table = Object::debug(state);
        table.set("size", size);
        return table;
    }

    // The capacity matches the size exactly and the contents are not cleared. Size 0 gives a valid
    // buffer whose Data() is null.
    std::shared_ptr<Buffer> CreateBuffer(uint64_t size)
    {
        auto buffer = std::make_shared<Buffer>();
        if (size > 0 && !buffer->Resize(size, false))
            return nullptr;
        return buffer;
    }

    // The caller's memory must stay valid for as long as the buffer is used; passing its holder as
    // `owner` keeps that object alive with the buffer.
    std::shared_ptr<Buffer> CreateStaticBuffer(void* data, uint64_t size, std::shared_ptr<Object> owner)
    {
        if (!data)
            return nullptr;
        auto buffer = std::make_shared<Buffer>();
        buffer->isstatic = true;
        buffer->data = static_cast<char*>(data);
        buffer->size = size;
        buffer->capacity = size;
        buffer->owner = std::move(owner);
        return buffer;
    }

    std::shared_ptr<Buffer> LoadBuffer(const WString& path, int flags)
    {
        const auto stream = ReadFile(path, flags);
        if (!stream)
            return nullptr;
        // The buffer takes the stream's full size, and the file is read into it in one go.
        auto buffer = CreateBuffer(stream->GetSize());
        stream->Read(buffer->Data(), buffer->GetSize());
        return buffer;
    }
}
