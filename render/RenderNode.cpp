#include "render/RenderNode.h"

#include "culling/CullingNode.h"
#include "render/RenderWorld.h"
#include "render/TwinTrace.h"

namespace Vornek::Render
{
    namespace
    {
        std::string Vec3Text(const Vec3& v)
        {
            return "(" + TwinText(v.x) + "," + TwinText(v.y) + "," + TwinText(v.z) + ")";
        }
    }

    std::string TwinBoxText(const Aabb& box)
    {
        return Vec3Text(box.min) + "-" + Vec3Text(box.max);
    }

    std::string TwinMatrixText(const Mat4& m)
    {
        return TwinText(m.i) + TwinText(m.j) + TwinText(m.k) + TwinText(m.t);
    }

    RenderNode::RenderNode(int count) : cullingnode(std::make_shared<Culling::CullingNode>()), renderablecount(count)
    {
        cullingnode->renderablecount = count;
    }

    void RenderNode::SetSkeleton(std::shared_ptr<RenderSkeleton> value)
    {
        skeleton = std::move(value);
        ReportTwinCall(this, "RenderNode::SetSkeleton", TwinText(static_cast<const void*>(skeleton.get())));
    }

    void RenderNode::SetViewMode(int mode)
    {
        viewmode = mode;
        ReportTwinCall(this, "RenderNode::SetViewMode", TwinText(mode));
    }

    void RenderNode::SetClipRegion(bool enabled, const iVec4& region)
    {
        if (enabled == clipenabled && region == clipregion)
            return;
        clipenabled = enabled;
        clipregion = region;
        ReportTwinCall(this, "RenderNode::SetClipRegion",
                       TwinArguments(enabled, region.x, region.y, region.z, region.w));
    }

    void RenderNode::SetWorld(std::shared_ptr<RenderWorld> renderworld)
    {
        world = renderworld;
        ReportTwinCall(this, "RenderNode::SetWorld", TwinText(static_cast<const void*>(renderworld.get())));
    }

    void RenderNode::SetRenderableCount(int count)
    {
        renderablecount = count;
        cullingnode->renderablecount = count;
        ReportTwinCall(this, "RenderNode::SetRenderableCount", TwinText(count));
    }

    void RenderNode::SetBounds(const Aabb& box, int kind)
    {
        if (kind >= 0 && kind < 3)
            bounds[kind] = box;
        ReportTwinCall(this, "RenderNode::SetBounds", TwinBoxText(box) + " " + TwinText(kind));
    }

    void RenderNode::SetParent(std::shared_ptr<RenderNode> node)
    {
        parent = node;
        ReportTwinCall(this, "RenderNode::SetParent", TwinText(static_cast<const void*>(node.get())));
    }

    void RenderNode::SetHidden(bool value)
    {
        hidden = value;
        cullingnode->hidden = value;
        ReportTwinCall(this, "RenderNode::SetHidden", TwinText(value));
    }

    void RenderNode::SetShadows(bool value)
    {
        shadows = value;
        ReportTwinCall(this, "RenderNode::SetShadows", TwinText(value));
    }

    void RenderNode::SetOcclusionCulling(bool value)
    {
        occlusionculling = value;
        ReportTwinCall(this, "RenderNode::SetOcclusionCulling", TwinText(value));
    }

    void RenderNode::SetReflection(bool value)
    {
        reflection = value;
        ReportTwinCall(this, "RenderNode::SetReflection", TwinText(value));
    }

    void RenderNode::SetRenderLayers(unsigned layers)
    {
        renderlayers = layers;
        ReportTwinCall(this, "RenderNode::SetRenderLayers", TwinText(layers));
    }

    void RenderNode::SetRenderFlag(bool flag)
    {
        renderflag = flag;
        ReportTwinCall(this, "RenderNode::SetRenderFlag", TwinText(flag));
    }

    void RenderNode::SetVector(float a, float b, float c, float d)
    {
        vector = Vec4(a, b, c, d);
        ReportTwinCall(this, "RenderNode::SetVector", TwinArguments(a, b, c, d));
    }

    void RenderNode::SetTransform(const Mat4& m, const Vec3& position, const Quat&, const Vec3&, const Vec4& color,
                                  const Vec3& velocity)
    {
        matrix = m;
        ReportTwinCall(this, "RenderNode::SetTransform",
                       TwinMatrixText(m) + " " + Vec3Text(position) + " " + TwinText(color) + " " + Vec3Text(velocity));
    }

    void RenderNode::ResetMotion()
    {
        ReportTwinCall(this, "RenderNode::ResetMotion");
    }

    void RenderNode::SetStatic(bool value)
    {
        isstatic = value;
        ReportTwinCall(this, "RenderNode::SetStatic", TwinText(value));
    }

    void RenderNode::Release()
    {
        ReportTwinCall(this, "RenderNode::Release");
    }
}
