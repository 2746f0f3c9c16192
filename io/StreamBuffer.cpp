/*
 * Lets a range of a stream's bytes be used as a buffer without copying them into memory. The
 * factories check that the range lies inside the stream; Peek and Poke then check a nonempty
 * access against the window and go through AtWindowOffset, which puts the stream's position back.
 * Clear, CopyTo and Save move the position themselves and leave it where their work ended.
 */
#include "io/StreamBuffer.h"

#include "core/FileQueries.h"
#include "core/Print.h"
#include "core/Stream.h"

#include <algorithm>
#include <vector>

namespace Vornek
{
    StreamBuffer::StreamBuffer(std::shared_ptr<Stream> stream, uint64_t offset, uint64_t size)
        : stream(std::move(stream)), offset(offset)
    {
        this->size = size;
    }

    template <typename Access>
    void StreamBuffer::AtWindowOffset(uint64_t at, Access&& access)
    {
        const uint64_t saved = stream->GetPosition();
        try
        {
            stream->Seek(offset + at);
            access();
        }
        catch (...)
        {
            stream->Seek(saved);
            throw;
        }
        stream->Seek(saved);
    }

    void StreamBuffer::Poke(uint64_t at, const void* source, uint64_t count)
    {
        if (count == 0)
            return;
        // Without this check an access past the window would reach other bytes of the stream.
        CheckRange(at, count);
        AtWindowOffset(at, [&] { stream->Write(source, count); });
    }

    void StreamBuffer::Peek(uint64_t at, void* destination, uint64_t count)
    {
        if (count == 0)
            return;
        CheckRange(at, count);
        AtWindowOffset(at, [&] { stream->Read(destination, count); });
    }

    char* StreamBuffer::Data()
    {
        return nullptr;
    }

    void StreamBuffer::Clear()
    {
        if (!stream || size == 0)
            return;
        stream->Seek(offset);
        for (uint64_t i = 0; i < size; ++i)
            stream->WriteByte(0);
    }

    bool StreamBuffer::Resize(uint64_t, bool)
    {
        return false;
    }

    void StreamBuffer::CopyTo(uint64_t at, std::shared_ptr<Buffer> destination, uint64_t destinationOffset,
                              uint64_t count)
    {
        if (count == 0)
            return;
        Assert(destination);
        CheckRange(at, count);
        destination->CheckRange(destinationOffset, count);
        // Two ranges overlap when each starts before the other ends. Copying 4 bytes from 0 to 4
        // passes, as 4 < 0 + 4 is false; copying them to 3 raises.
        if (destination.get() == this && at < destinationOffset + count && destinationOffset < at + count)
            RuntimeError(u"Memory copy overlap.");
        stream->Seek(offset + at);
        char* memory = destination->Data();
        if (!memory)
        {
            // Without memory at the destination, bytes go one at a time. The source position has
            // to advance by one each turn, so a destination that shares the stream must restore
            // it, as Poke does here.
            for (uint64_t i = 0; i < count; ++i)
                destination->PokeByte(destinationOffset + i, stream->ReadByte());
            return;
        }
        stream->Read(memory + destinationOffset, count);
    }

    bool StreamBuffer::Save(const WString& path)
    {
        if (!stream)
            return false;
        const auto file = WriteFile(path);
        if (!file)
            return false;
        stream->Seek(offset);
        std::vector<char> block(static_cast<std::size_t>(std::min<uint64_t>(size, 65536)));
        for (uint64_t done = 0; done < size;)
        {
            // A window of 150000 bytes goes in blocks of 65536, 65536 and 18928.
            const uint64_t count = std::min<uint64_t>(size - done, block.size());
            stream->Read(block.data(), count);
            file->Write(block.data(), count);
            done += count;
        }
        file->Close();
        return true;
    }

    std::shared_ptr<StreamBuffer> CreateStreamBuffer(std::shared_ptr<Stream> stream)
    {
        if (!stream || stream->GetSize() == 0)
            return nullptr;
        const uint64_t size = stream->GetSize();
        return std::make_shared<StreamBuffer>(std::move(stream), 0, size);
    }

    std::shared_ptr<StreamBuffer> CreateStreamBuffer(std::shared_ptr<Stream> stream, uint64_t offset, uint64_t size)
    {
        if (!stream || size == 0)
            return nullptr;
        const uint64_t total = stream->GetSize();
        // Subtracting cannot wrap once size > total is ruled out, while offset + size could. With
        // 100 bytes and a window of 40, offset 60 is the last one accepted.
        if (total == 0 || size > total || offset > total - size)
            return nullptr;
        return std::make_shared<StreamBuffer>(std::move(stream), offset, size);
    }
}
