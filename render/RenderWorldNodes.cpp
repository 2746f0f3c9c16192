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
        // Building and writing a record marks nothing, so the list stays as it is until it is emptied (keeping its
        // room for the next frame).
        for (const auto& node : modifiednodes)
        {
            node->modified = false;
            node->UploadInstanceData();
        }
        modifiednodes.clear();
    }
}
