#pragma once

#include "core/Object.h"

#include <atomic>

namespace Vornek::Culling
{
    // The culling-thread twin of a render node: what the culling thread needs to decide whether the node is drawn.
    // Until the culling side is built it keeps the values it is given.
    class CullingNode : public Object
    {
    public:
        CullingNode() = default;
        ~CullingNode() override = default;

        // Written before the twin is shared, then only on the render thread.
        int renderablecount = 0;
        bool hidden = false;
    };
}
