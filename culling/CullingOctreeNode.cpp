#include "culling/CullingOctreeNode.h"

#include "culling/CameraVisibilityList.h"
#include "culling/CullingCamera.h"
#include "culling/CullingLight.h"
#include "culling/CullingNode.h"
#include "culling/CullingWorld.h"
#include "scene/ConvexHull.h"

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
    }

    void CullingOctreeNode::SetChild(int x, int y, int z, std::shared_ptr<CullingOctreeNode> child)
    {
        if (!child || x < 0 || x > 1 || y < 0 || y > 1 || z < 0 || z > 1)
            return;
        child->parent = std::static_pointer_cast<CullingOctreeNode>(shared_from_this());
        children[size_t(x * 4 + y * 2 + z)] = std::move(child);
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

    void CullingOctreeNode::Cull(const CullingView& view, bool recurse, bool test, int detail)
    {
        CullingCamera& viewer = view.viewer;
        bool hulltest = test && !viewer.ContainsBox(contentbounds);
        const int band = Band(view);
        bool empty = true;
        for (int b = band; b < 5; ++b)
            empty = empty && bandcounts[size_t(b)] == 0;
        if (empty)
            return;
        if (recurse)
            for (const auto& child : children)
            {
                if (!child)
                    continue;
                if (hulltest)
                {
                    if (child->boundsdirty)
                        child->UpdateBounds();
                    if (!viewer.IntersectsBox(child->cellbounds))
                        continue;
                }
                if (const auto state = child->occlusionstates.find(viewer.serial);
                    state != child->occlusionstates.end() && state->second == 1)
                    continue;
                child->Cull(view, recurse, true, detail);
            }
        if (hulltest && !parent.expired() && !viewer.IntersectsBox(cellbounds))
            return;
        CullContents(view, band, hulltest, detail < 0 ? 0 : detail);
    }

    void CullingOctreeNode::CullContents(const CullingView& view, int startband, bool test, int detail)
    {
        CullingCamera& viewer = view.viewer;
        for (int band = startband; band < 5; ++band)
            for (const auto& node : contents[size_t(band)])
            {
                if (!node->Eligible(view))
                    continue;
                // A node whose box lies in a cell content box inside the view passes the sphere test anyway.
                const Aabb& box = node->bounds[1];
                if ((test || node->id <= 0) && !viewer.SphereVisible(box.center, box.radius))
                    continue;
                if (node->occlusionculling && node->OcclusionState(viewer.serial) == 1)
                    continue;
                node->distance = viewer.position.DistanceToPoint(node->bounds[0].center);
                node->Cull(view, true, detail);
            }
    }
}
