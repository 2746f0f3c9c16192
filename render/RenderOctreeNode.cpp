#include "render/RenderOctreeNode.h"

#include "culling/CullingNode.h"
#include "render/RenderNode.h"
#include "render/TwinTrace.h"

namespace Vornek::Render
{
    void RenderOctreeNode::Initialize()
    {
        initialized = true;
        ReportTwinCall(this, "RenderOctreeNode::Initialize");
    }

    void RenderOctreeNode::SetBounds(const Aabb& box)
    {
        bounds = box;
        ReportTwinCall(this, "RenderOctreeNode::SetBounds", TwinBoxText(box));
    }

    void RenderOctreeNode::SetChild(int x, int y, int z, std::shared_ptr<RenderOctreeNode> child)
    {
        ReportTwinCall(this, "RenderOctreeNode::SetChild",
                       TwinArguments(x, y, z) + " " + TwinText(static_cast<const void*>(child.get())));
        children[4 * x + 2 * y + z] = std::move(child);
    }

    void RenderOctreeNode::SetContents(const Counts& newcounts, const Lists& newlists, const Lights& newlights)
    {
        counts = newcounts;
        lists = newlists;
        lights = newlights;
        std::string text;
        for (int count : counts)
            text += (text.empty() ? "" : " ") + TwinText(count);
        for (const auto& list : lists)
            text += " " + TwinText(static_cast<int>(list.size()));
        ReportTwinCall(this, "RenderOctreeNode::SetContents", text);
    }
}
