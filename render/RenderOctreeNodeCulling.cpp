#include "render/RenderOctreeNode.h"

#include "culling/CullingCommands.h"
#include "culling/CullingOctreeNode.h"

namespace Vornek::Render
{
    void RenderOctreeNode::SendCullingTwin()
    {
        if (auto owner = weak_from_this().lock())
            Culling::AddCullingCommand([twin = cullingnode, self = std::weak_ptr<RenderOctreeNode>(
                                            std::static_pointer_cast<RenderOctreeNode>(owner))] {
                twin->SetRenderTwin(self);
            });
    }

    void RenderOctreeNode::SendCullingBounds()
    {
        Culling::AddCullingCommand([twin = cullingnode, box = bounds] { twin->SetBounds(box); });
    }

    void RenderOctreeNode::SendCullingChild(int x, int y, int z, const std::shared_ptr<RenderOctreeNode>& child)
    {
        // An empty child would leave a hole the walk cannot tell from a missing cell: nothing is sent.
        if (child)
            Culling::AddCullingCommand([twin = cullingnode, x, y, z, sub = child->cullingnode] { twin->SetChild(x, y, z, sub); });
    }

    void RenderOctreeNode::SendCullingContents(Lists held)
    {
        // The command runs once: the lists it carries are handed over rather than copied again.
        Culling::AddCullingCommand([twin = cullingnode, values = counts, held = std::move(held)]() mutable {
            twin->SetContents(values, std::move(held));
        });
    }
}
