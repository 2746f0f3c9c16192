#pragma once

#include <cstdint>

namespace Vornek
{
    // Reads the bit fields of one 16-byte block, least significant bit of byte 0 first.
    class BlockBitReader
    {
    public:
        explicit BlockBitReader(const uint8_t* block)
        {
            for (int i = 7; i >= 0; --i)
            {
                low = (low << 8) | block[i];
                high = (high << 8) | block[i + 8];
            }
        }

        // The next `count` bits (at most 32) as a number whose bit 0 is the first bit read. Past the end reads 0.
        uint32_t Read(int count)
        {
            uint64_t bits = position >= 64 ? high >> (position - 64)
                            : position == 0 ? low
                                            : (low >> position) | (high << (64 - position));
            if (position >= 128)
                bits = 0;
            position += count;
            return static_cast<uint32_t>(bits & ((uint64_t{1} << count) - 1));
        }

        // The next `count` bits with the first bit read as the most significant one.
        uint32_t ReadReversed(int count)
        {
            uint32_t value = 0;
            for (int i = 0; i < count; ++i)
                value = (value << 1) | Read(1);
            return value;
        }

        int Position() const { return position; }

    private:
        uint64_t low = 0;
        uint64_t high = 0;
        int position = 0;
    };
}
