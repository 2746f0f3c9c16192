// World: the terrain parts of the update and render steps.
#include "scene/Terrain.h"
#include "scene/World.h"

namespace Vornek
{
    namespace
    {
        // Takes the set (so the calls may list terrains again for the next frame) and calls visit on each live one.
        void ForEachListed(EntitySet& set, void (Terrain::*visit)())
        {
            EntitySet listed;
            listed.swap(set);
            for (const auto& reference : listed)
                if (auto terrain = std::dynamic_pointer_cast<Terrain>(reference.lock()))
                    ((*terrain).*visit)();
        }
    }

    void World::RefreshTerrains()
    {
        ForEachListed(refreshterrains, &Terrain::Refresh);
        ForEachListed(boundsterrains, &Terrain::UpdatePatchBounds);
    }

    void World::SyncTerrainPhysics()
    {
        ForEachListed(physicsterrains, &Terrain::UpdatePhysics);
    }
}
