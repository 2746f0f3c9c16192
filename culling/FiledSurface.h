#pragma once

#include "culling/SurfaceDrawRange.h"

#include <cstdint>

namespace Vornek::Culling
{
    // What building a filed surface batch needs of its surface, copied when the batch is filed under its shader
    // batch: the build then reads these in a row instead of visiting every surface a second time.
    struct FiledSurface
    {
        SurfaceDrawRange range;
        uint32_t flags = 0;
        int32_t drawfilter = 0;
        // The material's index, 0 once its render twin is gone.
        uint16_t materialindex = 0;
        bool hasdata = false;
    };
}
