#include "culling/CullingOctreeNode.h"

#include "culling/CameraVisibilityList.h"
#include "culling/CullingCamera.h"
#include "culling/CullingLight.h"
#include "culling/CullingNode.h"
#include "culling/CullingWorld.h"
#include "scene/ConvexHull.h"

#include <cmath>
#include <typeinfo>

namespace Vornek::Culling
{
    void CullingOctreeNode::AddCount(const void* key, int32_t delta)
    {
        counts[key] += delta;
        if (auto up = parent.lock())
            up->AddCount(key, delta);
    }

    void CullingOctreeNode::SetOcclusionState(const CullingCamera& viewer, int32_t state)
    {
        int32_t& entry = occlusionstates[viewer.serial];
        if (entry == state)
            return;
        entry = state;
        if (state == -1)
            return;
        for (const auto& node : occlusionnodes)
            node->OcclusionState(viewer.serial) = 0;
        for (const auto& child : children)
            if (child)
                child->SetOcclusionState(viewer, 0);
    }

    void CullingOctreeNode::UpdateContents()
    {
        contentsdirty = false;
        for (auto& map : batches)
            map.clear();
        occlusionnodes.clear();
        for (auto& list : lights)
            list.clear();
        const auto self = std::static_pointer_cast<CullingOctreeNode>(shared_from_this());
        for (const auto& band : contents)
            for (const auto& node : band)
            {
                if (node->occlusionculling)
                    occlusionnodes.push_back(node);
                else
                    node->Collect(self);
            }
    }

    bool CullingOctreeNode::UpdateBounds()
    {
        if (contentsdirty)
            UpdateContents();
        subtreebounds = contentbounds;
        visitlist.push_back(std::static_pointer_cast<CullingOctreeNode>(shared_from_this()));
        bool result = false;
        for (const auto& band : contents)
            result = result || !band.empty();
        bool taken = false;
        for (const auto& child : children)
        {
            if (!child)
                continue;
            if (child->boundsdirty && !child->UpdateBounds())
                continue;
            result = true;
            if (contentempty && !taken)
                subtreebounds = child->subtreebounds;
            else
                subtreebounds.Merge(child->subtreebounds);
            taken = true;
            visitlist.push_back(child);
        }
        subtreebounds.Update();
        boundsdirty = false;
        return result;
    }

    void CullingOctreeNode::UpdateBatches()
    {
        if (contentsdirty)
            UpdateContents();
        subtreebatches = batches;
        subtreeocclusionnodes = occlusionnodes;
        subtreelights = lights;
        for (const auto& child : children)
        {
            if (!child)
                continue;
            if (child->batchesdirty)
                child->UpdateBatches();
            for (size_t type = 0; type < 4; ++type)
                subtreelights[type].insert(subtreelights[type].end(), child->subtreelights[type].begin(),
                                           child->subtreelights[type].end());
            for (size_t m = 0; m < 3; ++m)
                for (const auto& [surface, batch] : child->subtreebatches[m])
                {
                    SurfaceBatch& merged = subtreebatches[m][surface];
                    merged.ids.insert(merged.ids.end(), batch.ids.begin(), batch.ids.end());
                    merged.values.insert(merged.values.end(), batch.values.begin(), batch.values.end());
                }
            subtreeocclusionnodes.insert(subtreeocclusionnodes.end(), child->subtreeocclusionnodes.begin(),
                                         child->subtreeocclusionnodes.end());
        }
        batchesdirty = false;
    }

    void CullingOctreeNode::InvalidateContents()
    {
        contentsdirty = true;
        for (auto& map : batches)
            map.clear();
        occlusionnodes.clear();
    }

    void CullingOctreeNode::InvalidateBatches()
    {
        if (batchesdirty)
            return;
        batchesdirty = true;
        boundsdirty = true;
        for (auto& map : subtreebatches)
            map.clear();
        visitlist.clear();
        for (auto& list : subtreelights)
            list.clear();
        if (auto up = parent.lock())
            up->InvalidateBatches();
    }

    void CullingOctreeNode::SetBounds(const Aabb& box)
    {
        cellbounds = box;
        contentbounds = box;
        MarkHeldMoved();
    }

    void CullingOctreeNode::SetChild(int x, int y, int z, std::shared_ptr<CullingOctreeNode> child)
    {
        if (!child || x < 0 || x > 1 || y < 0 || y > 1 || z < 0 || z > 1)
            return;
        child->parent = std::static_pointer_cast<CullingOctreeNode>(shared_from_this());
        children[size_t(x * 4 + y * 2 + z)] = std::move(child);
        MarkSubtreeMoved();
    }

    void CullingOctreeNode::SetContents(const std::array<int32_t, 8>& newcounts, Contents lists)
    {
        contentbounds = cellbounds;
        bandcounts = newcounts;
        contentempty = true;
        const auto self = std::static_pointer_cast<CullingOctreeNode>(shared_from_this());
        for (size_t band = 0; band < 5; ++band)
        {
            for (const auto& node : lists[band])
                if (node->id > 0)
                {
                    if (contentempty)
                        contentbounds = node->bounds[1];
                    else
                        contentbounds.Merge(node->bounds[1]);
                    contentempty = false;
                }
            contents[band] = std::move(lists[band]);
            for (const auto& node : contents[band])
                node->octreecell = self;
        }
        contentbounds.Update();
        UpdateContents();
        MarkHeldMoved();
    }

    int CullingOctreeNode::Band(const CullingView& view) const
    {
        if (view.projectionmode != 2)
            return 0;
        // Measured to the cell's box: boxes nest, so a cell is never in a farther band than a cell below it and
        // skipping a subtree never hides a nearer child (the content box of a cell says nothing of its children).
        const float d = cellbounds.DistanceToPoint(view.position, 0.0f);
        const std::array<double, 4> distances = view.world ? view.world->detaildistances
                                                            : std::array<double, 4>{15.0, 30.0, 100.0, 1000.0};
        if (double(d) < distances[0])
            return 0;
        if (double(d) < distances[1])
            return 1;
        if (double(d) < distances[2])
            return 2;
        if (d < view.viewer.range.y)
            return 3;
        return 4;
    }

    void CullingOctreeNode::HeldBoxes::Add(const Aabb& recursive)
    {
        const Vec3& c = recursive.center;
        const float r = recursive.radius;
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !std::isfinite(r))
            unbounded = true;
        // A hair wider than the sphere, so rounding never lets a cube miss a plane its sphere touches.
        const float reachradius = std::fabs(r) * 1.0001f + 1.0e-5f;
        const Aabb cube(c - Vec3(reachradius), c + Vec3(reachradius));
        if (empty)
        {
            box = recursive;
            reach = cube;
        }
        else
        {
            box.Merge(recursive);
            reach.Merge(cube);
        }
        empty = false;
    }

    void CullingOctreeNode::HeldBoxes::Take(const HeldBoxes& other)
    {
        if (other.empty)
            return;
        if (empty)
        {
            *this = other;
            return;
        }
        box.Merge(other.box);
        reach.Merge(other.reach);
        unbounded = unbounded || other.unbounded;
    }

    void CullingOctreeNode::MarkHeldMoved()
    {
        heldmoved = true;
        MarkSubtreeMoved();
    }

    void CullingOctreeNode::MarkSubtreeMoved()
    {
        // A moved cell's ancestors are all marked already: the climb stops at the first marked one.
        subtreemoved = true;
        for (auto up = parent.lock(); up && !up->subtreemoved; up = up->parent.lock())
            up->subtreemoved = true;
    }

    CullingOctreeNode::HeldNode CullingOctreeNode::Pack(const CullingNode& node)
    {
        uint32_t flags = 0;
        if (node.renderablecount > 0 && !node.hidden)
            flags |= HeldNode::Shown;
        if (node.shadows)
            flags |= HeldNode::Shadows;
        if (node.reflection)
            flags |= HeldNode::Reflection;
        if (!node.kids.empty())
            flags |= HeldNode::HasKids;
        if (node.id <= 0)
            flags |= HeldNode::AlwaysTest;
        if (node.occlusionculling)
            flags |= HeldNode::Occlusion;
        const bool plain = typeid(node) == typeid(CullingNode) && node.kids.empty() && !node.mesh && !node.occlusionculling;
        if (plain)
            flags |= HeldNode::Plain;
        const Aabb& box = node.bounds[1];
        return HeldNode{const_cast<CullingNode*>(&node), plain ? node.rendernode : std::weak_ptr<Render::RenderNode>(),
                        box.center, box.radius, node.renderlayers, flags};
    }

    void CullingOctreeNode::PackHeld()
    {
        heldmoved = false;
        ownboxes = HeldBoxes{};
        // The content box as the contents give it now: a node may have moved inside its cell since it was filed.
        contentbounds = cellbounds;
        contentempty = true;
        for (size_t band = 0; band < 5; ++band)
        {
            std::vector<HeldNode>& packed = held[band];
            packed.clear();
            packed.reserve(contents[band].size());
            for (const auto& node : contents[band])
            {
                const Aabb& box = node->bounds[1];
                packed.push_back(Pack(*node));
                ownboxes.Add(box);
                if (node->id <= 0)
                    continue;
                if (contentempty)
                    contentbounds = box;
                else
                    contentbounds.Merge(box);
                contentempty = false;
            }
        }
        contentbounds.Update();
        ownboxes.box.Update();
        ownboxes.reach.Update();
    }

    void CullingOctreeNode::RefreshBoxes()
    {
        if (!subtreemoved)
            return;
        if (heldmoved)
            PackHeld();
        subtreeboxes = ownboxes;
        for (const auto& child : children)
            if (child)
            {
                child->RefreshBoxes();
                subtreeboxes.Take(child->subtreeboxes);
            }
        subtreeboxes.box.Update();
        subtreeboxes.reach.Update();
        subtreemoved = false;
    }

    bool CullingOctreeNode::SkippedByBand(int band) const
    {
        for (int b = band; b < 5; ++b)
            if (bandcounts[size_t(b)] != 0)
                return false;
        return true;
    }

    bool CullingOctreeNode::Occluded(const CullingCamera& viewer) const
    {
        if (occlusionstates.empty())
            return false;
        const auto state = occlusionstates.find(viewer.serial);
        return state != occlusionstates.end() && state->second == 1;
    }

    void CullingOctreeNode::Cull(const CullingView& view, bool recurse, bool test, int detail)
    {
        if (subtreemoved)
            RefreshBoxes();
        CullingCamera& viewer = view.viewer;
        const int band = Band(view);
        if (SkippedByBand(band))
            return;
        // Everything below inside the view: no cell or node needs a hull test (every held box lies in the cell
        // boxes above it, so none of those tests could fail either).
        if (test && recurse && !subtreeboxes.empty && viewer.ContainsBox(subtreeboxes.box))
        {
            AcceptSubtree(view, band, detail);
            return;
        }
        const bool hulltest = test && !viewer.ContainsBox(contentbounds);
        if (recurse)
            for (const auto& child : children)
            {
                // A subtree without nodes has nothing to offer.
                if (!child || child->subtreeboxes.empty)
                    continue;
                if (hulltest)
                {
                    if (child->boundsdirty)
                        child->UpdateBounds();
                    // Every sphere below wholly outside one plane: no node below could pass its own test.
                    if (!child->subtreeboxes.unbounded && viewer.OutsideBox(child->subtreeboxes.reach))
                        continue;
                    if (!viewer.IntersectsBox(child->cellbounds))
                        continue;
                }
                if (child->Occluded(viewer))
                    continue;
                child->Cull(view, recurse, true, detail);
            }
        if (hulltest && !parent.expired() && !viewer.IntersectsBox(cellbounds))
            return;
        CullContents(view, band, hulltest, detail < 0 ? 0 : detail);
    }

    void CullingOctreeNode::AcceptSubtree(const CullingView& view, int band, int detail)
    {
        for (const auto& child : children)
        {
            if (!child || child->subtreeboxes.empty || child->Occluded(view.viewer))
                continue;
            const int childband = child->Band(view);
            if (!child->SkippedByBand(childband))
                child->AcceptSubtree(view, childband, detail);
        }
        CullContents(view, band, false, detail < 0 ? 0 : detail);
    }

    void CullingOctreeNode::CullContents(const CullingView& view, int startband, bool test, int detail)
    {
        if (subtreemoved)
            RefreshBoxes();
        CullingCamera& viewer = view.viewer;
        CameraVisibilityList& list = *view.list;
        const uint32_t viewlayers = viewer.renderlayers;
        // What a node must have for this view (the rules of CullingNode::Eligible, on the packed flags).
        uint32_t required = HeldNode::Shown;
        if (view.light)
            required |= view.light->descriptor.type == 0 ? HeldNode::Shadows | HeldNode::Reflection : HeldNode::Shadows;
        for (int band = startband; band < 5; ++band)
        {
            const std::vector<HeldNode>& packed = held[size_t(band)];
            for (size_t n = 0; n < packed.size(); ++n)
            {
                const HeldNode& entry = packed[n];
                if ((entry.flags & required) != required)
                    continue;
                if ((entry.renderlayers & viewlayers) == 0 && !(entry.flags & HeldNode::HasKids))
                    continue;
                // A node whose box lies in a cell content box inside the view passes the sphere test anyway.
                if ((test || (entry.flags & HeldNode::AlwaysTest)) && !viewer.SphereVisible(entry.centre, entry.radius))
                    continue;
                if (entry.flags & HeldNode::Plain)
                {
                    // What the base class's own cull does for a node without kids or mesh.
                    list.nodes.push_back(entry.rendernode.lock());
                    continue;
                }
                CullingNode& node = *entry.node;
                if ((entry.flags & HeldNode::Occlusion) && node.OcclusionState(viewer.serial) == 1)
                    continue;
                node.distance = viewer.position.DistanceToPoint(node.bounds[0].center);
                node.Cull(view, true, detail);
            }
        }
    }
}
