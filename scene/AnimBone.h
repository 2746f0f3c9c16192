#pragma once

#include "core/Object.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"

#include <memory>
#include <vector>

namespace Vornek
{
    class Sequence;
}

namespace Vornek::Animation
{
    // The animation-thread side of a bone: its pose, its matrices and its sequences. Written by its animation
    // thread while a fan-out runs, read by the main thread after the collection.
    class AnimBone : public Object
    {
    public:
        // The pose of the last update; the rest pose is what it starts from.
        Vec3 position;
        Quat quaternion;
        float scale = 1.0f;
        Vec3 restposition;
        Quat restquaternion;
        float restscale = 1.0f;
        // Global pose (parent first) and the inverse of the bind pose.
        Mat4 matrix;
        Mat4 inversebind;
        // -1 for the root.
        int parent = -1;
        std::vector<std::shared_ptr<Sequence>> sequences;
    };
}
