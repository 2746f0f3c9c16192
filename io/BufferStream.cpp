#include "io/BufferStream.h"

#include "core/Print.h"
#include "io/Buffer.h"

#include <cstring>

namespace Vornek
{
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
        if (count > UINT64_MAX - position)
            RuntimeError(u"BufferStream overrun error.");
        if (position + count > data->GetSize())
            data->Resize(position + count, true);
        if (char* bytes = data->Data())
            std::memcpy(bytes + position, source, count);
        else
            data->Poke(position, source, count);
        position += count;
        return count;
    }

    std::shared_ptr<BufferStream> CreateBufferStream(std::shared_ptr<Buffer> buffer, const WString& path)
    {
        auto stream = std::make_shared<BufferStream>();
        stream->data = buffer ? std::move(buffer) : CreateBuffer(0);
        stream->path = path;
        return stream;
    }
}
