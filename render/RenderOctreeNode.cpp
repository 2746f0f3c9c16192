/*
 * Holds the render side of an octree cell and passes each change of its bounds, children and
 * contents on to the culling twin made in its constructor. The calls are also reported to the twin
 * trace.
 */
#include "render/RenderOctreeNode.h"

#include "culling/CullingNode.h"
#include "culling/CullingOctreeNode.h"
#include "render/RenderNode.h"
#include "render/vulkan/TwinTrace.h"

namespace Vornek::Render
{
    RenderOctreeNode::RenderOctreeNode() : cullingnode(std::make_shared<Culling::CullingOctreeNode>())
    {
    }

    void RenderOctreeNode::Initialize()
    {
        initialized = true;
        SendCullingTwin();
        ReportTwinCall(this, "RenderOctreeNode::Initialize");
    }

    void RenderOctreeNode::SetBounds(const Aabb& box)
    {
        bounds = box;
        SendCullingBounds();
        if (IsTwinTraceOn())
            ReportTwinCall(this, "RenderOctreeNode::SetBounds", TwinBoxText(box));
    }

    void RenderOctreeNode::SetChild(int x, int y, int z, std::shared_ptr<RenderOctreeNode> child)
    {
        ReportTwinCall(this, "RenderOctreeNode::SetChild",
                       TwinArguments(x, y, z) + " " + TwinText(static_cast<const void*>(child.get())));
        // A call with a place outside the 2 x 2 x 2 cells is traced but changes nothing.
        if (x < 0 || x > 1 || y < 0 || y > 1 || z < 0 || z > 1)
            return;
        SendCullingChild(x, y, z, child);
        // x is the highest bit of the index: (1, 0, 1) gives 5. The move comes last because it
        // empties the pointer that the trace and the send still read.
        children[4 * x + 2 * y + z] = std::move(child);
    }

    void RenderOctreeNode::SetContents(const Counts& newcounts, Lists newlists, const Lights& newlights)
    {
        counts = newcounts;
        lights = newlights;
        // Cells whose contents move send them every frame: the text is made only for a listener.
        if (IsTwinTraceOn())
        {
            std::string text;
            for (int count : counts)
                text += (text.empty() ? "" : " ") + TwinText(count);
            for (const auto& list : newlists)
                text += " " + TwinText(static_cast<int>(list.size()));
            ReportTwinCall(this, "RenderOctreeNode::SetContents", text);
        }
        // The lists are handed on and not kept here, so their sizes are read for the trace before
        // this move.
        SendCullingContents(std::move(newlists));
    }

    bool RenderOctreeNode::HasLevelZero() const
    {
        // Looks through the descendants depth first; the node's own level is not tested, so a cell
        // without children gives false.
        for (const auto& child : children)
            if (child && (child->level == 0 || child->HasLevelZero()))
                return true;
        return false;
    }
}
