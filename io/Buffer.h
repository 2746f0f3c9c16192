#pragma once

#include "core/ByteBlock.h"
#include "core/String.h"
#include "core/WString.h"

#include <cstdint>
#include <memory>

namespace sol
{
    class state;
}

namespace Vornek
{
    // A block of bytes with bounds-checked typed access by byte offset (Peek to read, Poke to write), values in
    // little-endian order. Either an owned block on the heap that Resize grows and shrinks, or a "static bank" over
    // memory someone else owns, whose size never changes and whose owner it keeps alive. Any access outside the
    // size raises "Illegal buffer offset." and changes nothing. No lock: one thread at a time.
    class Buffer : public Object, public Core::ByteBlock
    {
    public:
        Buffer() = default;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        ~Buffer() override;

        virtual void Poke(uint64_t offset, const void* source, uint64_t count);
        virtual void Peek(uint64_t offset, void* destination, uint64_t count);
        // The block; null when there is none. Valid until the next Resize.
        char* Data() override;
        // Sets every byte to 0.
        virtual void Clear();
        uint64_t GetSize() override;
        // False when the size is already `size`. Growing past the capacity reallocates, to 1.3 times the size when
        // `grow` is true; shrinking keeps the block; 0 frees it. New bytes are not cleared. Raises "Cannot resize
        // static bank." on a static bank and "Buffer resize error." when memory runs out (nothing changes then).
        virtual bool Resize(uint64_t size, bool grow = false);
        void PokeByte(uint64_t offset, uint8_t value) override;
        virtual void PokeShort(uint64_t offset, uint16_t value);
        virtual void PokeInt(uint64_t offset, int32_t value);
        virtual void PokeFloat(uint64_t offset, float value);
        virtual void PokeDouble(uint64_t offset, double value);
        // The bytes and a zero byte; raises before writing anything when they do not fit.
        virtual void PokeString(uint64_t offset, const String& text);
        // The UTF-16 units and a zero unit; raises before writing anything when they do not fit.
        virtual void PokeWString(uint64_t offset, const WString& text);
        uint8_t PeekByte(uint64_t offset) override;
        virtual uint16_t PeekShort(uint64_t offset);
        virtual int32_t PeekInt(uint64_t offset);
        // Resizes (without growth reserve) to the next multiple of `alignment`; true when already aligned. An
        // alignment of 0 aligns nothing and returns true.
        virtual bool Align(uint64_t alignment);
        virtual float PeekFloat(uint64_t offset);
        virtual double PeekDouble(uint64_t offset);
        // Bytes up to a zero byte or the end; "" at or past the end. A negative offset raises.
        virtual String PeekString(int offset);
        // UTF-16 units up to a zero unit or until fewer than two bytes remain.
        virtual WString PeekWString(int offset);
        // Copies `count` bytes into `destination` at `destinationOffset`. Raises "Memory copy overlap." when the
        // two ranges share memory.
        virtual void CopyTo(uint64_t offset, std::shared_ptr<Buffer> destination, uint64_t destinationOffset,
                            uint64_t count);

        // Writes the whole buffer to a new file at `path` (through WriteFile); false when it cannot be created.
        virtual bool Save(const WString& path);

        sol::table debug(sol::this_state state) const override;

        bool IsStatic() const { return isstatic; }
        uint64_t GetCapacity() const { return capacity; }

        // Publishes "BufferClass", "StreamBufferClass" and the buffer factories.
        static void BindClass(sol::state* lua);

        // Raises "Illegal buffer offset." unless [offset, offset + count) lies inside the size.
        void CheckRange(uint64_t offset, uint64_t count);

    protected:

        bool isstatic = false;
        uint64_t capacity = 0;
        uint64_t size = 0;
        char* data = nullptr;
        std::shared_ptr<Object> owner; // what a static bank points into

        friend std::shared_ptr<Buffer> CreateStaticBuffer(void* data, uint64_t size, std::shared_ptr<Object> owner);
    };

    // A new owned buffer of `size` bytes (not cleared); raises "Buffer resize error." when memory runs out.
    std::shared_ptr<Buffer> CreateBuffer(uint64_t size = 0);
    // A static bank of `size` bytes at `data`, keeping `owner` alive; empty when data is null.
    std::shared_ptr<Buffer> CreateStaticBuffer(void* data, uint64_t size, std::shared_ptr<Object> owner = nullptr);
    // The whole file (opened with ReadFile and `flags`) in a new buffer; empty when it cannot be opened.
    std::shared_ptr<Buffer> LoadBuffer(const WString& path, int flags = 0);
}
