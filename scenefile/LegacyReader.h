#pragma once

#include "core/String.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Vornek
{
    class Stream;

    // A damaged earlier-format scene file: the reader stops and the importer turns the message into an error line.
    class LegacyFormatError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // Reads the fields of an earlier-format scene file from a stream, checking every read, count and offset against
    // the bytes the file holds (with 64-bit arithmetic), so that no field can make the importer read past the end,
    // loop on zeros or allocate beyond the file's size. A check that fails raises LegacyFormatError.
    class LegacyReader
    {
    public:
        explicit LegacyReader(std::shared_ptr<Stream> stream);

        uint64_t Position() const;
        uint64_t Size() const { return size; }
        uint64_t Left() const;
        // An absolute offset of the file, which must lie inside it (its end included).
        void Seek(int64_t offset);
        void Skip(uint64_t bytes);
        int32_t Int();
        float Float();
        // A count of items each taking at least `bytesEach` bytes: at least 0 and no more than the bytes left hold.
        int32_t Count(uint64_t bytesEach);
        // Text up to a zero byte, or exactly `length` bytes when it is above 0.
        String Text(int length = 0);
        // Text up to a zero byte, a line feed, or a carriage return with an optional line feed.
        String Line();
        std::vector<uint8_t> Bytes(uint64_t count);

    private:
        void Need(uint64_t bytes) const;

        std::shared_ptr<Stream> stream;
        uint64_t size = 0;
    };
}
