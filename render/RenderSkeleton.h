#pragma once

#include "core/Object.h"

namespace Vornek::Render
{
    // The render twin of a skeleton: the slot of its pose in the animation buffer the GPU reads (-1 until the
    // skeleton has one).
    class RenderSkeleton : public Object
    {
    public:
        RenderSkeleton() = default;
        // A twin whose slot is known when it is made (hand-built scenes).
        explicit RenderSkeleton(int slot) : index(slot) {}
        ~RenderSkeleton() override = default;

        // Takes the slot (render thread); the rendering thread manager keeps the twin to the end of the batch.
        virtual void SetIndex(int slot);

        int index = -1;
    };
}
