#pragma once

#include <cstdint>
#include <string>

namespace PluginSDK
{
    // Reads bytes, values and text from a block of memory that the caller owns and keeps alive. Failures are
    // thrown as C strings (const char*), so that plug-ins need nothing of the engine to catch them.
    class MemReader
    {
    public:
        MemReader(const void* data, uint64_t size);
        MemReader(const MemReader&) = delete;
        MemReader& operator=(const MemReader&) = delete;
        ~MemReader();

        virtual uint64_t GetSize();
        virtual const void* GetData();
        // No check: a position past the end makes the next read throw.
        virtual void Seek(uint64_t position);
        virtual uint64_t GetPosition();
        // Copies `length` bytes and advances. Past the end it prints and throws "Memory accessed outside of bounds."
        // and the position stays.
        virtual void Read(void* destination, uint64_t length);
        // Text up to a zero byte (consumed, not stored), or the end of the data, or `maxlength` bytes when that is
        // above 0. Reading at the end throws.
        virtual std::string ReadString(uint64_t maxlength = 0);
        // The same over UTF-16 units, `maxlength` counting units.
        virtual std::u16string ReadWString(uint64_t maxlength = 0);
        // As ReadString, also ended by "\n" or "\r" (so "\r\n" gives a line and then an empty one).
        virtual std::string ReadLine(uint64_t maxlength = 0);

        template <typename T>
        T Read()
        {
            T value{};
            Read(&value, sizeof value);
            return value;
        }

    private:
        template <typename Unit, typename Text>
        Text ReadText(uint64_t maxlength, bool endsAtLineBreak);

        const unsigned char* data;
        uint64_t size;
        uint64_t position = 0;
    };
}
