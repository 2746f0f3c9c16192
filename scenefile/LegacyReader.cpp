/*
 * Reads scene fields one after another, with the stream's own position as the only cursor. The
 * size is taken once at construction, and reads of known length pass Need before they touch the
 * stream.
 */
#include "scenefile/LegacyReader.h"

#include "core/Stream.h"

#include <cstring>

namespace Vornek
{
    LegacyReader::LegacyReader(std::shared_ptr<Stream> source) : stream(std::move(source)), size(stream->GetSize())
    {
    }

    uint64_t LegacyReader::Position() const
    {
        return stream->GetPosition();
    }

    uint64_t LegacyReader::Left() const
    {
        const uint64_t position = Position();
        // A position past the end gives 0 instead of wrapping to a huge unsigned number.
        return position < size ? size - position : 0;
    }

    void LegacyReader::Need(uint64_t bytes) const
    {
        if (bytes > Left())
            throw LegacyFormatError("Unexpected end of scene file.");
    }

    void LegacyReader::Seek(int64_t offset)
    {
        if (offset < 0 || uint64_t(offset) > size)
            throw LegacyFormatError("Scene file offset " + std::to_string(offset) + " outside of the file.");
        stream->Seek(uint64_t(offset));
    }

    void LegacyReader::Skip(uint64_t bytes)
    {
        Need(bytes);
        stream->Seek(Position() + bytes);
    }

    int32_t LegacyReader::Int()
    {
        Need(4);
        return stream->ReadInt();
    }

    float LegacyReader::Float()
    {
        Need(4);
        return stream->ReadFloat();
    }

    int32_t LegacyReader::Count(uint64_t bytesEach)
    {
        const int32_t count = Int();
        // Left() is measured after the count itself was read, and dividing avoids an overflowing
        // product. With 100 bytes left and 9 per item, 11 passes and 12 throws.
        if (count < 0 || (bytesEach > 0 && uint64_t(count) > Left() / bytesEach))
            throw LegacyFormatError("Scene file count " + std::to_string(count) + " exceeds the file.");
        return count;
    }

    String LegacyReader::Text(int length)
    {
        // Zero-terminated text has no length known in advance, so only the fixed-length form is
        // checked here.
        if (length > 0)
            Need(uint64_t(length));
        return stream->ReadString(length);
    }

    String LegacyReader::Line()
    {
        return stream->ReadLine();
    }

    std::vector<uint8_t> LegacyReader::Bytes(uint64_t count)
    {
        Need(count);
        std::vector<uint8_t> bytes(count);
        if (count)
            stream->Read(bytes.data(), count);
        return bytes;
    }
}
