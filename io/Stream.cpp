/*
 * Reads and writes bytes through a C file while keeping its own position and size. Attach sets
 * both from the file, Read and Write advance them, and helpers such as ReadByte and ReadString go
 * through Read, Write and the virtual GetSize and GetPosition, so a derived stream that replaces
 * these changes the helpers too. lastop records the direction of the last transfer, because a C
 * file needs a flush or a seek between writing and reading.
 */
#include "io/Stream.h"

#include "core/Print.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Vornek
{
    namespace
    {
        // No single fread or fwrite receives more than this.
        constexpr uint64_t maxChunk = 8u * 1024u * 1024u;

        // Callers set errno to 0 before the transfer, so another value here stems from it. The
        // text has to be taken before clearerr, which wipes the end-of-file mark.
        WString FileErrorText(std::FILE* file)
        {
            if (errno != 0)
                return WString(std::strerror(errno));
            return WString(file && std::feof(file) ? "unexpected end of file" : "unknown error");
        }
    }

    Stream::~Stream()
    {
        if (file)
            std::fclose(file);
    }

    void Stream::Attach(std::FILE* handle, const WString& openedPath, bool readable, bool writable)
    {
        file = handle;
        path = openedPath;
        canread = readable;
        canwrite = writable;
        lastop = 0;
        position = 0;
        size = 0;
        if (std::fseek(file, 0, SEEK_END) == 0)
        {
            const long end = std::ftell(file);
            size = end > 0 ? static_cast<uint64_t>(end) : 0;
        }
        std::fseek(file, 0, SEEK_SET);
    }

    uint64_t Stream::GetPosition()
    {
        return position;
    }

    uint64_t Stream::GetSize()
    {
        return size;
    }

    bool Stream::Eof()
    {
        return GetPosition() >= GetSize();
    }

    void Stream::Seek(uint64_t target)
    {
        if (target == position)
            return;
        if (target > GetSize())
            RuntimeError(u"Seek position outside of file bounds.");
        if (!file)
            return;
        // After a failed fseek the file itself is asked where it stands, with ftell's -1 taken as
        // 0.
        if (std::fseek(file, static_cast<long>(target), SEEK_SET) == 0)
            position = target;
        else
            position = static_cast<uint64_t>(std::max(0L, std::ftell(file)));
        lastop = 0;
    }

    void Stream::Flush()
    {
        Assert(file != nullptr);
        if (std::fflush(file) == 0)
            lastop = 0;
    }

    void Stream::Close()
    {
        if (!file)
            return;
        std::fflush(file);
        std::FILE* closing = file;
        // Cleared before fclose, so that an error raised below leaves nothing for the destructor
        // or a second Close to close again.
        file = nullptr;
        size = 0;
        position = 0;
        lastop = 0;
        if (std::fclose(closing) != 0)
            RuntimeError(u"Error closing file.");
    }

    uint64_t Stream::Read(void* data, uint64_t count)
    {
        if (count == 0)
            return 0;
        // The first test keeps the unsigned subtraction in the second from wrapping. With size 10
        // and position 8, a count of 4 fails because 8 is above 10 - 4.
        if (count > GetSize() || GetPosition() > GetSize() - count)
            RuntimeError(u"End of file reached");
        if (!canread)
            RuntimeError(u"Stream has no read permission.");
        if (!file)
            RuntimeError(u"End of file reached");
        // Pending written bytes must leave the buffer before the file is read.
        if (lastop == 2)
            Flush();
        lastop = 1;
        errno = 0;
        auto* bytes = static_cast<unsigned char*>(data);
        for (uint64_t done = 0; done < count;)
        {
            const std::size_t chunk = static_cast<std::size_t>(std::min(maxChunk, count - done));
            if (std::fread(bytes + done, 1, chunk, file) != chunk)
            {
                const WString reason = FileErrorText(file);
                std::clearerr(file);
                // position has not moved yet, so this seeks back to where the call began, even
                // after earlier chunks went through.
                std::fseek(file, static_cast<long>(position), SEEK_SET);
                RuntimeError(u"Stream read error: " + reason);
            }
            done += chunk;
        }
        position += count;
        return count;
    }

    uint64_t Stream::Write(const void* data, uint64_t count)
    {
        if (count == 0)
            return 0;
        if (!canwrite)
            RuntimeError(u"Stream has no write permission.");
        if (!file)
            RuntimeError(u"Stream write error: the stream is closed");
        if (lastop == 1)
            Flush();
        errno = 0;
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (uint64_t done = 0; done < count;)
        {
            const std::size_t chunk = static_cast<std::size_t>(std::min(maxChunk, count - done));
            if (std::fwrite(bytes + done, 1, chunk, file) != chunk)
            {
                const WString reason = FileErrorText(file);
                std::clearerr(file);
                std::fseek(file, static_cast<long>(position), SEEK_SET);
                RuntimeError(u"Stream write error: " + reason);
            }
            done += chunk;
        }
        lastop = 2;
        position += count;
        // Overwriting inside the file keeps its size: at position 10 of 100, writing 20 bytes
        // gives position 30 and size 100.
        size = std::max(size, position);
        return count;
    }

    uint8_t Stream::ReadByte()
    {
        uint8_t value = 0;
        Read(&value, 1);
        return value;
    }

    uint16_t Stream::ReadShort()
    {
        if (GetSize() - std::min(GetSize(), GetPosition()) < 2)
            return 0;
        uint16_t value = 0;
        Read(&value, 2);
        return value;
    }

    String Stream::ReadString(int length)
    {
        String text;
        while (!Eof())
        {
            const uint8_t byte = ReadByte();
            if (byte == 0)
                break;
            text.push_back(static_cast<char>(byte));
            // With length 3, the bytes of "abc" and a zero return after c and leave the zero for
            // the next read.
            if (length > 0 && text.size() >= static_cast<std::size_t>(length))
                break;
        }
        return text;
    }

    WString Stream::ReadWString(int length)
    {
        WString text;
        // An odd last byte stays unread: 5 bytes give at most two units.
        while (GetSize() - std::min(GetSize(), GetPosition()) >= 2)
        {
            const uint16_t unit = ReadShort();
            if (unit == 0)
                break;
            text.push_back(static_cast<char16_t>(unit));
            if (length > 0 && text.size() >= static_cast<std::size_t>(length))
                break;
        }
        return text;
    }

    bool Stream::WriteByte(uint8_t value)
    {
        if (!canwrite)
        {
            Print("Error: Stream does not have write permission");
            return false;
        }
        return Write(&value, 1) == 1;
    }

    void Stream::WriteString(const String& text, bool terminate)
    {
        // Empty text writes nothing here, but still gets its zero byte when terminate is set.
        Write(text.data(), text.size());
        if (terminate)
            WriteByte(0);
    }
}
