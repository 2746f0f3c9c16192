#pragma once

#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"

namespace Vornek
{
    class LegacyReader;

    // The transform fields of an earlier-format entity record; which of them the record holds depends on the
    // file's version (position, angles and scale before 21, a matrix from 21, the quaternion from 35, position and
    // scale again from 42).
    struct LegacyTransform
    {
        Vec3 position;
        Vec3 rotation;
        Quat quaternion;
        Vec3 scale{1.0f, 1.0f, 1.0f};
        Mat4 matrix;

        void Read(LegacyReader& reader, int version);
    };
}
