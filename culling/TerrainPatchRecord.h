#pragma once

#include "math/Mat4.h"
#include "math/Vec2.h"

#include <cstdint>

namespace Vornek::Culling
{
    // One terrain patch instance of a view, as the culling terrain emits it.
    struct TerrainPatchRecord
    {
        Mat4 matrix;
        uint32_t x = 0;
        uint32_t y = 0;
        int32_t patchsize = 0;
        int32_t patchsize2 = 0;
        int32_t level = 0;
        Vec2 textureoffset;
        Vec2 zero0;
        Vec2 texturescale;
        Vec2 zero1;
        bool flag = false;
    };
}
