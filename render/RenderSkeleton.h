#pragma once

#include "core/Object.h"

namespace Vornek::Render
{
    // The render twin of a skeleton: the slot of its pose in the animation buffer the GPU reads.
    class RenderSkeleton : public Object
    {
    public:
        explicit RenderSkeleton(int slot = -1) : slot(slot) {}
        ~RenderSkeleton() override = default;

        const int slot;
    };
}
