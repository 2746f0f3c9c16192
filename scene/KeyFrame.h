#pragma once

#include "math/Quat.h"
#include "math/Vec3.h"

namespace sol
{
    class state;
    class table;
    struct this_state;
}

namespace Vornek
{
    // One sampled local pose of a bone: its place relative to the parent, its turn and its uniform size. Sequences
    // hold keyframes by value.
    class KeyFrame
    {
    public:
        KeyFrame() = default;
        KeyFrame(const Vec3& position, float scale, const Quat& rotation) : position(position), scale(scale), rotation(rotation) {}
        KeyFrame(const KeyFrame&) = default;
        KeyFrame& operator=(const KeyFrame&) = default;
        virtual ~KeyFrame() = default;

        // A new table of "position", "rotation" and "scale".
        virtual sol::table debug(sol::this_state state) const;

        // Publishes the usertype "KeyFrame".
        static void BindClass(sol::state* lua);

        Vec3 position;
        float scale = 1.0f;
        Quat rotation;
    };
}
