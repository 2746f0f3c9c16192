// The render world's moving and modified nodes: interpolation of the nodes that moved, and the upload of the
// instance records that changed, once a frame.

#include "render/RenderWorld.h"

#include "render/RenderNode.h"

namespace Vornek::Render
{
    void RenderWorld::UpdateMotion(float tween)
    {
        for (const auto& node : motionlist)
            node->Update(tween);
    }

    void RenderWorld::ClearMotionList()
    {
        for (const auto& node : motionlist)
            node->moving = false;
        motionlist.clear();
    }

    void RenderWorld::FlushNodeUpdates()
    {
        std::vector<std::shared_ptr<RenderNode>> nodes;
        nodes.swap(modifiednodes);
        for (const auto& node : nodes)
        {
            node->modified = false;
            node->UploadInstanceData();
        }
    }
}
