/*
 * Moves bytes between callers and a shared Buffer at a position that belongs to the stream. Each
 * transfer checks the range against the buffer's current size, copies straight from or to the
 * block when Data gives one and otherwise goes through Peek or Poke, then advances the position.
 * The size is asked for again on each call, because another stream or holder may have resized the
 * buffer.
 */
#include "io/BufferStream.h"

#include "core/Print.h"
#include "io/Buffer.h"

#include <cstring>

namespace Vornek
{
    namespace
    {
        // As the generic typed read: the value at `position`, or 0 without moving when fewer bytes remain, and a
        // lone byte read at the end is 0 as well.
        template <typename T>
        T ReadScalar(Buffer* buffer, uint64_t& position)
        {
            T value{};
            if (!buffer)
                return value;
            const uint64_t size = buffer->GetSize();
            // The first test keeps the subtraction from wrapping when the buffer has shrunk below
            // the position. With size 10 and position 8, a short is read, while a 4-byte int gives
            // 0 and the position stays at 8.
            if (position > size || size - position < sizeof value)
                return value;
            if (const char* bytes = buffer->Data())
                std::memcpy(&value, bytes + position, sizeof value);
            else
                buffer->Peek(position, &value, sizeof value);
            position += sizeof value;
            return value;
        }
    }

    BufferStream::BufferStream()
    {
        canread = true;
        canwrite = true;
    }

    BufferStream::~BufferStream()
    {
        data.reset();
    }

    uint64_t BufferStream::GetPosition()
    {
        return position;
    }

    void BufferStream::Seek(uint64_t target)
    {
        // After Close the size is 0, so only position 0 passes.
        if (target > GetSize())
            RuntimeError(u"BufferStream overrun error.");
        position = target;
    }

    uint64_t BufferStream::GetSize()
    {
        return data ? data->GetSize() : 0;
    }

    bool BufferStream::Eof()
    {
        return GetPosition() >= GetSize();
    }

    void BufferStream::Close()
    {
        data.reset();
    }

    uint64_t BufferStream::Read(void* destination, uint64_t count)
    {
        // GetSize is virtual and comes before the test of data: PipeStream collects waiting bytes
        // in it and may create the buffer there.
        const uint64_t available = GetSize();
        if (!data || position >= available)
            return 0;
        if (count > available - position)
            count = available - position;
        if (count == 0)
            return 0;
        if (const char* bytes = data->Data())
            std::memcpy(destination, bytes + position, count);
        else
            data->Peek(position, destination, count);
        position += count;
        return count;
    }

    uint64_t BufferStream::Write(const void* source, uint64_t count)
    {
        if (!data || count == 0)
            return 0;
        // Checked first so that position + count cannot wrap to a small number and skip the
        // resize.
        if (count > UINT64_MAX - position)
            RuntimeError(u"BufferStream overrun error.");
        if (position + count > data->GetSize())
            data->Resize(position + count, true);
        // Fetched after Resize, which may have moved the block.
        if (char* bytes = data->Data())
            std::memcpy(bytes + position, source, count);
        else
            data->Poke(position, source, count);
        position += count;
        return count;
    }

    uint8_t BufferStream::ReadByte()
    {
        return ReadScalar<uint8_t>(data.get(), position);
    }

    uint16_t BufferStream::ReadShort()
    {
        return ReadScalar<uint16_t>(data.get(), position);
    }

    int32_t BufferStream::ReadInt()
    {
        return ReadScalar<int32_t>(data.get(), position);
    }

    float BufferStream::ReadFloat()
    {
        return ReadScalar<float>(data.get(), position);
    }

    double BufferStream::ReadDouble()
    {
        return ReadScalar<double>(data.get(), position);
    }

    std::shared_ptr<BufferStream> CreateBufferStream(std::shared_ptr<Buffer> buffer, const WString& path)
    {
        auto stream = std::make_shared<BufferStream>();
        stream->data = buffer ? std::move(buffer) : CreateBuffer(0);
        stream->path = path;
        return stream;
    }
}
