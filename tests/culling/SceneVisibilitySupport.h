#pragma once

// The entities the scene octree offers a main-thread camera, cell by cell.

#include "scene/Camera.h"
#include "scene/OctreeNode.h"
#include "scene/World.h"

#include <functional>
#include <memory>
#include <set>

namespace Vornek::Testing
{
    // Every entity any cell of the world's octree offers the camera (ForEachVisibleEntity, cell by cell).
    inline std::set<const Entity*> OfferedEntities(const std::shared_ptr<World>& world,
                                                   const std::shared_ptr<Camera>& camera)
    {
        std::set<const Entity*> offered;
        std::function<void(const std::shared_ptr<Core::OctreeNode>&)> walk = [&](const std::shared_ptr<Core::OctreeNode>& node) {
            node->ForEachVisibleEntity(camera, [&](const std::shared_ptr<Camera>&, const std::shared_ptr<Entity>& entity,
                                                   const std::shared_ptr<Object>&) { offered.insert(entity.get()); },
                                       nullptr);
            for (int index = 0; index < 8; ++index)
                if (node->HasChild(index))
                    walk(node->GetChild(index >> 2, (index >> 1) & 1, index & 1));
        };
        walk(world->GetOctree());
        return offered;
    }
}
