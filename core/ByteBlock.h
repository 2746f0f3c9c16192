#pragma once

#include <cstdint>

namespace Vornek::Core
{
    // A block of bytes as a stream reads into it and writes from it. The io side's `Buffer` is the engine's one;
    // core only knows this interface.
    class ByteBlock
    {
    public:
        virtual ~ByteBlock() = default;

        // The bytes; null for a block without memory of its own, which is then reached byte by byte.
        virtual char* Data() = 0;
        virtual uint64_t GetSize() = 0;
        virtual void PokeByte(uint64_t offset, uint8_t value) = 0;
        virtual uint8_t PeekByte(uint64_t offset) = 0;
    };
}
