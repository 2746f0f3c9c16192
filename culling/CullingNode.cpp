/*
 * Applies posted changes to a scene node and runs the node's part of a view's walk. Changes to the
 * mesh, id, layers, flags, skeleton or kid list end in TellCell, which drops what a subclass
 * derived and marks the holding octree cell; box changes take a cheaper path that tells the cell
 * once per pack, and matrix changes tell it nothing. Cull records the node, tests and descends
 * into its kids, then files the node's own mesh into the view's batches. The saved transform
 * follows the culling frame value, so the order of SetMatrix and UpdatePreviousTransform across
 * frames matters.
 */
#include "culling/CullingNode.h"

#include "assets/GameEngine.h"
#include "core/CreationSerial.h"
#include "core/IDHandle.h"
#include "core/IDSystem.h"
#include "culling/CameraVisibilityList.h"
#include "culling/CullingCamera.h"
#include "culling/CullingLight.h"
#include "culling/CullingOctreeNode.h"
#include "culling/CullingSurface.h"
#include "culling/CullingThreadManager.h"
#include "culling/SurfaceBatch.h"
#include "render/RenderMesh.h"
#include "render/RenderNode.h"

#include <algorithm>
#include <cstring>

namespace Vornek::Culling
{
    int64_t CurrentCullingFrame()
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        return engine && engine->cullingthread ? engine->cullingthread->frame : 0;
    }

    CullingNode::CullingNode() : serial(Core::NextCreationSerial<CullingNode>())
    {
    }

    bool CullingNode::TellCell()
    {
        // Comes before the cell lookup, so a node in no cell forgets its derived facts too.
        WalkFactsChanged();
        auto cell = octreecell.lock();
        if (cell)
            cell->MarkHeldMoved();
        return cell != nullptr;
    }

    void CullingNode::SetMesh(std::shared_ptr<CullingSurface> surface)
    {
        mesh = std::move(surface);
        TellCell();
    }

    void CullingNode::SetReflection(bool value)
    {
        reflection = value;
        TellCell();
    }

    void CullingNode::SetRenderLayers(uint32_t layers)
    {
        renderlayers = layers;
        TellCell();
    }

    void CullingNode::SetHidden(bool value)
    {
        hidden = value;
        TellCell();
    }

    void CullingNode::SetRenderableCount(int32_t count)
    {
        renderablecount = count;
        TellCell();
    }

    void CullingNode::SetSkeleton(int32_t value)
    {
        skeleton = value;
        TellCell();
    }

    void CullingNode::SetIDHandle(std::shared_ptr<Core::IDHandle> handle)
    {
        idhandle = std::move(handle);
        // The id is copied out so that culling never follows the handle. Without a handle it is 0,
        // and Cull files no mesh for ids of 0 or less.
        id = idhandle ? idhandle->GetID() : 0;
        TellCell();
    }

    bool CullingNode::GetHidden() const
    {
        if (hidden)
            return true;
        for (auto node = parent.lock(); node; node = node->parent.lock())
            if (node->hidden)
                return true;
        return false;
    }

    void CullingNode::Release()
    {
        hidden = true;
        TellCell();
        SetParent(nullptr);
    }

    void CullingNode::SetShadows(bool value)
    {
        if (value == shadows)
            return;
        shadows = value;
        if (auto cell = octreecell.lock())
            cell->InvalidateContents();
        TellCell();
    }

    void CullingNode::SetOcclusionCulling(bool value)
    {
        if (value == occlusionculling)
            return;
        // Cull skips a kid on any non-zero state without looking at this flag, so states left
        // behind would keep the node out of those views.
        occlusionculling = value;
        if (!value)
            occlusionstates.clear();
        // The cell files occlusion-culled nodes apart: it files its contents again, even when they come unchanged.
        if (auto cell = octreecell.lock())
            cell->InvalidateContents();
        TellCell();
    }

    bool CullingNode::GetMoved() const
    {
        return movedframe == CurrentCullingFrame() - 1;
    }

    // Lets the saved transform catch up once the node rests. A save made in frame 20 survives a
    // call in frame 21 and is overwritten in frame 22 if nothing moved since; a call in frame 20
    // itself would overwrite it as well.
    void CullingNode::UpdatePreviousTransform()
    {
        if (GetMoved())
            return;
        prevmatrix = matrix;
        prevposition = position;
    }

    // Scales by the recursive box's size, then moves to its centre, without rotation: with size.x
    // 4 and center.x 10, x = 0.5 lands at 12.
    Mat4 CullingNode::GetBoundsMatrix() const
    {
        const Aabb& box = bounds[1];
        Mat4 m;
        m.i = Vec4(box.size.x, 0.0f, 0.0f, 0.0f);
        m.j = Vec4(0.0f, box.size.y, 0.0f, 0.0f);
        m.k = Vec4(0.0f, 0.0f, box.size.z, 0.0f);
        m.t = Vec4(box.center.x, box.center.y, box.center.z, 1.0f);
        return m;
    }

    void CullingNode::SetBounds(const Aabb& box, int index)
    {
        std::shared_ptr<CullingOctreeNode> told;
        SetBoundsInRun(box, index, told);
    }

    void CullingNode::SetBoundsInRun(const Aabb& box, int index, std::shared_ptr<CullingOctreeNode>& told)
    {
        if (index < 0 || index > 2)
            return;
        bounds[index] = box;
        // A moving node sends its boxes every frame: its cell is told once until it packs the node again.
        if (index == 2 || toldcell)
            return;
        // The reference names the cell held (compared by owner, no count touched): that cell is alive.
        const bool same = told && !octreecell.owner_before(told) && !told.owner_before(octreecell);
        if (!same)
            told = octreecell.lock();
        if (told)
            told->MarkHeldBoxesMoved();
        // Stays false for a node without a cell, so its next box change looks for one again.
        toldcell = told != nullptr;
    }

    void CullingNode::SetMatrix(const Mat4& m, bool keep)
    {
        const int64_t frame = CurrentCullingFrame();
        // Later changes in the same frame find movedframe equal to frame and leave the save alone,
        // so it still holds the transform from before the first one.
        if (keep && movedframe != frame)
        {
            prevmatrix = matrix;
            prevposition = position;
            movedframe = frame;
        }
        // Backdating the mark makes GetMoved true at once, and the saved transform stays untouched
        // for the rest of this frame.
        if (!keep)
            movedframe = frame - 1;
        matrix = m;
        position = m.GetTranslation();
    }

    void CullingNode::SetWorld(std::shared_ptr<CullingWorld> value)
    {
        world = value;
    }

    bool CullingNode::Eligible(const CullingView& view) const
    {
        if (renderablecount <= 0 || hidden)
            return false;
        if (view.light && (!shadows || (view.light->descriptor.type == 0 && !reflection)))
            return false;
        // A node outside the view's layers still passes if it has kids, because they are reached
        // only through its Cull, which checks the layers again before recording it.
        return (renderlayers & view.viewer.renderlayers) != 0 || !kids.empty();
    }

    void CullingNode::Cull(const CullingView& view, bool test, int detail)
    {
        CullingCamera& viewer = view.viewer;
        if (renderlayers & viewer.renderlayers)
            view.list->nodes.push_back(view.offered == this ? view.offeredtwin : rendernode.lock().get());

        for (const auto& kid : kids)
        {
            if (!kid->Eligible(view))
                continue;
            // Uses find so that asking adds no entry. A skipped kid takes its whole subtree with
            // it.
            if (const auto state = kid->occlusionstates.find(viewer.serial);
                state != kid->occlusionstates.end() && state->second != 0)
                continue;
            // The box tested covers the kid's subtree: fully inside ends the hull tests for
            // everything below, fully outside drops it all, and only a partial overlap keeps
            // testing.
            bool kidtest = test;
            if (test)
            {
                if (viewer.ContainsBox(kid->bounds[1]))
                    kidtest = false;
                else if (!viewer.IntersectsBox(kid->bounds[1]))
                    continue;
            }
            // Must be set before the kid's Cull, since a model chooses its level of detail by it.
            kid->distance = viewer.position.DistanceToPoint(kid->bounds[0].center);
            kid->Cull(view, kidtest, detail);
        }

        if (view.light || !viewer.drawmeshes || !mesh || id <= 0)
            return;
        // Locked before the batch lookup, which creates a slot when none exists, so an expired
        // mesh leaves no empty batch behind.
        auto rendermesh = mesh->rendertwin.lock();
        if (!rendermesh)
            return;
        std::shared_ptr<SurfaceBatch>& batch = view.batches[0][*mesh];
        if (!batch)
        {
            batch = std::make_shared<SurfaceBatch>();
            batch->surface = mesh;
            batch->mesh = std::move(rendermesh);
        }
        batch->AddInstance(id, distance);
    }

    void CullingNode::Collect(const std::shared_ptr<CullingOctreeNode>& cell)
    {
        for (const auto& kid : kids)
            if (!kid->hidden && kid->renderablecount > 0)
                kid->Collect(cell);
    }

    void CullingNode::SetParent(std::shared_ptr<CullingNode> newparent)
    {
        // The erase gives up the old parent's share of this node, so the caller must hold one of
        // its own. Both parents' cells are told because the kid list decides eligibility and a
        // model's kept surface.
        if (auto old = parent.lock())
        {
            auto& siblings = old->kids;
            siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                          [this](const std::shared_ptr<CullingNode>& kid) { return kid.get() == this; }),
                           siblings.end());
            old->TellCell();
        }
        parent = newparent;
        if (newparent)
        {
            newparent->kids.push_back(std::static_pointer_cast<CullingNode>(shared_from_this()));
            newparent->TellCell();
        }
    }

    bool CullingNode::IsCulled(const CullingCamera& viewer)
    {
        // Only state 1 counts as culled here, while Cull skips a kid on any non-zero state; other
        // states and a missing entry fall through to the sphere test.
        const auto found = occlusionstates.find(viewer.serial);
        if (found != occlusionstates.end() && found->second == 1)
            return true;
        return !viewer.SphereVisible(bounds[1].center, bounds[1].radius);
    }

    void CullingNode::SetOcclusionState(const CullingCamera& viewer, int32_t state)
    {
        occlusionstates[viewer.serial] = state;
    }
}
