#pragma once

#include "core/Object.h"
#include "core/WString.h"
#include "scene/KeyFrame.h"

#include <memory>
#include <string>
#include <vector>

namespace Vornek
{
    // The track of one bone in one animation clip: keyframes evenly spaced over the clip's length, the clip's name,
    // its playback speed factor and the mask of the channels it animates. Position i in a bone's list of sequences
    // is clip i; the root bone's list names the skeleton's clips. Written on the main thread only while no animation
    // slice runs; read by the animation threads without locks.
    class Sequence : public Object
    {
    public:
        enum Channel
        {
            CHANNEL_POSITION = 1,
            CHANNEL_ROTATION = 2,
            CHANNEL_SCALE = 4
        };

        // The Lua fields, then "keyframes", "name" and "speed".
        sol::table debug(sol::this_state state) const override;

        // Publishes the usertype "Sequence".
        static void BindClass(sol::state* lua);

        std::vector<KeyFrame> keyframes;
        WString name;
        float speed = 1.0f;
        // Seconds.
        float length = 0.0f;
        int channels = CHANNEL_POSITION | CHANNEL_ROTATION | CHANNEL_SCALE;
    };

    std::shared_ptr<Sequence> CreateSequence(const WString& name, float speed, const std::vector<KeyFrame>& keyframes);
    std::shared_ptr<Sequence> CreateSequence(const std::string& name, float speed, const std::vector<KeyFrame>& keyframes);
}
