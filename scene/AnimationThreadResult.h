#pragma once

#include "core/Object.h"
#include "scene/World.h"

#include <memory>
#include <vector>

namespace Vornek
{
    class Skeleton;
}

namespace Vornek::Animation
{
    // What one animation thread reports for one slice: how long the slice took (only `time` of the statistics) and
    // the scene-side skeletons whose twins it updated, in slice order.
    class AnimationThreadResult : public Object
    {
    public:
        AnimationStats stats;
        std::vector<std::weak_ptr<Skeleton>> updatedSkeletons;
    };
}
