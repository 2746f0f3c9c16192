#pragma once

#include "core/Object.h"

#include <memory>
#include <vector>

namespace Vornek::Animation
{
    class AnimSkeleton;

    // What one animation thread reports for one batch: its time and the skeletons it posed.
    class AnimationThreadResult : public Object
    {
    public:
        int elapsed = 0;
        std::vector<std::weak_ptr<AnimSkeleton>> skeletons;
    };
}
