#pragma once

#include <cstdint>

namespace Vornek::Render
{
    // The 16-byte per-primitive record: edge flags and a value of four bytes.
    struct GPUPrimitive
    {
        uint32_t edgeflags;
        uint8_t value[4];
        uint32_t unused[2];
    };
    static_assert(sizeof(GPUPrimitive) == 16);
}
