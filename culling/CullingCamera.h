#pragma once

#include "culling/CullingNode.h"
#include "math/iVec2.h"
#include "scene/CameraProjection.h"

namespace Vornek::Culling
{
    // The culling-thread twin of a camera: the projection it bins lights and culls with. Until the culling thread
    // is built it keeps the projection it is given.
    class CullingCamera : public CullingNode
    {
    public:
        CullingCamera() = default;
        ~CullingCamera() override = default;

        // Pixel x and y of a world point for a target of this size, and its depth as a fraction of the far range.
        Vec3 Project(const Vec3& point, const iVec2& targetsize) const;
        // The world point at (x fraction, y fraction, depth fraction of the far range) of a target of this size.
        Vec3 UnProject(const Vec3& fractions, const iVec2& targetsize) const;

        CameraProjection projection;
    };
}
