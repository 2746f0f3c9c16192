#pragma once

#include <cstddef>
#include <memory>
#include <set>

namespace Vornek
{
    class Entity;

    // Weak entity references ordered by owner (the order of a set of weak pointers).
    using EntitySet = std::set<std::weak_ptr<Entity>, std::owner_less<std::weak_ptr<Entity>>>;

    // A world's set of entities waiting for a step of its update (filing in the octree, the navigation step).
    // An entity is queued again and again while it is made (its bounds, its collider and its position each queue
    // it); the entity queued last is remembered, so queuing it again costs a comparison instead of a walk down a
    // tree that grows with the world. The remembered reference also keeps its owner block, so no entity made later
    // can be taken for it.
    class QueuedEntities
    {
    public:
        void insert(const std::shared_ptr<Entity>& entity);
        void clear();
        // Hands over the queue and leaves it empty.
        EntitySet Take();

        bool empty() const { return entities.empty(); }
        size_t size() const { return entities.size(); }
        EntitySet::const_iterator begin() const { return entities.begin(); }
        EntitySet::const_iterator end() const { return entities.end(); }

    private:
        bool IsLast(const std::shared_ptr<Entity>& entity) const;

        EntitySet entities;
        // In `entities` whenever it is set.
        std::weak_ptr<Entity> last;
    };
}
