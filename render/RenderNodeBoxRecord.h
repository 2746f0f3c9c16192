#pragma once

#include "math/Aabb.h"

#include <cstdint>

namespace Vornek::Culling
{
    class CullingNode;
}

namespace Vornek::Render
{
    class RenderNode;

    // One record of a box run: a twin, its culling twin (fixed at the twin's making) and the boxes sent to it one
    // after another. What the render thread reads of a record (the twins, the kinds, the count) comes first, in the
    // record's first 64-byte line; a turning model's two boxes fill the rest of its two lines.
    struct RenderNodeBoxRecord
    {
        static constexpr int MostBoxes = 2;
        RenderNode* twin;
        Culling::CullingNode* cullingtwin;
        int8_t kinds[MostBoxes] = {};
        int8_t count = 0;
        Aabb boxes[MostBoxes];
    };
}
