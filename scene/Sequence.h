#pragma once

#include "core/Object.h"
#include "core/WString.h"
#include "math/Quat.h"
#include "math/Vec3.h"

#include <vector>

namespace Vornek
{
    // One pose of a bone in an animation sequence.
    struct KeyFrame
    {
        Vec3 position;
        float scale = 1.0f;
        Quat rotation;
    };

    // The key frames of one animation of one bone, spread evenly over the sequence's length.
    class Sequence : public Object
    {
    public:
        std::vector<KeyFrame> keyframes;
        WString name;
        float speed = 1.0f;
        // Seconds.
        float length = 0.0f;
    };
}
