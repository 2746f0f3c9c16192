/*
 * Holds the state common to render nodes and keeps each node's culling twin in step with it. A
 * typical setter stores the value, posts it to the twin if the culling side needs it, reports the
 * call to the trace, and calls Invalidate where the change calls for it. Matrices and boxes go
 * through their own culling calls instead of a posted function. A node can be set up before it has
 * a world; SetWorld then takes its ids and sends its current matrix. Release ends the node's use
 * on both sides.
 */
#include "render/RenderNode.h"

#include "culling/CullingCommands.h"
#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "culling/CullingNode.h"
#include "render/RenderingThreadManager.h"
#include "render/RenderNodeKeptBoxes.h"
#include "render/RenderWorld.h"
#include "render/vulkan/TwinTrace.h"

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

    RenderNode::RenderNode(int count) : RenderNode(count, std::make_shared<Culling::CullingNode>())
    {
    }

    RenderNode::RenderNode(int count, std::shared_ptr<Culling::CullingNode> twin)
        : cullingnode(std::move(twin)), renderable(count > 0), renderablecount(count)
    {
        // The twin is used at once, so it must not be null. Its count is written without a
        // command, so a derived class that passes its own twin must not have shared it yet.
        cullingnode->renderablecount = count;
    }

    void RenderNode::SetSkeleton(std::shared_ptr<RenderSkeleton> value)
    {
        // Compared before the move empties `value`. Setting the same skeleton again sends no
        // culling command but still traces and invalidates.
        const bool changed = value != skeleton;
        skeleton = std::move(value);
        if (changed)
            SendCullingSkeleton();
        ReportTwinCall(this, "RenderNode::SetSkeleton", TwinText(static_cast<const void*>(skeleton.get())));
        Invalidate();
    }

    void RenderNode::SetViewMode(int mode)
    {
        viewmode = mode;
        ReportTwinCall(this, "RenderNode::SetViewMode", TwinText(mode));
        Invalidate();
    }

    void RenderNode::SetClipRegion(bool enabled, const iVec4& region)
    {
        // A repeat of the current state stops here, before the trace and Invalidate. The region is
        // compared even while clipping is off, so a new rectangle alone counts as a change.
        if (enabled == clipenabled && region == clipregion)
            return;
        clipenabled = enabled;
        clipregion = region;
        ReportTwinCall(this, "RenderNode::SetClipRegion",
                       TwinArguments(enabled, region.x, region.y, region.z, region.w));
        Invalidate();
    }

    void RenderNode::SetRenderable(bool shown)
    {
        ReportTwinCall(this, "RenderNode::SetRenderable", TwinText(shown));
        // False is traced and then ignored: this call can turn `renderable` on but not off.
        if (!shown)
            return;
        renderable = true;
        // The entity's count (the collider counted) arrived just before; the culling twin takes it with the flag.
        PostToCullingNode([count = renderablecount](Culling::CullingNode& twin) { twin.SetRenderableCount(count); });
        // Without a world the ids have to wait; SetWorld takes them once a renderable node is
        // given one.
        if (!world.expired())
            AllocateID();
        Invalidate();
    }

    // Climbs the parents until one is hidden, so with only the grandparent hidden a node still
    // answers true. A missing or expired parent ends the climb with false. The chain must hold no
    // loop, or a ring of visible nodes would recurse without end.
    bool RenderNode::GetHidden() const
    {
        if (hidden)
            return true;
        const auto above = parent.lock();
        return above && above->GetHidden();
    }

    void RenderNode::SetAuxFlag(bool flag)
    {
        auxflag = flag;
        ReportTwinCall(this, "RenderNode::SetAuxFlag", TwinText(flag));
        Invalidate();
    }

    void RenderNode::SetAuxIndex(int32_t index)
    {
        auxindex = index;
        ReportTwinCall(this, "RenderNode::SetAuxIndex", TwinText(index));
    }

    void RenderNode::SetAuxCount(int32_t count)
    {
        auxcount = count;
        ReportTwinCall(this, "RenderNode::SetAuxCount", TwinText(count));
    }

    void RenderNode::SetPatch(int32_t column, int32_t row)
    {
        ReportTwinCall(this, "RenderNode::SetPatch", TwinArguments(column, row));
    }

    void RenderNode::SetFlagBit6(bool on)
    {
        constexpr uint32_t Bit6 = 0x40;
        // Leaves the other bits alone: 0x41 becomes 0x01 when switched off, and 0x01 becomes 0x41
        // when switched on.
        flags = on ? flags | Bit6 : flags & ~Bit6;
        ReportTwinCall(this, "RenderNode::SetFlagBit6", TwinText(on));
        Invalidate();
    }

    void RenderNode::SetWorld(std::shared_ptr<RenderWorld> renderworld)
    {
        // Has to come before the assignment below, while `world` still names the world being left.
        // Setting the same world again keeps the node's place in the list.
        if (renderworld != world.lock())
            LeaveMotionList();
        world = renderworld;
        ReportTwinCall(this, "RenderNode::SetWorld", TwinText(static_cast<const void*>(renderworld.get())));
        if (renderable && renderworld)
            AllocateID();
        TakeMotion();
        // The culling twin joins the world at the matrix the node is drawn at.
        Culling::AddCullingMatrix(*cullingnode, rendermatrix);
        ApplyTransform(rendermatrix, Vec3(), Quat(), Vec3(1.0f), Vec4(1.0f));
        SendCullingWorld(renderworld);
    }

    void RenderNode::SetRenderableCount(int count)
    {
        // `renderable` is not worked out again from the count: a node made with 0 and later given
        // 2 stays unrenderable until SetRenderable(true).
        renderablecount = count;
        PostToCullingNode([count](Culling::CullingNode& twin) { twin.SetRenderableCount(count); });
        ReportTwinCall(this, "RenderNode::SetRenderableCount", TwinText(count));
    }

    void RenderNode::SetBounds(const Aabb& box, int kind)
    {
        // Kinds 0, 1 and 2 are stored and sent on; any other value is only reported.
        if (kind >= 0 && kind < 3)
        {
            // GetBounds prefers a kept box to the stored one, so without this it could go on
            // returning the old box after a new one is set.
            if (keptboxes)
                keptboxes->Forget(*this, kind);
            KeepBounds(box, kind);
            Culling::AddCullingBox(*cullingnode, box, kind);
        }
        ReportBounds(box, kind);
    }

    Aabb RenderNode::GetBounds(int kind) const
    {
        Aabb box;
        // Find fills `box` when it returns true; otherwise the box stored by SetBounds is used.
        // The kind is not checked here, so callers must pass 0, 1 or 2.
        if (keptboxes && keptboxes->Find(*this, kind, box))
            return box;
        return bounds[kind];
    }

    bool RenderNode::IntersectsPoint(const Vec3& point, float margin) const
    {
        // Going through GetBounds lets a kept box of kind 1 take part in the test.
        return GetBounds(1).IntersectsPoint(point, margin);
    }

    void RenderNode::ReportBounds(const Aabb& box, int kind) const
    {
        // Moving entities send their boxes every frame: the text is made only for a listener.
        if (IsTwinTraceOn())
            ReportTwinCall(this, "RenderNode::SetBounds", TwinBoxText(box) + " " + TwinText(kind));
    }

    void RenderNode::SetParent(std::shared_ptr<RenderNode> node)
    {
        Reparent(node);
        SendCullingParent(node);
        ReportTwinCall(this, "RenderNode::SetParent", TwinText(static_cast<const void*>(node.get())));
    }

    void RenderNode::SetHidden(bool value)
    {
        // Compared before the assignment below, so only a real change is posted. What is sent is
        // the node's own flag, without the parents' flags that GetHidden adds.
        if (value != hidden)
            PostToCullingNode([value](Culling::CullingNode& twin) { twin.SetHidden(value); });
        hidden = value;
        ReportTwinCall(this, "RenderNode::SetHidden", TwinText(value));
    }

    void RenderNode::SetShadows(bool value)
    {
        // Skipping equal values relies on both sides starting out the same, which is why the
        // RenderModel constructor sets the flag on the twin as well. If they differed, a needed
        // change would never be sent.
        if (value != shadows)
            PostToCullingNode([value](Culling::CullingNode& twin) { twin.SetShadows(value); });
        shadows = value;
        ReportTwinCall(this, "RenderNode::SetShadows", TwinText(value));
    }

    void RenderNode::SetOcclusionCulling(bool value)
    {
        occlusionculling = value;
        // Posted even when the value is unchanged, as reflection and render layers are below.
        PostToCullingNode([value](Culling::CullingNode& twin) { twin.SetOcclusionCulling(value); });
        ReportTwinCall(this, "RenderNode::SetOcclusionCulling", TwinText(value));
    }

    void RenderNode::SetReflection(bool value)
    {
        reflection = value;
        PostToCullingNode([value](Culling::CullingNode& twin) { twin.SetReflection(value); });
        ReportTwinCall(this, "RenderNode::SetReflection", TwinText(value));
    }

    void RenderNode::SetRenderLayers(unsigned layers)
    {
        renderlayers = layers;
        PostToCullingNode([layers](Culling::CullingNode& twin) { twin.SetRenderLayers(layers); });
        ReportTwinCall(this, "RenderNode::SetRenderLayers", TwinText(layers));
    }

    void RenderNode::SetFlagBit0Clear(bool flag)
    {
        renderflag = flag;
        ReportTwinCall(this, "RenderNode::SetFlagBit0Clear", TwinText(flag));
        Invalidate();
    }

    void RenderNode::SetOffsetScale(float a, float b, float c, float d)
    {
        vector = Vec4(a, b, c, d);
        ReportTwinCall(this, "RenderNode::SetOffsetScale", TwinArguments(a, b, c, d));
        Invalidate();
    }

    void RenderNode::SetMatrix(const Mat4& m, const Vec3& newposition, const Quat& newrotation,
                               const Vec3& newscale, const Vec4& color, const Vec3& velocity, const Vec3& /*omega*/)
    {
        // Packed with the other moving nodes' matrices: this runs for every moving node.
        Culling::AddCullingMatrix(*cullingnode, m);
        // A packed node has its world at hand in `packedworld`, which saves locking the weak
        // pointer for every moving node. That pointer must stay valid for as long as the node has
        // a slot.
        if (packedslot != NoSlot)
        {
            TakeTransform(packedworld, m, newposition, newrotation, newscale, color, velocity);
            return;
        }
        // The local shared pointer keeps the world alive until TakeTransform returns. If the world
        // is gone, null is passed on.
        const auto renderworld = world.lock();
        TakeTransform(renderworld.get(), m, newposition, newrotation, newscale, color, velocity);
    }

    void RenderNode::TakeTransform(RenderWorld* renderworld, const Mat4& m, const Vec3& newposition,
                                   const Quat& newrotation, const Vec3& newscale, const Vec4& color,
                                   const Vec3& velocity)
    {
        // Velocity is used only in this text; ApplyTransform does not receive it.
        if (IsTwinTraceOn())
            ReportTwinCall(this, "RenderNode::SetMatrix",
                           TwinMatrixText(m) + " " + Vec3Text(newposition) + " " + TwinText(color) + " " +
                               Vec3Text(velocity));
        ApplyTransform(renderworld, m, newposition, newrotation, newscale, color);
    }

    void RenderNode::SetStatic(bool value)
    {
        isstatic = value;
        PostToCullingNode([value](Culling::CullingNode& twin) { twin.SetStatic(value); });
        ReportTwinCall(this, "RenderNode::SetStatic", TwinText(value));
        // Runs on each call, even when the value stays the same.
        ResetInterpolation();
    }

    void RenderNode::Release()
    {
        PostToCullingNode([](Culling::CullingNode& twin) { twin.Release(); });
        ReportTwinCall(this, "RenderNode::Release");
        Detach();
        // Lists the culling thread made before it ran the release may name the node: the rendering thread
        // manager keeps it until one made after has been taken.
        if (Core::GameEngine* engine = Core::PeekGameEngine(); engine && engine->renderingthread)
            engine->renderingthread->releasedobjects.push_back(SharedFromThis());
    }
}
