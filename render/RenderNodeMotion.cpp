// A render node's transform on the render thread: the newest transform from the main thread, the previous one,
// and the matrix drawn between them; and the node's place among its parent's kids.

#include "render/RenderNode.h"

#include "render/RenderWorld.h"

#include <cmath>

namespace Vornek::Render
{
    void RenderNode::ApplyTransform(const Mat4& matrix, const Vec3& newposition, const Quat& newrotation,
                                    const Vec3& newscale, const Vec4& color)
    {
        if (!isstatic)
            targetmatrix = matrix;
        const auto renderworld = world.lock();
        RenderWorld* const listing = renderworld.get();
        if (framestamp != 0 && updated)
        {
            // The node moves: its first update in a render frame keeps the transform it had as the one to
            // interpolate from; a second update in the same frame keeps that one too.
            if (renderworld && framestamp != int64_t(renderworld->framecount) + 1)
            {
                framestamp = int64_t(renderworld->framecount) + 1;
                RegisterMoving(*renderworld);
                if (!isstatic)
                {
                    previousposition = position;
                    previousrotation = rotation;
                    previousscale = scale;
                }
                previouscolour = colour;
            }
            if (!isstatic)
            {
                position = newposition;
                rotation = newrotation;
                scale = newscale;
                rendermatrix = matrix;
            }
            colour = rendercolour = color;
            // A node on its world's motion list has its record written by the walk over that list.
            if (listing && !moving)
                Invalidate(*listing);
            return;
        }
        // The first update: nothing to interpolate from.
        if (!isstatic)
        {
            position = previousposition = newposition;
            rotation = previousrotation = newrotation;
            scale = previousscale = newscale;
            rendermatrix = matrix;
        }
        colour = previouscolour = rendercolour = color;
        if (renderable)
            Invalidate();
        if (renderworld)
            framestamp = int64_t(renderworld->framecount) + 1;
    }

    void RenderNode::RegisterMoving(RenderWorld& renderworld)
    {
        if (moving)
            return;
        renderworld.motionlist.push_back(std::static_pointer_cast<RenderNode>(SharedFromThis()));
        moving = true;
    }

    void RenderNode::ResetInterpolation()
    {
        previousposition = position;
        previousrotation = rotation;
        previousscale = scale;
        previouscolour = rendercolour = colour;
        rendermatrix = targetmatrix;
        Invalidate();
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
        moving = false;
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
                __builtin_prefetch(line, 1);
            return;
        }
        __builtin_prefetch(instancedata.data(), 1);
    }

    void RenderNode::Smooth(float tween)
    {
        if (tween == 1.0f || std::isnan(tween))
        {
            rendermatrix = targetmatrix;
            rendercolour = colour;
        }
        else
        {
            const float rest = 1.0f - tween;
            const Vec3 p = position * tween + previousposition * rest;
            const Vec3 s = scale * tween + previousscale * rest;
            rendercolour = colour * tween + previouscolour * rest;
            Quat q;
            previousrotation.Slerp(rotation, tween, q);
            rendermatrix.MakeTransform(p, q, s);
            if (const auto up = parent.lock())
                rendermatrix = up->rendermatrix * rendermatrix;
        }
        for (const auto& kid : kids)
            if (!kid->hidden)
                kid->Update(tween);
    }

    void RenderNode::Invalidate()
    {
        if (modified)
            return;
        if (const auto renderworld = world.lock())
            Invalidate(*renderworld);
    }

    void RenderNode::Invalidate(RenderWorld& renderworld)
    {
        if (modified)
            return;
        renderworld.modifiednodes.push_back(std::static_pointer_cast<RenderNode>(SharedFromThis()));
        modified = true;
    }

    void RenderNode::Reparent(const std::shared_ptr<RenderNode>& newparent)
    {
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
