#pragma once

#include "core/ThreadManager.h"

namespace Vornek::Core
{
    // One of the 64 animation threads that animate skeletons. Until the animation side is built this holds only
    // its number.
    class AnimationThreadManager : public ThreadManager
    {
    public:
        AnimationThreadManager() = default;
        ~AnimationThreadManager() override = default;

        // 0 to 63, in creation order.
        int number = 0;
    };
}
