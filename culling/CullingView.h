#pragma once

#include "culling/BatchMap.h"
#include "math/Vec3.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Vornek::Render
{
    class RenderCamera;
    class RenderNode;
}

namespace Vornek::Culling
{
    class CameraVisibilityList;
    class CullingBuffer;
    class CullingCamera;
    class CullingLight;
    class CullingNode;
    class CullingWorld;
    class SurfaceBatch;

    // A view's surface batches by mesh, one map per pass.
    using BatchMaps = std::array<BatchMap, 3>;

    // Everything one view's walk hands down the octree and the node hierarchy: the camera list it fills, the view
    // (a camera, or a light's shadow view), its world and target. Built once per view by the camera cull and
    // passed by reference, so the walk copies no shared reference per node.
    struct CullingView
    {
        std::shared_ptr<CameraVisibilityList>& list;
        BatchMaps& batches;
        const std::shared_ptr<CullingWorld>& world;
        const std::shared_ptr<CullingBuffer>& buffer;
        CullingCamera& viewer;
        const std::shared_ptr<Render::RenderCamera>& viewertwin;
        // The viewer as a light (a shadow view), or null for a camera.
        CullingLight* light = nullptr;
        // The viewer's position and projection mode (1 orthographic, 2 perspective).
        Vec3 position;
        int projectionmode = 2;
        // The node a walk hands to its cull, with its render twin as the walk's cell packed it: that node's cull
        // records this twin instead of taking a share of it through its weak reference (two atomic steps on a line
        // the render thread writes). Set for one call and cleared after it.
        mutable const CullingNode* offered = nullptr;
        mutable Render::RenderNode* offeredtwin = nullptr;
    };
}
