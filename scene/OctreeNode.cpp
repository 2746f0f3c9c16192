/*
 * Sorts a world's entities into a tree of boxes that halve on each axis, so that picks and area
 * queries can skip whole branches. FindNode chooses the smallest box that holds an entity's
 * bounds, creating nodes on the way, and AddEntity files the entity there. The entity keeps its
 * position in the node's lists, which makes refreshing and removing it direct. Count changes run
 * up to the root and queue the nodes they pass in the world's changednodes; SendContents then
 * passes a node's lists to its render twin by command. Nodes have to be owned by a shared_ptr,
 * since they hand out references to themselves.
 */
#include "scene/OctreeNode.h"

#include "core/Print.h"
#include "culling/CullingNode.h"
#include "math/BoxAlgorithms.h"
#include "math/SegmentProbe.h"
#include "render/RenderCommands.h"
#include "render/RenderNode.h"
#include "render/RenderOctreeNode.h"
#include "scene/Camera.h"
#include "scene/Entity.h"
#include "scene/World.h"

namespace Vornek::Core
{
    namespace
    {
        // The box overlap inlined: an area query tests every entity filed in the nodes it reaches.
        bool BoxesMeet(const Aabb& a, const Aabb& b)
        {
            return BoxAlgorithms::Overlaps(a, b, 0.0f);
        }
    }

    namespace
    {
        [[gnu::always_inline]] inline bool EntryMeets(const OctreeNode::Entry& entry, const Aabb& area)
        {
            // The comparisons include equality, so boxes that merely touch do meet: an entry
            // ending at x = 2 meets an area starting at x = 2.
            return area.min.x <= entry.max.x && entry.min.x <= area.max.x && area.min.y <= entry.max.y &&
                   entry.min.y <= area.max.y && area.min.z <= entry.max.z && entry.min.z <= area.max.z;
        }
    }

    // The node made here has no parent and no world yet. Until its world is set, Invalidate does
    // nothing and the node is not queued for sending.
    std::shared_ptr<OctreeNode> CreateOctreeNode(const Aabb& bounds, int level)
    {
        auto node = std::make_shared<OctreeNode>();
        node->bounds = bounds;
        node->level = level;
        // The command holds the twin and a copy of the box, not the node, so it can still run
        // after the node is gone.
        Render::AddRenderCommand([twin = node->rendernode, bounds] { twin->SetBounds(bounds); });
        return node;
    }

    OctreeNode::OctreeNode() : rendernode(std::make_shared<Render::RenderOctreeNode>())
    {
        // Queued from the constructor so that Initialize comes before the SetBounds and SetChild
        // commands, which are added once the node exists.
        Render::AddRenderCommand([twin = rendernode] { twin->Initialize(); });
    }

    OctreeNode::~OctreeNode()
    {
        Shutdown();
    }

    void OctreeNode::Invalidate()
    {
        // While the flag is set the node is already in changednodes, so it is listed once however
        // often it changes. SendContents clears the flag.
        if (modified)
            return;
        auto owner = world.lock();
        if (!owner)
            return;
        // Set after the world has been found, so a node without a world is not marked as queued
        // when it is not.
        modified = true;
        owner->changednodes.push_back(std::static_pointer_cast<OctreeNode>(SharedFromThis()));
    }

    // Adds n to the nodes below this one but not to the node itself, because inheritedlights
    // counts the lights filed above a node and leaves out its own.
    void OctreeNode::AddInheritedLights(int n)
    {
        for (auto& child : children)
            if (child)
            {
                child->inheritedlights += n;
                child->AddInheritedLights(n);
            }
    }

    void OctreeNode::AddEntity(const std::shared_ptr<Entity>& entity)
    {
        Invalidate();
        int deltas[5] = {0, 0, 0, 0, 0};
        // viewrange is used as an index and has to be 0 to 4. It also has to stay the same while
        // the entity is filed, because RefreshBounds and RemoveFiled use it to find the list
        // again.
        const int category = entity->viewrange;
        deltas[category] += 1;
        if (entity->lightmarker != 0)
        {
            // counts[4] covers category 4 and the lights of the other categories, with no entity
            // counted twice. A light of category 2 gives the deltas 0, 0, 1, 0, 1; a light of
            // category 4 gives 0, 0, 0, 0, 1.
            if (category != 4)
                deltas[4] += 1;
            // Records that the entity was filed as a light. Removal goes by this flag and not by
            // lightmarker, so a marker changed in the meantime cannot leave an entry behind.
            entity->inlightlist = true;
            entity->lightposition = lights.size();
            lights.push_back(Entry{entity.get(), entity, entity->recursivebounds.min, entity->recursivebounds.max});
        }
        AdjustCounts(deltas[0], deltas[1], deltas[2], deltas[3], deltas[4]);
        // Read before the push, when the size of the list is the index the new entry will get.
        entity->categoryposition = lists[category].size();
        lists[category].push_back(Entry{entity.get(), entity, entity->recursivebounds.min, entity->recursivebounds.max});
        // Ownership runs this way alone: the entity keeps its node alive, while the node's entry
        // has a plain pointer and a weak reference to the entity.
        entity->octreenode = std::static_pointer_cast<OctreeNode>(SharedFromThis());
    }

    // For an entity that stays in its node while its box changes. CollectInArea tests the copy in
    // the entry first, so a stale copy could hide the entity from an area query. The entity's
    // recursivebounds have to be up to date before the call.
    void OctreeNode::RefreshBounds(const Entity& entity)
    {
        Entry& entry = lists[entity.viewrange][entity.categoryposition];
        Assert(entry.entity == &entity);
        entry.min = entity.recursivebounds.min;
        entry.max = entity.recursivebounds.max;
        if (entity.inlightlist)
        {
            lights[entity.lightposition].min = entry.min;
            lights[entity.lightposition].max = entry.max;
        }
    }

    // Removes in constant time by moving the last entry into the gap, so the order of a list is
    // not kept. Taking position 1 out of A, B, C, D leaves A, D, C, and D's stored position
    // becomes 1. The list must not be empty, or size() - 1 would wrap around.
    void OctreeNode::Unlink(List& list, size_t position, bool light)
    {
        const size_t last = list.size() - 1;
        if (position != last)
        {
            list[position] = std::move(list[last]);
            // An entity that is a light has two positions, one per list; light tells which of them
            // belongs to the list being changed.
            Entity* moved = list[position].entity;
            (light ? moved->lightposition : moved->categoryposition) = position;
        }
        list.pop_back();
    }

    // Undoes AddEntity with the same deltas negated, so viewrange and inlightlist have to be as
    // they were left there. It takes a plain pointer because a destructor can no longer obtain a
    // shared one.
    void OctreeNode::RemoveFiled(Entity* entity)
    {
        int deltas[5] = {0, 0, 0, 0, 0};
        const int category = entity->viewrange;
        deltas[category] -= 1;
        if (entity->inlightlist)
        {
            if (category != 4)
                deltas[4] -= 1;
            Unlink(lights, entity->lightposition, true);
            entity->inlightlist = false;
        }
        AdjustCounts(deltas[0], deltas[1], deltas[2], deltas[3], deltas[4]);
        List& list = lists[category];
        const size_t before = list.size();
        Assert(entity->categoryposition < before && list[entity->categoryposition].entity == entity);
        Unlink(list, entity->categoryposition, false);
        Assert(list.size() < before);
        // The caller drops the node reference (a destructor must not release it while the node may be running).
    }

    void OctreeNode::RemoveEntity(Entity* entity)
    {
        Assert(entity->octreenode.get() == this);
        RemoveFiled(entity);
        // Last, because this may release the final reference to the node; nothing of the node may
        // be used after it.
        entity->octreenode.reset();
    }

    void OctreeNode::RemoveEntity(const std::shared_ptr<Entity>& entity)
    {
        Invalidate();
        RemoveEntity(entity.get());
    }

    Aabb OctreeNode::ChildBox(int x, int y, int z) const
    {
        // Each child takes half the size on each axis. In a node from 0 to 8, ChildBox(1, 0, 0)
        // runs from (4, 0, 0) to (8, 4, 4).
        const Vec3 half = (bounds.max - bounds.min) * 0.5f;
        Vec3 min = bounds.min;
        if (x == 1)
            min.x += half.x;
        if (y == 1)
            min.y += half.y;
        if (z == 1)
            min.z += half.z;
        return Aabb(min, min + half);
    }

    std::shared_ptr<OctreeNode> OctreeNode::GetChild(int x, int y, int z)
    {
        // One bit per axis, so (1, 0, 1) is slot 5. PickAlong relies on the same bits when it
        // orders the children.
        auto& slot = children[4 * x + 2 * y + z];
        if (slot)
            return slot;
        auto child = std::make_shared<OctreeNode>();
        child->world = world;
        child->parent = std::static_pointer_cast<OctreeNode>(SharedFromThis());
        child->octant = iVec3(x, y, z);
        child->level = level - 1;
        // The lights above the child are those filed in this node plus those this node already
        // inherits: 2 of its own and 3 inherited start the child at 5.
        child->inheritedlights = int(lights.size()) + inheritedlights;
        child->bounds = ChildBox(x, y, z);
        // The child's twin is given this node's box, as the render side expects.
        Render::AddRenderCommand([twin = child->rendernode, box = bounds] { twin->SetBounds(box); });
        Render::AddRenderCommand([twin = rendernode, childtwin = child->rendernode, x, y, z] {
            twin->SetChild(x, y, z, childtwin);
        });
        slot = child;
        return child;
    }

    // counts describe a node together with everything below it, so a change is added to each node
    // up to the root. This lets a query skip a branch whose count is zero. Each of these nodes is
    // also queued, as its counts are part of what SendContents sends.
    void OctreeNode::AdjustCounts(int d0, int d1, int d2, int d3, int d4)
    {
        for (OctreeNode* node = this; node;)
        {
            node->Invalidate();
            node->counts[0] += d0;
            node->counts[1] += d1;
            node->counts[2] += d2;
            node->counts[3] += d3;
            node->counts[4] += d4;
            auto up = node->parent.lock();
            node = up.get();
        }
    }

    void OctreeNode::Shutdown()
    {
        if (level > 0)
            for (auto& child : children)
                if (child)
                    child->Shutdown();
    }

    std::shared_ptr<OctreeNode> OctreeNode::FindNode(const Aabb& box)
    {
        auto node = std::static_pointer_cast<OctreeNode>(SharedFromThis());
        while (node->level > 0)
        {
            const Vec3 centre = (node->bounds.min + node->bounds.max) * 0.5f;
            const Vec3 middle = (box.min + box.max) * 0.5f;
            // The middle of the box picks the one child that could hold all of it. In a node from
            // 0 to 8, a box from 1 to 3 goes to the half from 0 to 4. A box from 3 to 5 has its
            // middle at 4, picks the upper half, does not fit and stays here. A box that reaches
            // outside the starting node stays in that node.
            const int x = middle.x >= centre.x, y = middle.y >= centre.y, z = middle.z >= centre.z;
            if (!node->ChildBox(x, y, z).ContainsAabb(box))
                break;
            // Creates the child if it is missing, so even a lookup can make the tree grow.
            node = node->GetChild(x, y, z);
        }
        return node;
    }

    std::shared_ptr<OctreeNode> OctreeNode::FindNode(const Vec3& point)
    {
        return FindNode(Aabb(point, point));
    }

    bool OctreeNode::Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float radius, bool closest,
                          const PickFilter& filter, const std::shared_ptr<Object>& extra)
    {
        // The probe and the end point are made once and shared by the whole descent, so a hit in
        // one branch shortens the search in the others.
        SegmentProbe probe(p0, p1, radius);
        Vec3 end = p1;
        return PickAlong(probe, p0, end, pick, radius, closest, filter, extra);
    }

    // `end` is where the searched part of the segment ends; a closest pick pulls it (and the probe) in to each
    // nearer hit, so that what lies behind is skipped.
    bool OctreeNode::PickAlong(SegmentProbe& probe, const Vec3& p0, Vec3& end, PickInfo& pick, float radius,
                               bool closest, const PickFilter& filter, const std::shared_ptr<Object>& extra)
    {
        bool hit = false;
        // Run after each hit; returns whether the search is over. That is so when any hit will do,
        // or when the hit lies at the start, where nothing can be nearer. A parent runs it again
        // after a child's hit, which sets the same end point.
        const auto reached = [&] {
            hit = true;
            end = pick.position;
            probe.Shorten(end);
            return !closest || end == p0;
        };
        // Children in the order the segment reaches their halves (near half first on each axis), so that a closest
        // pick shortens the segment early.
        const int nearfirst = (end.x < p0.x ? 4 : 0) | (end.y < p0.y ? 2 : 0) | (end.z < p0.z ? 1 : 0);
        // The exclusive or visits all eight slots once, in changed order. For a segment that falls
        // in x and rises in y and z, nearfirst is 4 and the slots come as 4, 5, 6, 7, 0, 1, 2, 3,
        // upper x half first.
        for (int index = 0; index < 8; ++index)
        {
            const auto& child = children[size_t(index ^ nearfirst)];
            if (child && probe.Touches(child->bounds.min, child->bounds.max) &&
                child->PickAlong(probe, p0, end, pick, radius, closest, filter, extra) && reached())
                return true;
        }
        // Candidates are taken first (a filter may hide, refile or destroy entities of this node); the entries are
        // live while they are listed, so the box test runs before a reference is taken.
        // While no entity waits to be filed again, each entry's copy of the bounds is the entity's own; a filter
        // that moved something earlier in this pick makes the entities' own bounds the ones to read.
        const auto owner = world.lock();
        // If the world is gone the copies are not relied on, and the entities' own bounds are
        // read.
        const bool copiescurrent = owner && owner->octreequeue.empty();
        std::vector<std::shared_ptr<Entity>> candidates;
        for (const List& list : lists)
            for (const Entry& entry : list)
            {
                if (copiescurrent)
                {
                    if (!probe.Touches(entry.min, entry.max))
                        continue;
                }
                else
                {
                    Entity* entity = entry.entity;
                    if (entity->boundsdirty)
                        entity->UpdateBounds(BOUNDS_RECURSIVE);
                    if (!probe.Touches(entity->recursivebounds.min, entity->recursivebounds.max))
                        continue;
                }
                if (auto held = entry.ref.lock())
                    candidates.push_back(std::move(held));
            }
        // The box is tested again because an earlier candidate may have shortened the segment
        // since the list was made.
        for (const auto& entity : candidates)
            if (probe.Touches(entity->recursivebounds.min, entity->recursivebounds.max) &&
                entity->Pick(p0, end, pick, radius, closest, true, filter, extra) && reached())
                return true;
        return hit;
    }

    void OctreeNode::ForEachLightInArea(const Aabb& area, const EntityCallback& callback,
                                        const std::shared_ptr<Object>& extra, bool recursive)
    {
        // counts[4] also includes category 4 entities that are not lights, so a positive count
        // does not promise a light, but zero rules one out for the whole branch.
        if (recursive)
            for (auto& child : children)
                if (child && child->counts[4] > 0 && child->bounds.IntersectsAabb(area))
                    child->ForEachLightInArea(area, callback, extra, true);
        // Holding references here lets a callback change this node's light list without disturbing
        // the loop over it.
        std::vector<std::shared_ptr<Entity>> found;
        for (const Entry& entry : lights)
            if (auto light = entry.ref.lock())
            {
                if (light->boundsdirty)
                    light->UpdateBounds(BOUNDS_RECURSIVE);
                if (light->recursivebounds.IntersectsAabb(area))
                    found.push_back(std::move(light));
            }
        for (const auto& light : found)
            callback(light, extra);
    }

    void OctreeNode::CollectInArea(const Aabb& area, std::vector<std::shared_ptr<Entity>>& found, bool skipHidden)
    {
        for (auto& child : children)
            if (child && child->FilesAnyEntity() && BoxesMeet(child->bounds, area))
                child->CollectInArea(area, found, skipHidden);
        // Stops before category 4, whose entities are left out of area queries, as they are in
        // GetEntities. Results are added to found without clearing it, since the recursion shares
        // one vector.
        for (int category = 0; category < 4; ++category)
            for (const Entry& entry : lists[category])
            {
                if (!EntryMeets(entry, area))
                    continue;
                Entity* entity = entry.entity;
                if (skipHidden && entity->hidden)
                    continue;
                // The copy in the entry may lag behind a dirty entity, so the bounds are brought
                // up to date and tested again.
                if (entity->boundsdirty)
                {
                    entity->UpdateBounds(BOUNDS_RECURSIVE);
                    if (!BoxesMeet(entity->recursivebounds, area))
                        continue;
                }
                if (auto held = entry.ref.lock())
                    found.push_back(std::move(held));
            }
    }

    void OctreeNode::ForEachEntityInArea(const Aabb& area, const EntityCallback& callback,
                                         const std::shared_ptr<Object>& extra)
    {
        // Everything is collected before the first call, so a callback may refile, hide or destroy entities.
        std::vector<std::shared_ptr<Entity>> found;
        CollectInArea(area, found, true);
        for (const auto& entity : found)
            callback(entity, extra);
    }

    std::shared_ptr<Object> OctreeNode::GetCameraHook(std::shared_ptr<Camera>)
    {
        return nullptr;
    }

    void OctreeNode::SetCameraHook(std::shared_ptr<Object>)
    {
    }

    void OctreeNode::ForEachVisibleEntity(std::shared_ptr<Camera> camera, const VisibleCallback& callback,
                                          std::shared_ptr<Object> extra)
    {
        Assert(camera != nullptr);
        bounds.Update();
        int first = 0;
        if (camera->GetProjectionMode() == PROJECTION_PERSPECTIVE)
        {
            auto owner = world.lock();
            if (!owner)
                RuntimeError("This should not be happening.");
            const float distance = bounds.DistanceToPoint(camera->GetPosition(true), 0.0f);
            // Finds the first category still seen at this distance. With view ranges of 50, 100
            // and 200, a node 120 away starts at category 2. Beyond all three it starts at 3 while
            // within the camera's far range, and at 4 past that, so category 4 is considered at
            // any distance. Other projections start at 0.
            first = 4;
            for (int category = 0; category < 3; ++category)
                if (distance < owner->viewranges[size_t(category)])
                {
                    first = category;
                    break;
                }
            if (first == 4 && distance < camera->GetRange().y)
                first = 3;
        }
        if (first < 4)
        {
            // counts include the nodes below, so a sum above zero may still find nothing here, but
            // all zero means the lists can be skipped.
            bool any = false;
            for (int category = first; category < 5; ++category)
                any = any || counts[size_t(category)] != 0;
            if (!any)
                return;
        }
        // Collected first, so a callback may refile, hide or destroy entities.
        std::vector<std::shared_ptr<Entity>> found;
        for (int category = first; category < 5; ++category)
            for (const Entry& entry : lists[size_t(category)])
            {
                auto entity = entry.ref.lock();
                if (entity && entity->GetRenderableCount() > 0 && !entity->GetHidden(false) && !camera->IsCulled(entity))
                    found.push_back(std::move(entity));
            }
        for (const auto& entity : found)
            callback(camera, entity, extra);
    }

    void OctreeNode::GetEntitiesInArea(const Aabb& area, std::vector<std::shared_ptr<Entity>>& result)
    {
        // Unlike ForEachEntityInArea, this returns hidden entities too.
        CollectInArea(area, result, false);
    }

    void OctreeNode::GetEntities(std::vector<std::shared_ptr<Entity>>& result)
    {
        for (auto& child : children)
            if (child)
                child->GetEntities(result);
        for (int category = 0; category < 4; ++category)
            for (const Entry& entry : lists[category])
                if (auto entity = entry.ref.lock())
                    result.push_back(std::move(entity));
    }

    // Compares what would be sent with what was sent last. A false result also records the new
    // state as sent, so the caller has to send it.
    bool OctreeNode::SentAlready()
    {
        // Built in a buffer kept by the thread, and swapped in only when it differs.
        thread_local std::vector<const void*> now;
        now.clear();
        // Each list ends with the node's own address, which names no culling twin.
        const void* const end = this;
        // Skips the same entries as SendContents does, so that the comparison covers what is
        // really sent. The addresses are compared and not followed.
        const auto take = [](const List& list) {
            for (const Entry& entry : list)
                if (!entry.ref.expired() && entry.entity->rendernode)
                    now.push_back(entry.entity->rendernode->cullingnode.get());
        };
        for (const List& list : lists)
        {
            take(list);
            now.push_back(end);
        }
        take(lights);
        // The counts are compared too, because a change further down the tree alters them while
        // this node's own lists stay the same.
        if (sent && counts == sentcounts && now == sentnodes)
            return true;
        // The swap gives the old list's storage to the thread's buffer for the next call.
        sentnodes.swap(now);
        sentcounts = counts;
        sent = true;
        return false;
    }

    void OctreeNode::SendContents()
    {
        // Cleared first, so that a later change queues the node again even when nothing is sent
        // this time.
        modified = false;
        if (SentAlready())
            return;
        Render::RenderOctreeNode::Lists culled;
        Render::RenderOctreeNode::Lights culledlights;
        for (int category = 0; category < 5; ++category)
            for (const Entry& entry : lists[category])
                if (auto entity = entry.ref.lock(); entity && entity->rendernode)
                    culled[category].push_back(entity->rendernode->cullingnode);
        for (const Entry& entry : lights)
            if (auto light = entry.ref.lock(); light && light->rendernode)
                culledlights.push_back(light->rendernode->cullingnode);
        // The lists are moved into the command, which therefore shares nothing with the node. The
        // lambda is mutable so that it can move culled on to the twin.
        Render::AddRenderCommand([twin = rendernode, values = counts, culled = std::move(culled),
                                  culledlights = std::move(culledlights)]() mutable {
            twin->SetContents(values, std::move(culled), culledlights);
        });
    }
}
