#include "scene/QueuedEntities.h"

#include <utility>

namespace Vornek
{
    bool QueuedEntities::IsLast(const std::shared_ptr<Entity>& entity) const
    {
        return !last.owner_before(entity) && !entity.owner_before(last);
    }

    void QueuedEntities::insert(const std::shared_ptr<Entity>& entity)
    {
        if (!entity || IsLast(entity))
            return;
        // Entities made one after another mostly come in owner order: the end is tried first.
        entities.insert(entities.end(), entity);
        last = entity;
    }

    void QueuedEntities::clear()
    {
        entities.clear();
        last.reset();
    }

    EntitySet QueuedEntities::Take()
    {
        last.reset();
        return std::exchange(entities, {});
    }
}
