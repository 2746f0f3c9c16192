// World: the navigation step of an update.
#include "scene/World.h"

#include "physics/navigation/NavMesh.h"
#include "scene/Entity.h"

namespace Vornek
{
    // Entities that follow an agent are never part of a mesh, so their moves dirty nothing.
    void World::UpdateNavigation(int frequency)
    {
        const EntitySet changed = navobstaclemoves.Take();
        std::erase_if(navmeshes, [](const std::weak_ptr<NavMesh>& entry) { return entry.expired(); });
        const auto meshes = navmeshes;
        // Without navigation meshes a moved obstacle has nothing to invalidate.
        if (meshes.empty())
            return;
        for (const auto& reference : changed)
        {
            auto entity = reference.lock();
            if (!entity || !entity->GetNavObstacle() || entity->GetAttachedAgent())
                continue;
            const Aabb box = entity->GetBounds(BOUNDS_GLOBAL);
            for (const auto& entry : meshes)
                if (auto mesh = entry.lock())
                    mesh->InvalidateArea(box);
        }
        for (const auto& entry : meshes)
            if (auto mesh = entry.lock())
                mesh->Update(frequency);
    }
}
