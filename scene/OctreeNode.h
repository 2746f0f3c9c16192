#pragma once

#include "core/Object.h"
#include "math/Aabb.h"
#include "math/iVec3.h"
#include "scene/PickInfo.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Vornek
{
    class Camera;
    class Entity;
    class SegmentProbe;
    class World;
}

namespace Vornek::Render
{
    class RenderOctreeNode;
}

namespace Vornek::Core
{
    // A node of a world's scene octree. Top-level entities are filed in the deepest node whose box contains their
    // recursive bounds, in one of five lists by view-range category, lights also in a light list. Lists hold the
    // entity's raw pointer beside its weak reference: an entity takes itself out in its destructor, so every raw
    // pointer in a list is alive, and removal moves the last entry into the gap (constant time).
    class OctreeNode : public Object
    {
    public:
        using EntityCallback = std::function<void(const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>& extra)>;
        using VisibleCallback = std::function<void(const std::shared_ptr<Camera>& camera, const std::shared_ptr<Entity>& entity,
                                                    const std::shared_ptr<Object>& extra)>;

        // The entity's recursive bounds as of its last filing, beside it: an area query rules out the entries it
        // misses without reaching into the entities. Refreshed whenever the world files the entity again, which
        // it does for every top-level entity whose bounds changed before any query runs.
        struct Entry
        {
            Entity* entity = nullptr;
            std::weak_ptr<Entity> ref;
            Vec3 min, max;
        };
        using List = std::vector<Entry>;

        OctreeNode();
        ~OctreeNode() override;

        virtual void Invalidate();
        virtual void AddInheritedLights(int n);
        virtual void AddEntity(const std::shared_ptr<Entity>& entity);
        // Takes the entity out; serves callers without a shared pointer (an entity's destructor).
        virtual void RemoveEntity(Entity* entity);
        virtual void RemoveEntity(const std::shared_ptr<Entity>& entity);
        // Takes the filed entity's current recursive bounds into its entry.
        void RefreshBounds(const Entity& entity);
        virtual std::shared_ptr<OctreeNode> GetChild(int x, int y, int z);
        virtual void AdjustCounts(int d0, int d1, int d2, int d3, int d4);
        virtual void Shutdown();
        // Hooks a camera pass may keep per node; this node keeps none.
        virtual std::shared_ptr<Object> GetCameraHook(std::shared_ptr<Camera> camera);
        virtual void SetCameraHook(std::shared_ptr<Object> hook);
        // The entities of this node alone (no children) the camera may see at its distance: the lists from the
        // camera's first visible view-range category on, each live, renderable, shown entity the camera does not
        // cull. A node whose subtree holds nothing from that category on is skipped.
        virtual void ForEachVisibleEntity(std::shared_ptr<Camera> camera, const VisibleCallback& callback,
                                          std::shared_ptr<Object> extra);
        // The deepest node whose box contains the box (or the point); only the one child that can contain it is
        // made.
        virtual std::shared_ptr<OctreeNode> FindNode(const Aabb& box);
        virtual std::shared_ptr<OctreeNode> FindNode(const Vec3& point);
        virtual bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float radius, bool closest,
                          const PickFilter& filter, const std::shared_ptr<Object>& extra);
        virtual void ForEachLightInArea(const Aabb& area, const EntityCallback& callback,
                                        const std::shared_ptr<Object>& extra, bool recursive);
        virtual void ForEachEntityInArea(const Aabb& area, const EntityCallback& callback,
                                         const std::shared_ptr<Object>& extra);
        virtual void GetEntitiesInArea(const Aabb& area, std::vector<std::shared_ptr<Entity>>& result);
        // Every live entity of categories 0..3 of the subtree, children first.
        void GetEntities(std::vector<std::shared_ptr<Entity>>& result);
        // Sends the node's contents to its render twin and clears the modified flag. Contents the twin holds
        // already (the same counts and the same culling twins in the same order, as the last send carried) are
        // not sent again: entities that move inside the node change only their bounds, which their own twins carry.
        void SendContents();

        const std::array<int, 8>& GetCounts() const { return counts; }
        const List& GetList(int category) const { return lists[category]; }
        const List& GetLights() const { return lights; }
        bool HasChild(int index) const { return children[index] != nullptr; }

        Aabb bounds;
        std::weak_ptr<World> world;
        std::shared_ptr<Render::RenderOctreeNode> rendernode;
        int level = 0;
        bool modified = false;
        std::weak_ptr<OctreeNode> parent;
        iVec3 octant;
        int inheritedlights = 0;

    private:
        static void Unlink(List& list, size_t position, bool light);
        void RemoveFiled(Entity* entity);
        Aabb ChildBox(int x, int y, int z) const;
        bool PickAlong(SegmentProbe& probe, const Vec3& p0, Vec3& end, PickInfo& pick, float radius, bool closest,
                       const PickFilter& filter, const std::shared_ptr<Object>& extra);
        void CollectInArea(const Aabb& area, std::vector<std::shared_ptr<Entity>>& found, bool skipHidden);
        // Whether the subtree files any entity of categories 0..3 (the ones area queries report).
        bool FilesAnyEntity() const { return counts[0] + counts[1] + counts[2] + counts[3] > 0; }

        std::array<List, 5> lists;
        List lights;
        std::array<std::shared_ptr<OctreeNode>, 8> children;
        std::array<int, 8> counts{};
        // What the last send carried, by address: each list's culling twins and then the lights', each list ended
        // by the node's own address; `sent` is false before the first send.
        std::vector<const void*> sentnodes;
        std::array<int, 8> sentcounts{};
        bool sent = false;

        // Whether the contents as they are now are the ones the last send carried; keeps them as the last sent.
        bool SentAlready();
    };

    // A node with the given box and level; its render twin gets the box.
    std::shared_ptr<OctreeNode> CreateOctreeNode(const Aabb& bounds, int level);
}
