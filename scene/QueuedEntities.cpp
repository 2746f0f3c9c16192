#include "scene/QueuedEntities.h"

#include <utility>

namespace Vornek
{
    bool QueuedEntities::IsLast(const std::shared_ptr<Entity>& entity) const
    {
        return !last.owner_before(entity) && !entity.owner_before(last) && !entities.empty();
    }

    void QueuedEntities::insert(const std::shared_ptr<Entity>& entity)
    {
        if (!entity || IsLast(entity))
            return;
        entities.insert(entity);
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
