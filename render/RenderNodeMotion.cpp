// A render node's transform on the render thread: the newest transform from the main thread, the previous one,
// and the matrix drawn between them; and the node's place among its parent's kids.

#include "render/RenderNode.h"

#include "core/Prefetch.h"
#include "culling/CullingCommands.h"
#include "culling/CullingNode.h"
#include "render/RenderWorld.h"
#include "render/vulkan/TwinTrace.h"

#include <cmath>
#include <cstring>

namespace Vornek::Render
{
    void RenderNode::ApplyTransform(const Mat4& matrix, const Vec3& newposition, const Quat& newrotation,
                                    const Vec3& newscale, const Vec4& color)
    {
        const auto renderworld = world.lock();
        ApplyTransform(renderworld.get(), matrix, newposition, newrotation, newscale, color);
    }

    void RenderNode::ApplyTransform(RenderWorld* renderworld, const Mat4& matrix, const Vec3& newposition,
                                    const Quat& newrotation, const Vec3& newscale, const Vec4& color)
    {
        if (packedslot != NoSlot)
        {
            // A packed node is moving and not static; its update writes only its world's arrays, unless it was
            // drawn in this frame's walk already (it is then listed for the upload as below).
            if (renderworld && !isstatic &&
                renderworld->motionlist.MovePacked(packedslot, int64_t(renderworld->framecount) + 1, matrix,
                                                   newposition, newrotation, newscale, color))
                return;
            TakeMotion(renderworld);
        }
        if (!isstatic)
            targetmatrix = matrix;
        if (framestamp != 0 && updated)
        {
            // The node moves: its first update in a render frame keeps the transform it had as the one to
            // interpolate from; a second update in the same frame keeps that one too.
            bool first = false;
            if (renderworld && framestamp != int64_t(renderworld->framecount) + 1)
            {
                framestamp = int64_t(renderworld->framecount) + 1;
                first = true;
                if (!isstatic)
                {
                    motion.previousposition = motion.position;
                    motion.previousrotation = motion.rotation;
                    motion.previousscale = motion.scale;
                }
                motion.previouscolour = motion.colour;
            }
            if (!isstatic)
            {
                motion.position = newposition;
                motion.rotation = newrotation;
                motion.scale = newscale;
                rendermatrix = matrix;
            }
            motion.colour = rendercolour = color;
            const bool listed = renderworld && IsListed(*renderworld);
            if (first && !listed)
                RegisterMoving(*renderworld);
            // A node on its world's motion list has its record written by the walk over that list.
            else if (!listed && renderworld)
                Invalidate(*renderworld);
            return;
        }
        // The first update: nothing to interpolate from.
        if (!isstatic)
        {
            motion.position = motion.previousposition = newposition;
            motion.rotation = motion.previousrotation = newrotation;
            motion.scale = motion.previousscale = newscale;
            rendermatrix = matrix;
        }
        motion.colour = motion.previouscolour = rendercolour = color;
        if (renderable)
            Invalidate();
        if (renderworld)
            framestamp = int64_t(renderworld->framecount) + 1;
    }

    void RenderNode::RegisterMoving(RenderWorld& renderworld)
    {
        if (IsListed(renderworld))
            return;
        // The node's motion moves into the world's arrays when the walk may write its record from the last one
        // built: that one is the plain record, nothing it reads has changed since, and no parent or kid takes part.
        const int first = id.load(std::memory_order_relaxed);
        if (plainrecord && !modified && first >= 0 && !isstatic && kids.empty() && parent.expired())
        {
            packedslot = renderworld.motionlist.Pack(this, motion, targetmatrix, framestamp, first, plainwords);
            packedworld = &renderworld;
        }
        else
            motionslot = renderworld.motionlist.Add(this);
    }

    bool RenderNode::IsListed(const RenderWorld& renderworld) const
    {
        if (packedslot != NoSlot)
            return renderworld.motionlist.IsMoving(packedslot);
        return renderworld.motionlist.Holds(motionslot, this);
    }

    void RenderNode::TakeMotion()
    {
        if (packedslot != NoSlot)
            TakeMotion(world.lock().get());
    }

    void RenderNode::TakeMotion(RenderWorld* renderworld)
    {
        if (packedslot == NoSlot)
            return;
        if (!renderworld)
        {
            // Not reached: a world hands its packed nodes their motion back before it goes.
            packedslot = NoSlot;
            packedworld = nullptr;
            return;
        }
        if (renderworld->motionlist.Unpack(packedslot))
            motionslot = renderworld->motionlist.Add(this);
    }

    void RenderNode::Unpacked(const NodeMotionState& state, const Mat4& target, int64_t stamp, const Mat4& drawn,
                              const Vec4& colour)
    {
        motion = state;
        targetmatrix = target;
        framestamp = stamp;
        rendermatrix = drawn;
        rendercolour = colour;
        packedslot = NoSlot;
        packedworld = nullptr;
    }

    Mat4 RenderNode::GetRenderMatrix() const
    {
        if (packedslot != NoSlot)
            if (const auto renderworld = world.lock())
            {
                Mat4 matrix;
                Vec4 colour;
                renderworld->motionlist.Drawn(packedslot, matrix, colour);
                return matrix;
            }
        return rendermatrix;
    }

    Mat4 RenderNode::GetTargetMatrix() const
    {
        if (packedslot != NoSlot)
            if (const auto renderworld = world.lock())
                return renderworld->motionlist.Target(packedslot);
        return targetmatrix;
    }

    void RenderNode::LeaveMotionList()
    {
        const auto renderworld = world.lock();
        if (!renderworld)
            return;
        if (packedslot != NoSlot)
            renderworld->motionlist.Unpack(packedslot);
        else
            renderworld->motionlist.Forget(motionslot, this);
    }

    void RenderNode::SettleMotion()
    {
        TakeMotion();
        motion.Settle();
        rendercolour = motion.colour;
        rendermatrix = targetmatrix;
    }

    void RenderNode::ResetInterpolation()
    {
        ReportTwinCall(this, "RenderNode::ResetInterpolation");
        SettleMotion();
        Invalidate();
    }

    void RenderNode::SyncTransform()
    {
        SettleMotion();
        Culling::AddCullingMatrix(*cullingnode, rendermatrix);
    }

    void RenderNode::Update(float tween)
    {
        updated = true;
        Invalidate();
        Smooth(tween);
    }

    void RenderNode::UpdateAndUpload(float tween, GPUBuffer* buffer)
    {
        updated = true;
        Smooth(tween);
        // Written here, so an earlier listing for the upload is served too.
        modified = false;
        UploadInstanceData(buffer);
    }

    void RenderNode::PrefetchMotion(int stage) const
    {
        if (stage == 0)
        {
            // From the reference count just before the object to the last member the walk reads.
            const char* const end = reinterpret_cast<const char*>(&clipregion + 1);
            for (const char* line = reinterpret_cast<const char*>(this) - 16; line < end; line += 64)
                PrefetchLineForWrite(line);
            return;
        }
        PrefetchLineForWrite(instancedata.data());
    }

    void RenderNode::PrefetchTransform(int stage, const RenderWorld* renderworld) const
    {
        // A packed node's update reads and writes only the members at the start of the node, and its packed motion;
        // another node's reads the rest as the motion walk does.
        if (stage == 0)
            PrefetchLinesForWrite(reinterpret_cast<const char*>(this) - 16, &framestamp + 1);
        else if (packedslot == NoSlot)
            PrefetchMotion(0);
        else if (renderworld && packedslot < renderworld->motionlist.PackedCapacity())
            renderworld->motionlist.PrefetchPacked(packedslot);
    }

    void RenderNode::Smooth(float tween)
    {
        TakeMotion();
        if (tween == 1.0f || std::isnan(tween))
        {
            rendermatrix = targetmatrix;
            rendercolour = motion.colour;
        }
        else
        {
            motion.Blend(tween, rendermatrix, rendercolour);
            if (const auto up = parent.lock())
            {
                up->TakeMotion();
                rendermatrix = up->rendermatrix * rendermatrix;
            }
        }
        for (const auto& kid : kids)
            if (!kid->hidden)
                kid->Update(tween);
    }

    void RenderNode::Invalidate()
    {
        // The record's inputs changed: it is rebuilt before the node is packed again.
        plainrecord = false;
        if (modified && packedslot == NoSlot)
            return;
        if (const auto renderworld = world.lock())
            Invalidate(*renderworld);
    }

    void RenderNode::Invalidate(RenderWorld& renderworld)
    {
        plainrecord = false;
        TakeMotion(&renderworld);
        if (modified)
            return;
        renderworld.modifiednodes.push_back(std::static_pointer_cast<RenderNode>(SharedFromThis()));
        modified = true;
    }

    void RenderNode::Reparent(const std::shared_ptr<RenderNode>& newparent)
    {
        TakeMotion();
        if (newparent)
            newparent->TakeMotion();
        Detach();
        parent = newparent;
        if (newparent)
            newparent->kids.push_back(std::static_pointer_cast<RenderNode>(SharedFromThis()));
    }

    void RenderNode::Detach()
    {
        if (const auto old = parent.lock())
            old->kids.remove_if([this](const std::shared_ptr<RenderNode>& kid) { return kid.get() == this; });
        parent.reset();
    }
}
