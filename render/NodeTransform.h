#pragma once

#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec4.h"

#include <memory>

namespace Vornek::Render
{
    class RenderNode;

    // One node's transform update of a frame, as RenderNode::SetMatrix takes it; `node` names the node (a
    // reference that keeps it alive, or a plain pointer when the sender keeps it alive).
    template <class NodeReference>
    struct BasicNodeTransform
    {
        NodeReference node;
        Mat4 matrix;
        Vec3 position;
        Quat rotation;
        Vec3 scale;
        Vec4 color;
        Vec3 velocity;
    };

    // An update that holds a share of its node.
    using NodeTransform = BasicNodeTransform<std::shared_ptr<RenderNode>>;
    // An update whose node the sender keeps alive until the update is taken: a world's moving entities, whose
    // twins' releases are posted behind the run that carries their last transform (RenderNode::TakeHeldTransforms).
    using HeldNodeTransform = BasicNodeTransform<RenderNode*>;
}
