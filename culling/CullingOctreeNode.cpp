#include "culling/CullingOctreeNode.h"

#include "core/Prefetch.h"
#include "culling/CameraVisibilityList.h"
#include "culling/CullingCamera.h"
#include "culling/CullingLight.h"
#include "culling/CullingMaterial.h"
#include "culling/CullingModel.h"
#include "culling/CullingNode.h"
#include "culling/CullingSurface.h"
#include "culling/CullingWorld.h"
#include "culling/SurfaceBatch.h"
#include "math/ScalarMath.h"
#include "scene/ConvexHull.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

namespace Vornek::Culling
{
    namespace
    {
        typedef float FloatLanes __attribute__((vector_size(16)));
        typedef int32_t MaskLanes __attribute__((vector_size(16)));
        typedef uint32_t WordLanes __attribute__((vector_size(16)));

        template <typename Lanes, typename Value> Lanes LoadLanes(const Value* values)
        {
            Lanes lanes;
            std::memcpy(&lanes, values, sizeof lanes);
            return lanes;
        }

        // How many of four lane bits are set (a nibble table: the base instruction set has no bit count).
        int LaneCount(uint32_t lanes)
        {
            return int((0x4332322132212110ull >> (4 * (lanes & 0xFu))) & 0xFu);
        }

        // One bit per lane whose mask is set.
        uint32_t LaneBits(MaskLanes mask)
        {
#if defined(__SSE2__)
            return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(__m128i(mask))));
#else
            return uint32_t(mask[0] & 1) | uint32_t(mask[1] & 2) | uint32_t(mask[2] & 4) | uint32_t(mask[3] & 8);
#endif
        }
    }

    void CullingOctreeNode::AddCount(const void* key, int32_t delta)
    {
        counts[key] += delta;
        if (auto up = parent.lock())
            up->AddCount(key, delta);
    }

    void CullingOctreeNode::AddCount(std::shared_ptr<Object> key, int32_t delta)
    {
        counts[key.get()] += delta;
        if (auto up = parent.lock())
            up->AddCount(std::shared_ptr<Object>(key), delta);
    }

    void CullingOctreeNode::SetOcclusionState(const CullingCamera& viewer, int32_t state)
    {
        // The walk looks up occlusion states only in cells it knows to have some.
        if (occlusionstates.empty())
            MarkShapeChanged();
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
        // What filing reads beyond the node comes in two steps after the node (see CullingNode::PrefetchParts).
        constexpr size_t PartsAhead = PackAhead / 2;
        for (const auto& band : contents)
            for (size_t n = 0; n < band.size(); ++n)
            {
                if (n + PackAhead < band.size())
                    band[n + PackAhead]->PrefetchCollect();
                if (n + PartsAhead < band.size())
                    band[n + PartsAhead]->PrefetchParts(0);
                if (n + 1 < band.size())
                    band[n + 1]->PrefetchParts(1);
                const auto& node = band[n];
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
        MarkShapeChanged();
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
        // Walks start from the top of the tree.
        child->walk.reset();
        children[size_t(x * 4 + y * 2 + z)] = std::move(child);
        MarkShapeChanged();
        MarkSubtreeMoved();
    }

    bool CullingOctreeNode::HoldsAlready(const std::array<int32_t, 8>& newcounts, const Contents& lists) const
    {
        if (newcounts != bandcounts)
            return false;
        for (size_t band = 0; band < lists.size(); ++band)
            if (lists[band] != contents[band])
                return false;
        return true;
    }

    void CullingOctreeNode::DropShares(std::vector<std::shared_ptr<CullingNode>>& nodes)
    {
        // The other threads moved the shares' counts when they passed the contents on: they are asked for ahead,
        // farther than a pack asks (each comes from another processor's cache).
        constexpr size_t DropAhead = 16;
        for (size_t n = 0; n < nodes.size(); ++n)
        {
            if (n + DropAhead < nodes.size())
                PrefetchSharedCounts(nodes[n + DropAhead].get());
            nodes[n].reset();
        }
        nodes.clear();
    }

    void CullingOctreeNode::SetContents(const std::array<int32_t, 8>& newcounts, Contents lists)
    {
        // A cell is sent its contents every frame while its nodes move in it. The same nodes in the same order
        // name this cell already: the cell keeps them, and its next pack takes the content box from their bounds as
        // they are then. What they file is filed again: a held model's surfaces, ids or skeleton may have changed.
        if (HoldsAlready(newcounts, lists))
        {
            for (auto& list : lists)
                DropShares(list);
            UpdateContents();
            MarkHeldMoved();
            return;
        }
        contentbounds = cellbounds;
        bandcounts = newcounts;
        contentempty = true;
        const auto self = std::static_pointer_cast<CullingOctreeNode>(shared_from_this());
        for (size_t band = 0; band < 5; ++band)
        {
            const auto& list = lists[band];
            for (size_t n = 0; n < list.size(); ++n)
            {
                if (n + PackAhead < list.size())
                    list[n + PackAhead]->PrefetchPack();
                CullingNode& node = *list[n];
                if (node.id > 0)
                {
                    if (contentempty)
                        contentbounds = node.bounds[1];
                    else
                        contentbounds.Merge(node.bounds[1]);
                    contentempty = false;
                }
                // A cell sends its contents every frame while its nodes move in it: a node that names the cell
                // already is left as it is (assigning would touch the cell's counts each time).
                if (node.octreecell.owner_before(self) || self.owner_before(node.octreecell))
                    node.octreecell = self;
            }
            DropShares(contents[band]);
            contents[band] = std::move(lists[band]);
            packedcontents = false;
        }
        contentbounds.Update();
        UpdateContents();
        MarkHeldMoved();
    }

    int CullingOctreeNode::Band(const CullingView& view) const
    {
        return BandOf(cellbounds.min, cellbounds.max, BandsOf(view));
    }

    CullingOctreeNode::Bands CullingOctreeNode::BandsOf(const CullingView& view)
    {
        const std::array<double, 4> distances = view.world ? view.world->detaildistances
                                                            : std::array<double, 4>{15.0, 30.0, 100.0, 1000.0};
        Bands bands{view.projectionmode == 2, view.position, {distances[0], distances[1], distances[2]},
                    view.viewer.range.y};
        bands.rising = distances[0] <= distances[1] && distances[1] <= distances[2] &&
                       distances[2] <= double(bands.farlimit);
        // Every limit, widened by a part in a thousand, squared: a square above it gives band 4 for certain.
        const double last = std::max({distances[0], distances[1], distances[2], double(bands.farlimit)});
        const double beyond = last * 1.001 + 1.0e-3;
        bands.beyondsquare = std::isfinite(beyond) && beyond < 1.0e18 ? float(beyond * beyond)
                                                                         : std::numeric_limits<float>::infinity();
        const std::array<double, 4> limits{distances[0], distances[1], distances[2], double(bands.farlimit)};
        bands.squared = bands.rising && distances[0] >= 0.0 && last < 1.0e18;
        // A part in ten thousand either side of each limit's square: far wider than the rounding of the square,
        // its root and the single-precision far range.
        for (size_t k = 0; k < 4; ++k)
        {
            bands.low[k] = float(limits[k] * limits[k] * (1.0 - 1.0e-4));
            bands.high[k] = float(limits[k] * limits[k] * (1.0 + 1.0e-4));
        }
        return bands;
    }

    int CullingOctreeNode::BandOf(const Vec3& cellmin, const Vec3& cellmax, const Bands& bands)
    {
        if (!bands.perspective)
            return 0;
        // Measured to the cell's box: boxes nest, so a cell is never in a farther band than a cell below it and
        // skipping a subtree never hides a nearer child (the content box of a cell says nothing of its children).
        // Aabb::DistanceToPoint with radius 0, inline: a walk asks it of every cell it reaches.
        const auto along = [](float p, float low, float high) {
            const float above = p >= low ? p : low;
            return (above <= high ? above : high) - p;
        };
        const Vec3& p = bands.position;
        const float dx = along(p.x, cellmin.x, cellmax.x);
        const float dy = along(p.y, cellmin.y, cellmax.y);
        const float dz = along(p.z, cellmin.z, cellmax.z);
        return BandOfSquare(dx * dx + dy * dy + dz * dz, bands);
    }

    int CullingOctreeNode::UniformBand(const WalkBoxes& boxes, const Bands& bands)
    {
        if (!bands.perspective)
            return 0;
        if (!boxes.spanfinite)
            return -1;
        // A box inside the span is no nearer than its nearest point and no farther than its farthest corner, each
        // difference, square and sum rounded the same way as in BandOf; the band never falls as the square grows.
        const Vec3& p = bands.position;
        const auto farthest = [](float p, float low, float high) {
            return std::max(std::fabs(low - p), std::fabs(high - p));
        };
        const float fx = farthest(p.x, boxes.spanmin.x, boxes.spanmax.x);
        const float fy = farthest(p.y, boxes.spanmin.y, boxes.spanmax.y);
        const float fz = farthest(p.z, boxes.spanmin.z, boxes.spanmax.z);
        const int far = BandOfSquare(fx * fx + fy * fy + fz * fz, bands);
        return BandOf(boxes.spanmin, boxes.spanmax, bands) == far ? far : -1;
    }

    int CullingOctreeNode::BandOfSquare(float square, const Bands& bands)
    {
        // Far past the last limit (the common case for most cells of a large level) needs no root: the square
        // root is rounded correctly, so a square this far above the far limit's is beyond it for certain.
        if (square > bands.beyondsquare)
            return 4;
        if (bands.squared)
        {
            const FloatLanes squares = {square, square, square, square};
            const uint32_t reached = LaneBits(squares >= LoadLanes<FloatLanes>(bands.high));
            const uint32_t short_of = LaneBits(squares < LoadLanes<FloatLanes>(bands.low));
            if ((reached | short_of) == 0xFu)
                return LaneCount(reached);
        }
        const float length = __builtin_sqrtf(square);
        const float d = length > 0 ? length : 0;
        // The limits are doubles and compared in double; the far range in single precision. Rising limits: the
        // band is the number of limits the distance has reached (NaN reaches all of them, as below).
        const double wide = double(d);
        if (bands.rising)
            return int(!(wide < bands.limits[0])) + int(!(wide < bands.limits[1])) + int(!(wide < bands.limits[2])) +
                   int(!(d < bands.farlimit));
        if (wide < bands.limits[0])
            return 0;
        if (wide < bands.limits[1])
            return 1;
        if (wide < bands.limits[2])
            return 2;
        if (d < bands.farlimit)
            return 3;
        return 4;
    }

    namespace
    {
        // Joins the corners low..high into the box's corners alone: its centre, size and radius stay stale until
        // its Update, so a box joined from many is derived (a square root) once rather than once a box.
        void JoinCorners(Aabb& into, const Vec3& low, const Vec3& high)
        {
            into.min = Min(into.min, low);
            into.max = Max(into.max, high);
        }

        // Joins the box's corners into `into`, or takes them while `empty` (which it clears).
        void JoinBox(Aabb& into, bool& empty, const Aabb& box)
        {
            if (empty)
            {
                into.min = box.min;
                into.max = box.max;
            }
            else
                JoinCorners(into, box.min, box.max);
            empty = false;
        }
    }

    void CullingOctreeNode::HeldBoxes::Add(const Aabb& recursive)
    {
        const Vec3& c = recursive.center;
        const float r = recursive.radius;
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !std::isfinite(r))
            unbounded = true;
        // A hair wider than the sphere, so rounding never lets a cube miss a plane its sphere touches.
        const float reachradius = std::fabs(r) * 1.0001f + 1.0e-5f;
        const Vec3 low = c - Vec3(reachradius);
        const Vec3 high = c + Vec3(reachradius);
        if (empty)
        {
            box.min = recursive.min;
            box.max = recursive.max;
            reach.min = low;
            reach.max = high;
        }
        else
        {
            JoinCorners(box, recursive.min, recursive.max);
            JoinCorners(reach, low, high);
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
        JoinCorners(box, other.box.min, other.box.max);
        JoinCorners(reach, other.reach.min, other.reach.max);
        unbounded = unbounded || other.unbounded;
    }

    void CullingOctreeNode::HeldBoxes::Finish()
    {
        box.Update();
        reach.Update();
    }

    void CullingOctreeNode::MarkHeldMoved()
    {
        heldchanged = true;
        MarkHeldBoxesMoved();
    }

    void CullingOctreeNode::MarkHeldBoxesMoved()
    {
        // Marked already: so are its ancestors (every moving node of a cell tells it once a pass).
        if (heldmoved && subtreemoved)
            return;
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

    void CullingOctreeNode::MarkShapeChanged()
    {
        shapechanged = true;
        for (auto up = parent.lock(); up && !up->shapechanged; up = up->parent.lock())
            up->shapechanged = true;
    }

    void CullingOctreeNode::HeldArrays::Clear()
    {
        groups.clear();
        spheres.clear();
        centres.clear();
        models.clear();
        nodes.clear();
    }

    void CullingOctreeNode::HeldArrays::Append(const HeldArrays& other)
    {
        groups.insert(groups.end(), other.groups.begin(), other.groups.end());
        spheres.insert(spheres.end(), other.spheres.begin(), other.spheres.end());
        centres.insert(centres.end(), other.centres.begin(), other.centres.end());
        models.insert(models.end(), other.models.begin(), other.models.end());
        nodes.insert(nodes.end(), other.nodes.begin(), other.nodes.end());
    }

    void CullingOctreeNode::HeldArrays::CopyAt(size_t first, const HeldArrays& other)
    {
        std::copy(other.groups.begin(), other.groups.end(), groups.begin() + std::ptrdiff_t(first));
        std::copy(other.spheres.begin(), other.spheres.end(), spheres.begin() + std::ptrdiff_t(first));
        std::copy(other.centres.begin(), other.centres.end(), centres.begin() + std::ptrdiff_t(first));
        std::copy(other.models.begin(), other.models.end(), models.begin() + std::ptrdiff_t(first));
        std::copy(other.nodes.begin(), other.nodes.end(), nodes.begin() + std::ptrdiff_t(first));
    }

    void CullingOctreeNode::HeldArrays::CopyBoxesAt(size_t first, const HeldArrays& other)
    {
        std::copy(other.spheres.begin(), other.spheres.end(), spheres.begin() + std::ptrdiff_t(first));
        std::copy(other.centres.begin(), other.centres.end(), centres.begin() + std::ptrdiff_t(first));
    }

    void CullingOctreeNode::PackBoxes(const CullingNode& node, HeldSpheres& spheres, HeldCentres& centres, int lane)
    {
        const Aabb& box = node.bounds[1];
        spheres.x[lane] = box.center.x;
        spheres.y[lane] = box.center.y;
        spheres.z[lane] = box.center.z;
        spheres.radius[lane] = box.radius;
        const Vec3& centre = node.bounds[0].center;
        centres.x[lane] = centre.x;
        centres.y[lane] = centre.y;
        centres.z[lane] = centre.z;
    }

    void CullingOctreeNode::Pack(const CullingNode& node, HeldGroup& group, HeldSpheres& spheres,
                                 HeldCentres& centres, HeldModels& models, int lane, bool twinkept)
    {
        const bool plain = typeid(node) == typeid(CullingNode) && node.kids.empty() && !node.mesh && !node.occlusionculling;
        CullingSurface* const simple = typeid(node) == typeid(CullingModel) && node.id > 0
                                           ? static_cast<const CullingModel&>(node).SimpleSurface()
                                           : nullptr;
        models.surface[size_t(lane)] = simple;
        models.id[lane] = node.id;
        const std::array<bool, HeldGroup::Kinds> has{node.renderablecount > 0 && !node.hidden, node.shadows,
                                                     node.reflection, !node.kids.empty(), node.id <= 0, plain,
                                                     node.occlusionculling, simple != nullptr};
        for (size_t kind = 0; kind < has.size(); ++kind)
            if (has[kind])
                group.with[kind] = uint8_t(group.with[kind] | (1u << lane));
        PackBoxes(node, spheres, centres, lane);
        group.renderlayers[lane] = node.renderlayers;
        // Taken once here rather than per view, and kept by later packs of the same contents: a released twin
        // outlives every list that can name it (the render thread frees it only after taking a list made once its
        // culling twin was released and hidden, which no view is offered).
        if (!twinkept)
            group.twin[size_t(lane)] = node.rendernode.lock().get();
    }

    bool CullingOctreeNode::PackHeld()
    {
        heldmoved = false;
        size_t groups = 0;
        for (const auto& band : contents)
            groups += (band.size() + HeldGroup::Lanes - 1) / HeldGroup::Lanes;
        // The same contents as the last pack: every group holds the same nodes, whose twins it keeps.
        const bool samenodes = packedcontents && held.groups.size() == groups;
        if (samenodes && !heldchanged)
        {
            PackHeldBoxes();
            return false;
        }
        heldchanged = false;
        const std::array<uint32_t, 6> oldgroups = bandgroups;
        ownboxes = HeldBoxes{};
        // The content box as the contents give it now: a node may have moved inside its cell since it was filed.
        contentbounds = cellbounds;
        contentempty = true;
        if (!samenodes)
            held.Clear();
        held.groups.resize(groups);
        held.spheres.resize(groups);
        held.centres.resize(groups);
        held.models.resize(groups);
        held.nodes.resize(groups);
        size_t next = 0;
        for (size_t band = 0; band < 5; ++band)
        {
            bandgroups[band] = uint32_t(next);
            const auto& list = contents[band];
            for (size_t n = 0; n < list.size(); ++n)
            {
                if (n + PackAhead < list.size())
                    list[n + PackAhead]->PrefetchPack();
                CullingNode& node = *list[n];
                node.toldcell = false;
                const int lane = int(n % HeldGroup::Lanes);
                if (lane == 0)
                {
                    HeldGroup& group = held.groups[next];
                    const auto twins = group.twin;
                    group = HeldGroup{};
                    group.twin = twins;
                    group.band = uint8_t(band);
                    held.spheres[next] = HeldSpheres{};
                    held.models[next] = HeldModels{};
                    ++next;
                }
                const size_t at = next - 1;
                GroupNodes& nodes = held.nodes[at];
                Pack(node, held.groups[at], held.spheres[at], held.centres[at], held.models[at], lane,
                     samenodes && nodes[size_t(lane)] == &node);
                nodes[size_t(lane)] = &node;
                const Aabb& box = node.bounds[1];
                ownboxes.Add(box);
                if (node.id > 0)
                    JoinBox(contentbounds, contentempty, box);
            }
        }
        bandgroups[5] = uint32_t(held.groups.size());
        if (bandgroups != oldgroups)
            MarkShapeChanged();
        contentbounds.Update();
        ownboxes.Finish();
        packedcontents = true;
        GatherTwins();
        return true;
    }

    void CullingOctreeNode::PackHeldBoxes()
    {
        ownboxes = HeldBoxes{};
        contentbounds = cellbounds;
        contentempty = true;
        // A moving node's boxes, and the flag beside its cell reference that says it told the cell: no more of the
        // node is read.
        const auto prefetch = [](const CullingNode& node) {
            PrefetchLineForWrite(&node.toldcell);
            PrefetchLines(&node.bounds[0].center, &node.bounds[2]);
        };
        for (size_t band = 0; band < 5; ++band)
        {
            const auto& list = contents[band];
            const size_t first = bandgroups[band];
            for (size_t n = 0; n < list.size(); ++n)
            {
                if (n + PackAhead < list.size())
                    prefetch(*list[n + PackAhead]);
                CullingNode& node = *list[n];
                node.toldcell = false;
                const size_t at = first + n / HeldGroup::Lanes;
                const int lane = int(n % HeldGroup::Lanes);
                PackBoxes(node, held.spheres[at], held.centres[at], lane);
                const Aabb& box = node.bounds[1];
                ownboxes.Add(box);
                // Nodes without an id (always tested) are not in the content box.
                if (!((held.groups[at].with[HeldGroup::AlwaysTest] >> lane) & 1u))
                    JoinBox(contentbounds, contentempty, box);
            }
        }
        contentbounds.Update();
        ownboxes.Finish();
    }

    void CullingOctreeNode::GatherTwins()
    {
        heldtwins.clear();
        owntwins = CellTwins{};
        std::array<bool, 5> simple{};
        for (size_t band = 0; band < 5; ++band)
        {
            owntwins.bandtwins[band] = uint32_t(heldtwins.size());
            // Nearer bands measure each node against their limit.
            simple[band] = band >= 3 || contents[band].empty();
            for (uint32_t g = bandgroups[band]; g < bandgroups[band + 1]; ++g)
            {
                const HeldGroup& group = held.groups[g];
                const size_t used = std::min(size_t(HeldGroup::Lanes),
                                             contents[band].size() - size_t(g - bandgroups[band]) * HeldGroup::Lanes);
                const auto all = uint8_t((1u << used) - 1u);
                simple[band] = simple[band] && (group.with[HeldGroup::Shown] & all) == all &&
                               (group.with[HeldGroup::Plain] & all) == all && (group.with[HeldGroup::AlwaysTest] & all) == 0;
                heldtwins.insert(heldtwins.end(), group.twin.begin(), group.twin.begin() + std::ptrdiff_t(used));
            }
        }
        owntwins.bandtwins[5] = uint32_t(heldtwins.size());
        size_t from = 5;
        while (from > 0 && simple[from - 1])
            --from;
        bool uniform = true, first = true;
        for (size_t band = from; band < 5; ++band)
            for (const auto& node : contents[band])
            {
                if (first)
                    owntwins.layers = node->renderlayers;
                uniform = uniform && node->renderlayers == owntwins.layers;
                first = false;
            }
        owntwins.simplefrom = uniform ? uint8_t(from) : CellTwins::NeverSimple;
    }

    void CullingOctreeNode::RefreshBoxes(Walk* kept)
    {
        if (!subtreemoved)
            return;
        const bool moved = heldmoved;
        const bool repacked = moved && PackHeld();
        subtreeboxes = ownboxes;
        for (const auto& child : children)
            if (child)
            {
                child->RefreshBoxes(kept);
                subtreeboxes.Take(child->subtreeboxes);
            }
        subtreeboxes.Finish();
        subtreemoved = false;
        // Brought up to date in place while the walk's shape holds.
        if (!kept || shapechanged || walkstamp != kept->stamp || walkslot < 0 || size_t(walkslot) >= kept->cells.size())
            return;
        FillWalkCell(*kept, size_t(walkslot));
        if (!repacked)
        {
            if (moved)
                kept->held.CopyBoxesAt(kept->cells[size_t(walkslot)].bandgroups[0], held);
            FillSubtreeTwins(*kept, size_t(walkslot));
            return;
        }
        kept->held.CopyAt(kept->cells[size_t(walkslot)].bandgroups[0], held);
        // The twins keep their place while their count per band holds; otherwise the groups serve until the walk is
        // made again.
        CellTwins& place = kept->twinranges[size_t(walkslot)];
        const uint32_t start = place.bandtwins[0];
        bool fits = true;
        for (size_t band = 0; band < place.bandtwins.size(); ++band)
            fits = fits && place.bandtwins[band] - start == owntwins.bandtwins[band];
        if (fits)
        {
            std::copy(heldtwins.begin(), heldtwins.end(), kept->twins.begin() + std::ptrdiff_t(start));
            place.layers = owntwins.layers;
            place.simplefrom = owntwins.simplefrom;
        }
        else
            place.simplefrom = CellTwins::NeverSimple;
        FillSubtreeTwins(*kept, size_t(walkslot));
    }

    void CullingOctreeNode::FillSubtreeTwins(Walk& current, size_t index)
    {
        CellTwins& place = current.twinranges[index];
        const WalkCell& entry = current.cells[index];
        size_t lowest = 0;
        while (lowest < 5 && place.bandtwins[lowest + 1] == place.bandtwins[lowest])
            ++lowest;
        place.subtreeband = uint8_t(lowest);
        place.subtreeend = place.bandtwins[5];
        place.subtreesimple = !entry.occludable && (lowest == 5 || place.simplefrom <= lowest);
        bool layered = lowest < 5;
        place.subtreelayers = place.layers;
        place.subtreecounted = 4;
        if (!entry.empty)
            place.subtreecounted = int8_t(entry.bandmask == 0 ? -1 : 31 - __builtin_clz(entry.bandmask));
        for (size_t child = index + 1; child < index + entry.size; child += current.cells[child].size)
        {
            const CellTwins& below = current.twinranges[child];
            place.subtreeend = std::max(place.subtreeend, below.subtreeend);
            place.subtreesimple = place.subtreesimple && below.subtreesimple;
            place.subtreecounted = std::min(place.subtreecounted, below.subtreecounted);
            if (below.subtreeband == 5)
                continue;
            place.subtreeband = std::min(place.subtreeband, below.subtreeband);
            if (layered && below.subtreelayers != place.subtreelayers)
                place.subtreesimple = false;
            place.subtreelayers = below.subtreelayers;
            layered = true;
        }
    }

    void CullingOctreeNode::FillWalkCell(Walk& current, size_t index) const
    {
        WalkCell& entry = current.cells[index];
        WalkBoxes& boxes = current.boxes[index];
        entry.cellmin = cellbounds.min;
        entry.cellmax = cellbounds.max;
        entry.empty = subtreeboxes.empty;
        entry.unbounded = subtreeboxes.unbounded;
        entry.bandmask = 0;
        bool farther = false;
        for (int band = 4; band >= 0; --band)
        {
            farther = farther || bandcounts[size_t(band)] != 0;
            if (farther)
                entry.bandmask |= 1u << band;
        }
        entry.occludable = !occlusionstates.empty();
        entry.boundsdirty = boundsdirty;
        boxes.cell = const_cast<CullingOctreeNode*>(this);
        boxes.cellbounds = cellbounds;
        boxes.contentbounds = contentbounds;
        boxes.box = subtreeboxes.box;
        boxes.reach = subtreeboxes.reach;
        boxes.spanmin = cellbounds.min;
        boxes.spanmax = cellbounds.max;
        boxes.spanfinite = true;
        for (int axis = 0; axis < 3; ++axis)
            boxes.spanfinite =
                boxes.spanfinite && std::isfinite(cellbounds.min[axis]) && std::isfinite(cellbounds.max[axis]);
        // Both corners of each box on both sides, so that even a box turned inside out lies within.
        boxes.outermin = cellbounds.min;
        boxes.outermax = cellbounds.min;
        boxes.outerfinite = true;
        const std::array<const Aabb*, 4> read{&cellbounds, &contentbounds, &boxes.box, &boxes.reach};
        for (const Aabb* box : read)
            for (const Vec3& corner : {box->min, box->max})
            {
                boxes.outermin = Min(boxes.outermin, corner);
                boxes.outermax = Max(boxes.outermax, corner);
                for (int axis = 0; axis < 3; ++axis)
                    boxes.outerfinite = boxes.outerfinite && std::isfinite(corner[axis]);
            }
        // The children's entries are current: a cell's entry is written after theirs.
        for (size_t child = index + 1; child < index + entry.size; child += current.cells[child].size)
        {
            const WalkBoxes& below = current.boxes[child];
            boxes.spanmin = Min(boxes.spanmin, below.spanmin);
            boxes.spanmax = Max(boxes.spanmax, below.spanmax);
            boxes.spanfinite = boxes.spanfinite && below.spanfinite;
            boxes.outermin = Min(boxes.outermin, below.outermin);
            boxes.outermax = Max(boxes.outermax, below.outermax);
            boxes.outerfinite = boxes.outerfinite && below.outerfinite;
        }
        if (entry.lanespot < 0)
            return;
        ChildLanes& block = current.lanes[size_t(entry.lanespot) / 4];
        const size_t lane = size_t(entry.lanespot) % 4;
        block.index[lane] = uint32_t(index);
        const std::array<const Aabb*, ChildLanes::Kinds> kinds{&boxes.reach, &boxes.cellbounds, &boxes.box,
                                                               &boxes.contentbounds};
        for (size_t kind = 0; kind < kinds.size(); ++kind)
            for (int axis = 0; axis < 3; ++axis)
            {
                block.low[kind][axis][lane] = kinds[kind]->min[axis];
                block.high[kind][axis][lane] = kinds[kind]->max[axis];
            }
    }

    void CullingOctreeNode::AddToWalk(Walk& built, bool keep, int32_t lanespot)
    {
        const size_t index = built.cells.size();
        built.cells.emplace_back();
        built.boxes.emplace_back();
        built.twinranges.emplace_back();
        const auto subtreebegin = uint32_t(built.twins.size());
        // The children's lanes, four children to a block, in index order.
        const auto childcount =
            uint32_t(std::count_if(children.begin(), children.end(), [](const auto& c) { return c != nullptr; }));
        const auto firstlanes = uint32_t(built.lanes.size());
        built.lanes.resize(built.lanes.size() + (childcount + 3) / 4);
        int32_t spot = int32_t(firstlanes) * 4;
        for (const auto& child : children)
            if (child)
                child->AddToWalk(built, keep, spot++);
        // The cell's own nodes after its children's: a subtree is offered children first, so a subtree taken
        // whole is one run of groups (and of twins) in the order its cells offer them.
        const auto first = uint32_t(built.held.groups.size());
        for (size_t band = 0; band < 6; ++band)
            built.cells[index].bandgroups[band] = first + bandgroups[band];
        built.held.Append(held);
        CellTwins place = owntwins;
        for (uint32_t& start : place.bandtwins)
            start += uint32_t(built.twins.size());
        place.subtreebegin = subtreebegin;
        built.twinranges[index] = place;
        built.twins.insert(built.twins.end(), heldtwins.begin(), heldtwins.end());
        WalkCell& entry = built.cells[index];
        entry.size = uint32_t(built.cells.size() - index);
        entry.firstlanes = firstlanes;
        entry.lanecount = (childcount + 3) / 4;
        entry.lanespot = lanespot;
        FillWalkCell(built, index);
        FillSubtreeTwins(built, index);
        shapechanged = false;
        if (keep)
        {
            walkstamp = built.stamp;
            walkslot = int32_t(index);
        }
    }

    CullingOctreeNode::Walk& CullingOctreeNode::PrepareWalk()
    {
        static std::atomic<uint64_t> nextstamp{1};
        // Only the top of a tree keeps its walk: the cells of one tree are entries of one kept walk.
        const bool keep = parent.expired();
        if (!keep || !walk)
            walk = std::make_unique<Walk>();
        if (keep)
            RefreshBoxes(walk.get());
        else
            RefreshAlone();
        if (!keep || shapechanged || walk->cells.empty() || walkstamp != walk->stamp)
        {
            walk->cells.clear();
            walk->boxes.clear();
            walk->held.Clear();
            walk->lanes.clear();
            walk->twinranges.clear();
            walk->twins.clear();
            walk->stamp = keep ? nextstamp.fetch_add(1, std::memory_order_relaxed) : 0;
            AddToWalk(*walk, keep, -1);
        }
        return *walk;
    }

    bool CullingOctreeNode::Occluded(const Walk& current, uint32_t index, const CullingCamera& viewer)
    {
        return current.cells[index].occludable && current.boxes[index].cell->Occluded(viewer);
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
        Walk& current = PrepareWalk();
        current.bands = BandsOf(view);
        const auto& planes = view.viewer.Planes();
        current.finiteplanes =
            std::all_of(planes.begin(), planes.begin() + view.viewer.PlaneCount(), [](const Plane& p) {
                return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.d);
            });
        WalkThrough(current, view, 0, recurse, test, detail, !parent.expired(), nullptr,
                    (1u << view.viewer.PlaneCount()) - 1u);
        // A walk of a cell below the top is made for each call.
        if (!parent.expired())
            walk.reset();
    }

    void CullingOctreeNode::WalkThrough(Walk& current, const CullingView& view, uint32_t index, bool recurse,
                                        bool test, int detail, bool checkcell, const Inside* given, uint32_t planes)
    {
        const WalkCell& entry = current.cells[index];
        const WalkBoxes& boxes = current.boxes[index];
        CullingCamera& viewer = view.viewer;
        const int band = BandOf(entry.cellmin, entry.cellmax, current.bands);
        if (!((entry.bandmask >> band) & 1u))
            return;
        const Inside inside = given ? *given
                                    : Inside{viewer.PlanesReached(boxes.box), viewer.ContainsBox(boxes.contentbounds)};
        // Everything below inside the view: no cell or node needs a hull test (every held box lies in the cell
        // boxes above it, so none of those tests could fail either).
        if (test && recurse && !entry.empty && inside.boxplanes == 0)
        {
            AcceptSubtree(current, view, index, band, detail);
            return;
        }
        const bool hulltest = test && !inside.content;
        const uint32_t childplanes = recurse && entry.lanecount > 0 ? OuterPlanes(boxes, viewer, planes) : planes;
        if (recurse)
            for (uint32_t block = entry.firstlanes; block < entry.firstlanes + entry.lanecount; ++block)
            {
                const ChildLanes& lanes = current.lanes[block];
                const LaneTests tests = TestLanes(lanes, viewer, childplanes);
                // Unused lanes come last.
                for (size_t lane = 0; lane < lanes.index.size() && lanes.index[lane] != 0; ++lane)
                {
                    const uint32_t childindex = lanes.index[lane];
                    const uint32_t bit = 1u << lane;
                    WalkCell& child = current.cells[childindex];
                    // A subtree without nodes has nothing to offer.
                    if (child.empty)
                        continue;
                    if (hulltest)
                    {
                        const WalkBoxes& childboxes = current.boxes[childindex];
                        if (child.boundsdirty)
                        {
                            if (childboxes.cell->boundsdirty)
                                childboxes.cell->UpdateBounds();
                            child.boundsdirty = false;
                        }
                        // Every sphere below wholly outside one plane: no node below could pass its own test.
                        if (!child.unbounded && (tests.reachoutside & bit))
                            continue;
                        if ((tests.celloutside & bit) ||
                            (!(tests.cellinside & bit) && !viewer.IntersectsBoxAcross(childboxes.cellbounds)))
                            continue;
                    }
                    if (Occluded(current, childindex, viewer))
                        continue;
                    // A child box the hull test passed needs no second test.
                    const Inside childinside{tests.boxplanes[lane], (tests.contentinside & bit) != 0};
                    WalkThrough(current, view, childindex, recurse, true, detail, !hulltest, &childinside,
                                childplanes);
                }
            }
        if (hulltest && checkcell && !viewer.IntersectsBox(boxes.cellbounds))
            return;
        // Every held node's sphere is tested unless the cell's content box lies inside the view (then only those
        // of nodes without an id, which are not in that box).
        const bool spheretest = !inside.content;
        // The node box lies behind every other plane (its finite corners and planes measured the same way as
        // the spheres' centres, which lie in it).
        if (!spheretest && CopiesTwins(current, view, index, band))
        {
            const CellTwins& place = current.twinranges[index];
            std::vector<Render::RenderNode*>& list = view.list->nodes;
            list.insert(list.end(), current.twins.begin() + place.bandtwins[size_t(band)],
                        current.twins.begin() + place.bandtwins[5]);
            return;
        }
        const uint32_t planemask = entry.unbounded || !current.finiteplanes ? AllPlanes : inside.boxplanes;
        OfferGroups(view, current.bands, current.held, entry.bandgroups[size_t(band)], entry.bandgroups[5],
                    spheretest, detail < 0 ? 0 : detail, planemask);
    }

    bool CullingOctreeNode::CopiesTwins(const Walk& current, const CullingView& view, uint32_t index, int band)
    {
        const CellTwins& place = current.twinranges[index];
        return view.light == nullptr && band >= place.simplefrom && (place.layers & view.viewer.renderlayers) != 0;
    }

    uint32_t CullingOctreeNode::OuterPlanes(const WalkBoxes& boxes, const CullingCamera& viewer, uint32_t planes)
    {
        if (!boxes.outerfinite)
            return planes;
        // The farthest corner as TestLanes measures it, term by term in the same order: a box within the outer
        // box cannot come out farther in front of the plane.
        uint32_t reached = 0;
        for (int n = 0; n < viewer.PlaneCount(); ++n)
        {
            if (!((planes >> n) & 1u))
                continue;
            const Plane& p = viewer.Planes()[size_t(n)];
            const float x = p.x > 0.0f ? boxes.outermax.x : boxes.outermin.x;
            const float y = p.y > 0.0f ? boxes.outermax.y : boxes.outermin.y;
            const float z = p.z > 0.0f ? boxes.outermax.z : boxes.outermin.z;
            if (!(p.x * x + p.y * y + p.z * z + p.d <= 0.0f))
                reached |= 1u << n;
        }
        return reached;
    }

    CullingOctreeNode::LaneTests CullingOctreeNode::TestLanes(const ChildLanes& lanes, const CullingCamera& viewer,
                                                              uint32_t testplanes)
    {
        // The corner tests of CullingCamera's OutsideBox, IntersectsBox and ContainsBox on four boxes of each kind:
        // per plane, a box's nearest corner (or farthest) takes each axis from its low or high side as the
        // plane's normal points.
        const std::array<Plane, 6>& planes = viewer.Planes();
        LaneTests tests;
        MaskLanes reachout{}, cellout{}, cellacross{}, contentout{};
        for (int n = 0; n < viewer.PlaneCount(); ++n)
        {
            if (!((testplanes >> n) & 1u))
                continue;
            const Plane& p = planes[size_t(n)];
            const auto corner = [&p, &lanes](size_t kind, bool farthest) {
                const auto side = [&](int axis, float normal) {
                    return LoadLanes<FloatLanes>((normal > 0.0f) == farthest ? lanes.high[kind][axis]
                                                                             : lanes.low[kind][axis]);
                };
                return p.x * side(0, p.x) + p.y * side(1, p.y) + p.z * side(2, p.z) + p.d;
            };
            reachout |= corner(ChildLanes::Reach, false) > 0.0f;
            cellout |= corner(ChildLanes::Cell, false) > 0.0f;
            cellacross |= ~(corner(ChildLanes::Cell, true) <= 0.0f);
            const uint32_t boxreached = LaneBits(corner(ChildLanes::Box, true) > 0.0f);
            for (size_t lane = 0; lane < tests.boxplanes.size(); ++lane)
                tests.boxplanes[lane] |= ((boxreached >> lane) & 1u) << n;
            contentout |= corner(ChildLanes::Content, true) > 0.0f;
        }
        tests.reachoutside = LaneBits(reachout);
        tests.celloutside = LaneBits(cellout);
        tests.cellinside = ~(tests.celloutside | LaneBits(cellacross)) & 0xFu;
        tests.contentinside = ~LaneBits(contentout) & 0xFu;
        return tests;
    }

    void CullingOctreeNode::AcceptSubtree(const Walk& current, const CullingView& view, uint32_t index, int band,
                                          int detail)
    {
        // The subtree's cells follow the cell in the walk: one visit of them, skipping the subtrees of occluded
        // cells and of cells whose band leaves nothing to offer.
        // The groups of cells one after another join into one offer while each starts where the last ended (held
        // nodes lie children first, so a whole subtree's are one run).
        // Cells whose twins may be copied join into one copy the same way.
        const int offered = detail < 0 ? 0 : detail;
        std::vector<Render::RenderNode*>& list = view.list->nodes;
        bool copying = false;
        size_t first = 0;
        size_t last = 0;
        const auto flush = [&] {
            if (copying)
                list.insert(list.end(), current.twins.begin() + std::ptrdiff_t(first),
                            current.twins.begin() + std::ptrdiff_t(last));
            else if (first != last)
                OfferGroups(view, current.bands, current.held, first, last, false, offered);
        };
        const auto take = [&](uint32_t at, int cellband) {
            const bool copies = CopiesTwins(current, view, at, cellband);
            const size_t from = copies ? current.twinranges[at].bandtwins[size_t(cellband)]
                                       : current.cells[at].bandgroups[size_t(cellband)];
            const size_t to = copies ? current.twinranges[at].bandtwins[5] : current.cells[at].bandgroups[5];
            if (from == to)
                return;
            if (copies != copying || from != last)
            {
                flush();
                copying = copies;
                first = from;
            }
            last = to;
        };
        const int uniform = UniformBand(current.boxes[index], current.bands);
        // Every cell in one band that offers all of its nodes, and every node copyable: the subtree's twins in one.
        const CellTwins& top = current.twinranges[index];
        if (view.light == nullptr && top.subtreesimple && band <= top.subtreeband && uniform >= 0 &&
            uniform <= top.subtreeband && uniform <= top.subtreecounted &&
            (top.subtreelayers & view.viewer.renderlayers) != 0)
        {
            list.insert(list.end(), current.twins.begin() + top.subtreebegin, current.twins.begin() + top.subtreeend);
            return;
        }
        // Children first (each child's subtree in the same order), then the cell's own nodes: the order of a walk
        // that tests every cell.
        const auto visit = [&](const auto& self, uint32_t at, int atband) -> void {
            const uint32_t below = at + current.cells[at].size;
            for (uint32_t child = at + 1; child < below; child += current.cells[child].size)
            {
                const WalkCell& cell = current.cells[child];
                const int cellband = uniform >= 0 ? uniform : BandOf(cell.cellmin, cell.cellmax, current.bands);
                if (cell.empty || Occluded(current, child, view.viewer) || !((cell.bandmask >> cellband) & 1u))
                    continue;
                self(self, child, cellband);
            }
            take(at, atband);
        };
        visit(visit, index, band);
        flush();
    }

    void CullingOctreeNode::RefreshAlone()
    {
        if (!subtreemoved)
            return;
        RefreshBoxes(nullptr);
        // The kept walk of the tree did not see these changes: it is made again.
        MarkShapeChanged();
    }

    void CullingOctreeNode::CullContents(const CullingView& view, int startband, bool, int detail)
    {
        // Every node offered is tested by its sphere, whatever the caller's test says.
        RefreshAlone();
        if (startband < 5)
            OfferGroups(view, BandsOf(view), held, bandgroups[size_t(std::max(startband, 0))], bandgroups[5], true,
                        detail);
    }

    namespace
    {
        // One bit per lane whose sphere lies wholly in front of one of the planes (the sphere test of
        // CullingCamera::SphereVisible, on four spheres at once).
        // A view's planes, each coefficient in every lane.
        struct PlaneLanes
        {
            std::array<FloatLanes, 6> x, y, z, d;
            int count = 0;

            void Add(const Plane& p)
            {
                x[size_t(count)] = FloatLanes{p.x, p.x, p.x, p.x};
                y[size_t(count)] = FloatLanes{p.y, p.y, p.y, p.y};
                z[size_t(count)] = FloatLanes{p.z, p.z, p.z, p.z};
                d[size_t(count)] = FloatLanes{p.d, p.d, p.d, p.d};
                ++count;
            }
        };

        uint32_t SpheresOutside(const float* x, const float* y, const float* z, const float* radius,
                                const PlaneLanes& planes)
        {
            const auto cx = LoadLanes<FloatLanes>(x), cy = LoadLanes<FloatLanes>(y), cz = LoadLanes<FloatLanes>(z);
            const auto r = LoadLanes<FloatLanes>(radius);
            MaskLanes outside = {0, 0, 0, 0};
            for (int n = 0; n < planes.count; ++n)
            {
                const FloatLanes d = planes.x[size_t(n)] * cx + planes.y[size_t(n)] * cy + planes.z[size_t(n)] * cz +
                                     planes.d[size_t(n)];
                outside |= d > r;
            }
            return LaneBits(outside);
        }

        // One bit per lane whose sphere lies wholly beyond `limit` from the position: its nearest point is farther.
        uint32_t SpheresBeyond(const float* x, const float* y, const float* z, const float* radius, const Vec3& p,
                               float limit)
        {
            const FloatLanes dx = LoadLanes<FloatLanes>(x) - p.x, dy = LoadLanes<FloatLanes>(y) - p.y,
                             dz = LoadLanes<FloatLanes>(z) - p.z;
            const FloatLanes reach = LoadLanes<FloatLanes>(radius) + limit;
            return LaneBits((dx * dx + dy * dy + dz * dz) >= reach * reach);
        }

        // Writes the twins of the lanes set one after another from out on, and gives how many: every lane's twin is
        // written and the next one over it unless its lane is set, so out needs room for four.
        size_t Record(Render::RenderNode** out, const std::array<Render::RenderNode*, 4>& twins, uint32_t lanes)
        {
            size_t written = 0;
            for (size_t lane = 0; lane < twins.size(); ++lane)
            {
                out[written] = twins[lane];
                written += (lanes >> lane) & 1u;
            }
            return written;
        }

        // How much room past the recorded nodes the walk makes in a list at a time to record plain nodes into
        // (within what the list holds: a list sized for the last pass is not grown by it).
        constexpr size_t RecordRoom = 64;
    }

    bool CullingOctreeNode::FileSimpleModel(const CullingView& view, const HeldModels& models, int lane,
                                            float distance, Render::RenderNode* twin)
    {
        // What CullingModel::Cull does for such a model and a camera, in the same order.
        const CullingSurface& surface = *models.surface[size_t(lane)];
        if (view.viewer.renderlayers & surface.renderlayers)
        {
            const CullingMaterial* material = surface.material.get();
            if (material && material->transparent)
                return false;
            SurfaceBatch* const batch = view.batches[0].Filed(surface);
            if (!batch || !batch->mesh)
                return false;
            batch->AddInstance(models.id[lane], distance);
        }
        view.list->nodes.push_back(twin);
        return true;
    }

    void CullingOctreeNode::OfferGroups(const CullingView& view, const Bands& bands, const HeldArrays& arrays,
                                        size_t first, size_t last, bool test, int detail, uint32_t planemask)
    {
        CullingCamera& viewer = view.viewer;
        std::vector<Render::RenderNode*>& list = view.list->nodes;
        const uint32_t viewlayers = viewer.renderlayers;
        PlaneLanes planes;
        for (int n = 0; n < viewer.PlaneCount(); ++n)
            if ((planemask >> n) & 1u)
                planes.Add(viewer.Planes()[size_t(n)]);
        // What a node must have for this view (the rules of CullingNode::Eligible, on the packed masks).
        const bool shadowview = view.light != nullptr;
        const bool probeview = shadowview && view.light->descriptor.type == 0;
        // The list holds room past what is recorded while the groups are offered; it is cut back at the end.
        size_t recorded = list.size();
        // The nodes a view's cull reaches lie apart on the heap, and so do the arrays they point to: a group's
        // nodes are asked for three groups ahead, their first arrays two groups ahead (by then the nodes' fronts
        // have come) and the arrays those point to one group ahead.
        enum Stage
        {
            Nodes,
            FirstParts,
            Parts,
        };
        // A camera files simple models from what their cells packed; a shadow view runs their own cull, and so does
        // a camera that draws the nodes' collider meshes (the packed lanes know nothing of a model's mesh).
        const bool packedmodels = !shadowview && !viewer.drawmeshes;
        const size_t simplekind = packedmodels ? size_t(HeldGroup::SimpleModel) : size_t(HeldGroup::Plain);
        const auto prefetch = [&arrays, last, simplekind](size_t g, Stage stage) {
            if (g >= last)
                return;
            const auto& with = arrays.groups[g].with;
            const uint32_t unreached = uint32_t(with[HeldGroup::Plain] | with[simplekind]);
            if (unreached == 0xFu)
                return;
            for (size_t lane = 0; lane < HeldGroup::Lanes; ++lane)
            {
                const CullingNode* node = arrays.nodes[g][lane];
                if (!node || ((unreached >> lane) & 1u))
                    continue;
                if (stage == Nodes)
                    node->PrefetchCull();
                else if (stage == FirstParts)
                    node->PrefetchParts(0);
                else
                    node->PrefetchParts(1);
            }
        };
        for (size_t g = first; g < last; ++g)
        {
            prefetch(g + 3, Nodes);
            prefetch(g + 2, FirstParts);
            prefetch(g + 1, Parts);
            const HeldGroup& group = arrays.groups[g];
            const auto& with = group.with;
            uint32_t offered = with[HeldGroup::Shown];
            if (shadowview)
                offered &= with[HeldGroup::Shadows];
            if (probeview)
                offered &= with[HeldGroup::Reflection];
            if (!offered)
                continue;
            // Nodes of a detail band are measured by their own spheres too: the cell's band only says the nearest
            // of its nodes might be in reach. (The far range of band 3 is the view's own far plane's business.)
            if (bands.perspective && group.band < 3)
            {
                const HeldSpheres& spheres = arrays.spheres[g];
                const float limit = float(bands.limits[group.band]);
                offered &= ~SpheresBeyond(spheres.x, spheres.y, spheres.z, spheres.radius, bands.position, limit);
                if (!offered)
                    continue;
            }
            const auto layers = LoadLanes<WordLanes>(group.renderlayers);
            offered &= LaneBits((layers & viewlayers) != 0) | with[HeldGroup::HasKids];
            if (!offered)
                continue;
            // A node whose box lies in a cell content box inside the view passes the sphere test anyway.
            const uint32_t tested = offered & (test ? 0xFu : uint32_t(with[HeldGroup::AlwaysTest]));
            if (tested)
            {
                const HeldSpheres& spheres = arrays.spheres[g];
                offered &= ~(SpheresOutside(spheres.x, spheres.y, spheres.z, spheres.radius, planes) & tested);
            }
            const uint32_t plain = offered & with[HeldGroup::Plain];
            const uint32_t simple = packedmodels ? offered & with[HeldGroup::SimpleModel] : 0u;
            // What the base class's own cull does for a node without kids or mesh. The last few places a list
            // holds are filled lane by lane below: room for four there would grow it.
            const bool room = list.capacity() - recorded >= HeldGroup::Lanes;
            if (plain == offered && room)
            {
                if (list.size() - recorded < HeldGroup::Lanes)
                    list.resize(std::min(list.capacity(), recorded + RecordRoom));
                recorded += Record(list.data() + recorded, group.twin, plain);
                continue;
            }
            // Lane by lane, so the list keeps the order in which the nodes are held; a node's own cull appends.
            list.resize(recorded);
            for (int lane = 0; lane < HeldGroup::Lanes; ++lane)
            {
                if (!((offered >> lane) & 1u))
                    continue;
                if ((plain >> lane) & 1u)
                {
                    list.push_back(group.twin[lane]);
                    continue;
                }
                const HeldCentres& centres = arrays.centres[g];
                const float distance =
                    viewer.position.DistanceToPoint(Vec3(centres.x[lane], centres.y[lane], centres.z[lane]));
                if (((simple >> lane) & 1u) &&
                    FileSimpleModel(view, arrays.models[g], lane, distance, group.twin[size_t(lane)]))
                    continue;
                CullingNode& node = *arrays.nodes[g][size_t(lane)];
                if (((with[HeldGroup::Occlusion] >> lane) & 1u) && node.OcclusionState(viewer.serial) == 1)
                    continue;
                node.distance = distance;
                view.offered = &node;
                view.offeredtwin = group.twin[size_t(lane)];
                node.Cull(view, true, detail);
                view.offered = nullptr;
            }
            recorded = list.size();
        }
        list.resize(recorded);
    }
}
