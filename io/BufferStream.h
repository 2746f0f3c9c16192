#pragma once

#include "core/Stream.h"

#include <cstdint>
#include <memory>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Buffer;

    // A stream over the bytes of a Buffer: reading stops quietly at the end (short reads, down to 0 bytes), and
    // writing past the end grows the buffer, with a reserve so that many small writes cost linear time. Readable
    // and writable from the start; permissions are not consulted. Several streams may share one buffer, each with
    // its own position. Flush raises (there is no file).
    class BufferStream : public Stream
    {
    public:
        BufferStream();
        ~BufferStream() override;

        // Publishes "StreamClass" (every stream), "BufferStreamClass", "Stream" and "CreateBufferStream".
        static void BindClass(sol::state* lua);

        uint64_t GetPosition() override;
        // Raises "BufferStream overrun error." past the size; the size itself is allowed.
        void Seek(uint64_t position) override;
        // The buffer's size, 0 without a buffer.
        uint64_t GetSize() override;
        bool Eof() override;
        // Lets go of the buffer; the position stays.
        void Close() override;
        using Stream::Read;
        using Stream::Write;
        uint64_t Read(void* destination, uint64_t count) override;
        // A static bank that would have to grow raises "Cannot resize static bank.".
        uint64_t Write(const void* source, uint64_t count) override;

        // Typed reads straight from the buffer's bytes; loaders make millions of them.
        uint8_t ReadByte() override;
        uint16_t ReadShort() override;
        int32_t ReadInt() override;
        float ReadFloat() override;
        double ReadDouble() override;

        // The buffer holding the bytes; empty after Close.
        std::shared_ptr<Buffer> data;
    };

    // A stream at position 0 over `buffer`, or over a new empty buffer when none is given.
    std::shared_ptr<BufferStream> CreateBufferStream(std::shared_ptr<Buffer> buffer = nullptr,
                                                     const WString& path = WString());
}
