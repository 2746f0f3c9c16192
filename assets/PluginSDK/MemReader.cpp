/*
 * Walks a cursor through a borrowed block. Every typed or text read goes through the virtual Read,
 * which holds the bounds check, and the three text methods share ReadText, differing in unit width
 * and in whether line breaks end the text.
 */
#include "assets/PluginSDK/MemReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace PluginSDK
{
    MemReader::MemReader(const void* data, uint64_t size) : data(static_cast<const unsigned char*>(data)), size(size)
    {
    }

    MemReader::~MemReader()
    {
        data = nullptr;
        size = 0;
        position = 0;
    }

    uint64_t MemReader::GetSize()
    {
        return size;
    }

    const void* MemReader::GetData()
    {
        return data;
    }

    void MemReader::Seek(uint64_t target)
    {
        position = target;
    }

    uint64_t MemReader::GetPosition()
    {
        return position;
    }

    void MemReader::Read(void* destination, uint64_t length)
    {
        // Testing `length` first keeps `size - length` from wrapping, and comparing by subtraction
        // avoids overflow in `position + length`. With size 10 and length 4, positions up to 6
        // pass.
        if (length > size || position > size - length)
        {
            static const char* const outside = "Memory accessed outside of bounds.";
            std::fputs(outside, stdout);
            throw outside;
        }
        if (length > 0)
            std::memcpy(destination, data + position, length);
        position += length;
    }

    template <typename Unit, typename Text>
    Text MemReader::ReadText(uint64_t maxlength, bool endsAtLineBreak)
    {
        // Clamping the position gives 0 units after a Seek past the end instead of a wrapped
        // count.
        const uint64_t unitsLeft = (size - std::min(size, position)) / sizeof(Unit);
        const uint64_t bound = maxlength > 0 ? std::min(maxlength, unitsLeft) : unitsLeft;
        Text text;
        while (true)
        {
            const Unit unit = Read<Unit>();
            if (unit == 0 || (endsAtLineBreak && (unit == '\n' || unit == '\r')))
                return text;
            text.push_back(static_cast<typename Text::value_type>(unit));
            // Stops before reading further, so a terminator right after the limit is not consumed:
            // "ab" and a zero byte with `maxlength` 2 leaves the position on the zero. A bound of
            // 0 means no whole unit is left, and the Read above has already thrown.
            if (bound != 0 && text.size() == bound)
                return text;
        }
    }

    std::string MemReader::ReadString(uint64_t maxlength)
    {
        return ReadText<uint8_t, std::string>(maxlength, false);
    }

    std::u16string MemReader::ReadWString(uint64_t maxlength)
    {
        return ReadText<uint16_t, std::u16string>(maxlength, false);
    }

    std::string MemReader::ReadLine(uint64_t maxlength)
    {
        return ReadText<uint8_t, std::string>(maxlength, true);
    }
}
