#pragma once

#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/iVec2.h"

namespace Vornek
{
    // What it takes to carry points between a camera's world space and the pixel space of a target: the camera's
    // global matrix, projection mode, zoom, tangent of half the vertical field of view and range. The camera and its
    // culling twin each keep one and answer their Project and UnProject from it, so both sides agree.
    struct CameraProjection
    {
        Mat4 matrix;
        int mode = 2;
        float zoom = 1.0f;
        float tangent = 1.0f;
        Vec2 range{0.1f, 1000.0f};

        // Pixel x and y (origin top-left, y down) and the depth along the camera's z axis. A target with a side of
        // zero has no pixels: x and y are then 0. A mode other than 1 and 2 gives the camera-space point.
        Vec3 Project(const Vec3& point, const iVec2& size) const;
        // The world point under a pixel at a depth. A target with a side of zero has no pixels: the point on the
        // camera's axis at that depth is returned.
        Vec3 UnProject(const Vec3& screen, const iVec2& size) const;

        // Camera space from world space and back.
        Vec3 ToCameraSpace(const Vec3& point) const;
        Vec3 ToWorldSpace(const Vec3& point) const;
    };
}
