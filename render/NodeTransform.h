#pragma once

#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec4.h"

#include <memory>

namespace Vornek::Render
{
    class RenderNode;

    // One node's transform update of a frame, as RenderNode::SetTransform takes it.
    struct NodeTransform
    {
        std::shared_ptr<RenderNode> node;
        Mat4 matrix;
        Vec3 position;
        Quat rotation;
        Vec3 scale;
        Vec4 color;
        Vec3 velocity;
    };
}
