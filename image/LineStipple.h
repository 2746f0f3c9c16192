#pragma once

#include <cstdint>

namespace Vornek
{
    // The 16-bit pattern of stippled lines (bit set = pixel drawn); 0 draws solid lines.
    enum LineStipple : uint16_t
    {
        LINE_STIPPLE_NONE = 0,
    };
}
