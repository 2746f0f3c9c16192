#pragma once

#include <cstdint>

namespace Vornek::Culling
{
    // One indexed indirect draw record (20 bytes, the layout the GPU reads).
    struct DrawCommand
    {
        uint32_t indexcount = 0;
        uint32_t instancecount = 0;
        uint32_t firstindex = 0;
        int32_t vertexoffset = 0;
        uint32_t firstinstance = 0;
    };
    static_assert(sizeof(DrawCommand) == 20);
}
