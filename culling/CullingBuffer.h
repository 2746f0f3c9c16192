#pragma once

#include "core/Object.h"
#include "math/iVec2.h"

namespace Vornek::Culling
{
    // The culling thread's view of a render target: its size in pixels, from which cameras build their projection.
    // A fresh buffer is 0 by 0 (views of it are skipped) until the first size command runs.
    class CullingBuffer : public Object
    {
    public:
        CullingBuffer() = default;
        CullingBuffer(int width, int height) : size(width, height) {}
        ~CullingBuffer() override = default;

        virtual void SetSize(int width, int height) { size = iVec2(width, height); }
        bool HasPixels() const { return size.x > 0 && size.y > 0; }

        iVec2 size;
    };
}
