#pragma once

#include "core/Object.h"

namespace Vornek::Physics
{
    // A joint between bodies; the main thread reads the offset the last applied step reported.
    class Joint : public Object
    {
    public:
        float GetOffset() const { return offset; }
        void SetCurrentOffset(float value) { offset = value; }

    private:
        float offset = 0.0f;
    };
}
