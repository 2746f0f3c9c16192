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

    void RenderWorld::UpdateNodes(float tween)
    {
        GPUBuffer* const buffer = motionlist.empty() ? nullptr : InstanceBufferOfDevice();
        for (const auto& node : motionlist)
        {
            node->Update(tween);
            if (node->modified)
            {
                node->modified = false;
                node->UploadInstanceData(buffer);
            }
        }
        FlushNodeUpdates();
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
        GPUBuffer* const buffer = modifiednodes.empty() ? nullptr : InstanceBufferOfDevice();
        for (const auto& node : modifiednodes)
        {
            // Written already by UpdateNodes.
            if (!node->modified)
                continue;
            node->modified = false;
            node->UploadInstanceData(buffer);
        }
        modifiednodes.clear();
    }
}
