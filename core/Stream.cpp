/*
 * Reads and writes a C file through a stream that tracks its own position and size. Short reads
 * are served from a 16 KiB window filled ahead, while long reads and writes go to the file in
 * chunks; Seek, Read and Write keep the window, the file's own offset and the position in step.
 * Attach hands over the file and resets all of this state. The typed, text and line functions rest
 * on the virtual primitives, so a stream kind that replaces those can use them unchanged.
 */
#include "core/Stream.h"

#include "core/ByteBlock.h"
#include "core/Print.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/types.h>

namespace Vornek
{
    namespace
    {
        // No single fread or fwrite receives more than this.
        constexpr uint64_t maxChunk = 8u * 1024u * 1024u;
        // The read-ahead window; reads at least this long go to the file directly.
        constexpr uint64_t windowCapacity = 16u * 1024u;

        // Why the last fread or fwrite of the file came short: a failed read or write of the file sets its error
        // flag and errno.
        WString FileErrorText(std::FILE* file)
        {
            if (std::ferror(file))
                return WString(errno != 0 ? std::strerror(errno) : "unknown error");
            return WString(std::feof(file) ? "unexpected end of file" : "unknown error");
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
        windowStart = 0;
        windowSize = 0;
        // A stream that only reads has its own window: stdio's buffer would copy every byte once more.
        if (readable && !writable)
            std::setvbuf(file, nullptr, _IONBF, 0);
        // A regular file's size is asked of the open file: seeking to the end would make stdio read its last block.
        const auto entry = Platform::QueryOpenFile(file);
        // Anything but a regular file, or a failed query, is measured by seeking to its end; if
        // that fails too, the size stays 0.
        if (entry && entry->kind == Platform::EntryKind::File)
            size = entry->size;
        else if (fseeko(file, 0, SEEK_END) == 0)
        {
            const off_t end = ftello(file);
            // ftello gives -1 on failure, which would become a huge number if it were cast
            // unchecked.
            size = end > 0 ? static_cast<uint64_t>(end) : 0;
        }
        // Rewinds after the measuring seek, or when the handle came in away from its start, so
        // that the file agrees with position 0.
        if (ftello(file) != 0)
            fseeko(file, 0, SEEK_SET);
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
        // Asks the virtual getters rather than the fields, so a stream kind with its own size and
        // position gets the right answer.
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
        // A target inside the window or exactly at its end moves only the position. With
        // windowStart 1000 and windowSize 500, targets 1000 to 1500 need no file seek.
        if (windowSize != 0 && target >= windowStart && target - windowStart <= windowSize)
        {
            position = target; // the file stays at the window's end
            return;
        }
        // A target that off_t cannot hold is not passed on. In that case, or when the seek fails,
        // the position is taken from where the file really stands, and ftello's -1 becomes 0.
        if (target <= static_cast<uint64_t>(std::numeric_limits<off_t>::max()) &&
            fseeko(file, static_cast<off_t>(target), SEEK_SET) == 0)
            position = target;
        else
            position = static_cast<uint64_t>(std::max<off_t>(0, ftello(file)));
        windowStart = position;
        windowSize = 0;
        lastop = 0;
    }

    // Puts the file back at the stream's position and empties the window.
    void Stream::ForgetWindow()
    {
        // The file stands at the window's end, so it must go back over the bytes not yet handed
        // out: with a window of 0 to 16384 and position 100, it returns to 100. A fully used
        // window needs no seek.
        if (windowSize != 0 && windowStart + windowSize != position)
            fseeko(file, static_cast<off_t>(position), SEEK_SET);
        windowStart = position;
        windowSize = 0;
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
        // The members are reset before fclose, so when closing fails and the error is raised, the
        // stream already counts as closed and the destructor leaves the handle alone.
        std::FILE* closing = file;
        file = nullptr;
        size = 0;
        position = 0;
        lastop = 0;
        windowStart = 0;
        windowSize = 0;
        if (std::fclose(closing) != 0)
            RuntimeError(u"Error closing file.");
    }

    // The stream owns its file and is used by one thread at a time, so the file is read and written without
    // stdio's per-call lock.
    uint64_t Stream::Read(void* data, uint64_t count)
    {
        if (count == 0)
            return 0;
        const uint64_t total = GetSize();
        // The count is compared with the total first because total - count would wrap for a larger
        // count. With a size of 10 and position 8, a count of 3 is refused, since 8 > 7.
        if (count > total || GetPosition() > total - count)
            RuntimeError(u"End of file reached");
        if (!canread)
            RuntimeError(u"Stream has no read permission.");
        if (!file)
            RuntimeError(u"End of file reached");
        // C requires a flush or a seek between writing a file and reading it.
        if (lastop == 2)
            Flush();
        lastop = 1;
        auto* bytes = static_cast<unsigned char*>(data);
        // This wraps when the position lies before the window; the first test of the condition
        // below rules that case out before the offset is used.
        const uint64_t offset = position - windowStart;
        // The window must hold the whole request; a partly held one is pieced together by
        // ReadThroughWindow. Comparing with windowSize - offset avoids a sum that could overflow.
        if (position >= windowStart && offset <= windowSize && count <= windowSize - offset)
        {
            std::memcpy(bytes, window.get() + offset, static_cast<std::size_t>(count));
            position += count;
            return count;
        }
        return ReadThroughWindow(bytes, count);
    }

    // What the window holds first, then long reads straight from the file and short ones through a new window.
    uint64_t Stream::ReadThroughWindow(unsigned char* bytes, uint64_t count)
    {
        const uint64_t start = position;
        uint64_t done = 0;
        // Takes the unread tail of the window. Read has already served requests that the window
        // covers in full, so done stays below count: with 100 bytes left and 300 wanted, 200
        // remain to be read.
        if (position >= windowStart && position - windowStart < windowSize)
        {
            done = windowStart + windowSize - position;
            std::memcpy(bytes, window.get() + (position - windowStart), static_cast<std::size_t>(done));
            position += done;
        }
        // Once the tail is taken the position equals the window's end, so this empties the window
        // without a seek.
        ForgetWindow();
        // A rest this long would use up a full window anyway, so it goes straight into the
        // caller's memory and saves a copy.
        if (count - done >= windowCapacity)
        {
            while (done < count)
            {
                const std::size_t chunk = static_cast<std::size_t>(std::min(maxChunk, count - done));
                if (fread_unlocked(bytes + done, 1, chunk, file) != chunk)
                    FailedRead(start);
                done += chunk;
                position += chunk;
            }
            // The window stays empty, but its start has to follow the position, because Read
            // measures its offset from there.
            windowStart = position;
            return count;
        }
        RefillWindow();
        // A short fill is normal near the end of the file; it is a failure only when it does not
        // cover the request.
        if (windowSize < count - done)
            FailedRead(start);
        std::memcpy(bytes + done, window.get(), static_cast<std::size_t>(count - done));
        position += count - done;
        return count;
    }

    void Stream::RefillWindow()
    {
        // Allocated at the first short read, so a stream that only writes or reads long runs goes
        // without it.
        if (!window)
            window = std::make_unique<unsigned char[]>(windowCapacity);
        windowStart = position;
        windowSize = fread_unlocked(window.get(), 1, windowCapacity, file);
    }

    // The file yielded fewer bytes than its size promised: the stream is put back where the read began.
    void Stream::FailedRead(uint64_t start)
    {
        // The reason is taken first, because clearerr resets the flags it is built from and fseeko
        // may change errno.
        const WString reason = FileErrorText(file);
        std::clearerr(file);
        position = start;
        fseeko(file, static_cast<off_t>(position), SEEK_SET);
        windowStart = position;
        windowSize = 0;
        RuntimeError(u"Stream read error: " + reason);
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
        // Read-ahead leaves the file beyond the position; without stepping back, the data would
        // land after the bytes already in the window.
        ForgetWindow();
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (uint64_t done = 0; done < count;)
        {
            const std::size_t chunk = static_cast<std::size_t>(std::min(maxChunk, count - done));
            if (fwrite_unlocked(bytes + done, 1, chunk, file) != chunk)
            {
                const WString reason = FileErrorText(file);
                std::clearerr(file);
                // The position advances only after the last chunk, so this returns the file to
                // where the write began.
                fseeko(file, static_cast<off_t>(position), SEEK_SET);
                RuntimeError(u"Stream write error: " + reason);
            }
            done += chunk;
        }
        lastop = 2;
        position += count;
        windowStart = position;
        // Overwriting inside the file leaves the size alone; writing 20 bytes at position 90 of a
        // 100-byte file makes it 110.
        size = std::max(size, position);
        return count;
    }

    uint8_t Stream::ReadByte()
    {
        uint8_t value = 0;
        Read(&value, 1);
        return value;
    }


    String Stream::ReadString(int length)
    {
        String text;
        // The end is tested before each byte because ReadByte raises an error there.
        while (!Eof())
        {
            const uint8_t byte = ReadByte();
            if (byte == 0)
                break;
            text.push_back(static_cast<char>(byte));
            // Stops right after the last allowed byte; a zero byte that follows it stays unread.
            if (length > 0 && text.size() >= static_cast<std::size_t>(length))
                break;
        }
        return text;
    }

    WString Stream::ReadWString(int length)
    {
        WString text;
        // The min keeps the subtraction from wrapping when the position is past the size. An odd
        // last byte is left unread.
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
        // Tested here because Write would raise an error instead of returning false.
        if (!canwrite)
        {
            Print("Error: Stream does not have write permission");
            return false;
        }
        return Write(&value, 1) == 1;
    }

    void Stream::WriteString(const String& text, bool terminate)
    {
        Write(text.data(), text.size());
        if (terminate)
            WriteByte(0);
    }

    namespace
    {
        uint64_t Remaining(Stream& stream)
        {
            const uint64_t size = stream.GetSize();
            const uint64_t position = stream.GetPosition();
            // Past the size the subtraction would wrap, so that case counts as nothing left.
            return position < size ? size - position : 0;
        }

        // A fixed-size value, or 0 without reading when fewer bytes remain.
        template <typename T>
        T ReadValue(Stream& stream)
        {
            T value{};
            // The bytes are copied into the value as they stand, so their order is the machine's
            // own.
            if (Remaining(stream) >= sizeof value)
                stream.Read(&value, sizeof value);
            return value;
        }

        bool BufferRangeFits(Core::ByteBlock& buffer, uint64_t offset, uint64_t size)
        {
            const uint64_t limit = buffer.GetSize();
            // limit - size is worked out only once size is known to fit. For a buffer of 8 bytes,
            // offset 6 with size 3 fails, since 6 > 5.
            return size <= limit && offset <= limit - size;
        }

        // Reads a line of `Unit`s: LF, zero, CR or CR LF ends it; a CR followed by anything else leaves that
        // unit unread.
        template <typename Text, typename ReadUnit>
        Text ReadLineOf(Stream& stream, uint64_t unitSize, ReadUnit readUnit)
        {
            Text line;
            while (Remaining(stream) >= unitSize)
            {
                const auto unit = readUnit();
                if (unit == 0 || unit == 10)
                    return line;
                if (unit == 13)
                {
                    if (Remaining(stream) >= unitSize)
                    {
                        // Looks one unit ahead for the LF of a CR LF pair and seeks back if it is
                        // something else, so this needs a stream that can seek. For "a", CR, "b"
                        // the line is "a" and the next read starts at "b".
                        const uint64_t afterBreak = stream.GetPosition();
                        if (readUnit() != 10)
                            stream.Seek(afterBreak);
                    }
                    return line;
                }
                line.push_back(static_cast<typename Text::value_type>(unit));
            }
            return line;
        }
    }

    uint64_t Stream::Read(std::shared_ptr<Core::ByteBlock> buffer, uint64_t offset, uint64_t count)
    {
        Assert(buffer != nullptr);
        if (!BufferRangeFits(*buffer, offset, count))
            RuntimeError(u"Illegal stream read size.");
        if (char* memory = buffer->Data())
            return Read(memory + offset, count);
        // A buffer without memory of its own (a window on a stream) takes the bytes one by one.
        for (uint64_t i = 0; i < count; ++i)
            buffer->PokeByte(offset + i, ReadByte());
        return count;
    }

    uint64_t Stream::Write(std::shared_ptr<Core::ByteBlock> buffer, uint64_t offset, uint64_t count)
    {
        Assert(buffer != nullptr);
        if (!BufferRangeFits(*buffer, offset, count))
            RuntimeError(u"Illegal stream write size.");
        if (const char* memory = buffer->Data())
            return Write(memory + offset, count);
        for (uint64_t i = 0; i < count; ++i)
            WriteByte(buffer->PeekByte(offset + i));
        return count;
    }

    bool Stream::Align(int alignment)
    {
        if (alignment < 0)
            return false;
        if (alignment == 0)
            return true;
        // With size 10 and alignment 4 the remainder is 2, so the loop runs for 2 and 3 and writes
        // two zero bytes, giving 12. An aligned stream returns before the seek and keeps its
        // position.
        const uint64_t remainder = GetSize() % static_cast<uint64_t>(alignment);
        if (remainder == 0)
            return true;
        Seek(GetSize());
        for (uint64_t i = remainder; i < static_cast<uint64_t>(alignment); ++i)
        {
            if (!WriteByte(0))
                return false;
        }
        return true;
    }

    uint16_t Stream::ReadShort()
    {
        return ReadValue<uint16_t>(*this);
    }

    int32_t Stream::ReadInt()
    {
        return ReadValue<int32_t>(*this);
    }

    float Stream::ReadFloat()
    {
        return ReadValue<float>(*this);
    }

    double Stream::ReadDouble()
    {
        return ReadValue<double>(*this);
    }

    String Stream::ReadLine()
    {
        return ReadLineOf<String>(*this, 1, [this] { return ReadByte(); });
    }

    WString Stream::ReadWLine()
    {
        WString line = ReadLineOf<WString>(*this, 2, [this] { return ReadShort(); });
        // A single byte left over can never form a unit; consuming it lets a caller that loops
        // until Eof finish.
        if (Remaining(*this) == 1)
            ReadByte();
        return line;
    }

    void Stream::WriteShort(uint16_t value)
    {
        Write(&value, sizeof value);
    }

    void Stream::WriteInt(int32_t value)
    {
        Write(&value, sizeof value);
    }

    void Stream::WriteFloat(float value)
    {
        Write(&value, sizeof value);
    }

    void Stream::WriteDouble(double value)
    {
        Write(&value, sizeof value);
    }

    void Stream::WriteString(const WString& text, bool terminate)
    {
        // The count is in bytes, two for each UTF-16 unit.
        Write(text.data(), static_cast<uint64_t>(text.size()) * 2);
        if (terminate)
        {
            // Two zero bytes make up the one zero unit that ReadWString stops at.
            WriteByte(0);
            WriteByte(0);
        }
    }

    void Stream::WriteLine(const String& text)
    {
        Write(text.data(), text.size());
        WriteByte(13);
        WriteByte(10);
    }

    void Stream::WriteLine(const WString& text)
    {
        for (const char16_t unit : text)
            WriteShort(static_cast<uint16_t>(unit));
        // One LF unit without a CR, unlike the narrow form; ReadWLine accepts both endings.
        WriteShort(10);
    }
}
