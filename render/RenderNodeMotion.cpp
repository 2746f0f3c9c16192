// A render node's transform on the render thread: the newest transform from the main thread, the previous one,
// and the matrix drawn between them; and the node's place among its parent's kids.

#include "render/RenderNode.h"

#include "core/Prefetch.h"
#include "culling/CullingCommands.h"
#include "culling/CullingNode.h"
#include "render/RenderWorld.h"

#include <cmath>
#include <cstring>

namespace Vornek::Render
{
    void RenderNode::ApplyTransform(const Mat4& matrix, const Vec3& newposition, const Quat& newrotation,
                                    const Vec3& newscale, const Vec4& color)
    {
        // Locked before anything is stored: the lock waits for the stores before it to reach the cache.
        const auto renderworld = world.lock();
        RenderWorld* const listing = renderworld.get();
        if (!isstatic)
            targetmatrix = matrix;
        // Both paths below set the drawn matrix and colour anew, except a static node's matrix.
        TakeDrawn(listing, isstatic);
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
            const bool listed = listing && IsListed(*listing);
            if (first && !listed)
                RegisterMoving(*renderworld);
            else if (listed)
                listing->motionlist.Store(motionslot, this, motion, targetmatrix);
            // A node on its world's motion list has its record written by the walk over that list.
            else if (listing)
                Invalidate(*listing);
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
        // The walk may draw the node from the copy and write its record from the last one built when that one
        // is the plain record, nothing it reads has changed since, and no parent or kid takes part.
        const int first = id.load(std::memory_order_relaxed);
        const bool copied = plainrecord && !modified && first >= 0 && kids.empty() && parent.expired();
        motionslot = renderworld.motionlist.Add(this, motion, targetmatrix, first, copied ? plainwords : nullptr);
        drawnbylist = copied;
    }

    bool RenderNode::IsListed(const RenderWorld& renderworld) const
    {
        return renderworld.motionlist.Holds(motionslot, this);
    }

    void RenderNode::TakeDrawn()
    {
        if (drawnbylist)
            TakeDrawn(world.lock().get(), true);
    }

    void RenderNode::TakeDrawn(RenderWorld* renderworld, bool keep)
    {
        if (!drawnbylist || (renderworld && IsListed(*renderworld)))
            return;
        drawnbylist = false;
        if (!renderworld)
            return;
        if (keep)
            renderworld->motionlist.TakeDrawn(motionslot, this, rendermatrix, rendercolour);
        else
            renderworld->motionlist.DropDrawn(motionslot, this);
    }

    Mat4 RenderNode::GetRenderMatrix() const
    {
        Mat4 matrix = rendermatrix;
        Vec4 colour;
        if (drawnbylist)
            if (const auto renderworld = world.lock())
                renderworld->motionlist.Drawn(motionslot, this, matrix, colour);
        return matrix;
    }

    void RenderNode::KeepDrawn(const Mat4& matrix, const Vec4& colour)
    {
        rendermatrix = matrix;
        rendercolour = colour;
        drawnbylist = false;
    }

    void RenderNode::LeaveFastMotion()
    {
        if (const auto renderworld = world.lock())
            renderworld->motionlist.DrawItself(motionslot, this);
    }

    void RenderNode::LeaveMotionList()
    {
        const auto renderworld = world.lock();
        if (!renderworld)
            return;
        renderworld->motionlist.Forget(motionslot, this);
        TakeDrawn();
    }

    void RenderNode::SettleMotion()
    {
        TakeDrawn();
        motion.Settle();
        rendercolour = motion.colour;
        rendermatrix = targetmatrix;
    }

    void RenderNode::ResetInterpolation()
    {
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
            // From the reference count just before the object to the last member the walk reads; the bounds come
            // after them.
            const char* const end = reinterpret_cast<const char*>(&clipregion + 1);
            for (const char* line = reinterpret_cast<const char*>(this) - 16; line < end; line += 64)
                PrefetchLineForWrite(line);
            return;
        }
        PrefetchLineForWrite(instancedata.data());
    }

    void RenderNode::PrefetchBounds() const
    {
        // The culling twin's pointer sits in the object's first line.
        PrefetchLine(this);
        PrefetchLinesForWrite(&bounds[0], &bounds[2] + 1);
    }

    void RenderNode::Smooth(float tween)
    {
        TakeDrawn();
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
                up->TakeDrawn();
                rendermatrix = up->rendermatrix * rendermatrix;
            }
        }
        for (const auto& kid : kids)
            if (!kid->hidden)
                kid->Update(tween);
    }

    void RenderNode::Invalidate()
    {
        // The record's inputs changed: it is rebuilt before the walk copies it again.
        plainrecord = false;
        if (modified)
            return;
        if (const auto renderworld = world.lock())
            Invalidate(*renderworld);
    }

    void RenderNode::Invalidate(RenderWorld& renderworld)
    {
        plainrecord = false;
        renderworld.motionlist.DrawItself(motionslot, this);
        if (modified)
            return;
        renderworld.modifiednodes.push_back(std::static_pointer_cast<RenderNode>(SharedFromThis()));
        modified = true;
    }

    void RenderNode::Reparent(const std::shared_ptr<RenderNode>& newparent)
    {
        LeaveFastMotion();
        if (newparent)
            newparent->LeaveFastMotion();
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
