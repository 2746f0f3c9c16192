#pragma once

#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec4.h"

namespace Vornek::Render
{
    // What a moving node is drawn between: its previous and newest local transform and colour.
    struct NodeMotionState
    {
        Vec3 position, previousposition;
        Quat rotation, previousrotation;
        Vec3 scale = Vec3(1.0f), previousscale = Vec3(1.0f);
        Vec4 colour = Vec4(1.0f), previouscolour = Vec4(1.0f);

        // The local matrix and the colour `tween` (0 to 1, neither 1 nor NaN) of the way from the previous to the
        // newest: positions, scales and colours lerped, rotations slerped.
        void Blend(float tween, Mat4& matrix, Vec4& drawncolour) const
        {
            const float rest = 1.0f - tween;
            const Vec3 p = position * tween + previousposition * rest;
            const Vec3 s = scale * tween + previousscale * rest;
            drawncolour = colour * tween + previouscolour * rest;
            Quat q;
            previousrotation.Slerp(rotation, tween, q);
            matrix.MakeTransform(p, q, s);
        }

        // Previous := newest.
        void Settle()
        {
            previousposition = position;
            previousrotation = rotation;
            previousscale = scale;
            previouscolour = colour;
        }
    };
}
