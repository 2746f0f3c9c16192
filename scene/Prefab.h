#pragma once

#include "assets/Asset.h"

#include <memory>

namespace Vornek
{
    class Entity;
    class World;

    // An entity hierarchy read once from a scene file, kept in no world, that stamps out instances into worlds.
    // Its root is the scene's first top-level entity.
    class Prefab : public Asset
    {
    public:
        Prefab() = default;
        ~Prefab() override;

        void Reset() override;
        bool Reload(LoadFlags flags) override;
        // A prefab is read from its path only: false.
        bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) override;
        std::shared_ptr<Asset> Copy() override;

        // A new instance of the stored hierarchy in the world, remembering this prefab.
        std::shared_ptr<Entity> Instantiate(std::shared_ptr<World> world);

        std::shared_ptr<Entity> entity;
    };

    // An instance of the prefab file in the world; the file is read once while the prefab lives (unless
    // LOAD_UNMANAGED). A prefab that is still being read when it is asked for again (a file that refers to itself)
    // fails with an error line instead of recursing.
    std::shared_ptr<Entity> LoadPrefab(std::shared_ptr<World> world, const WString& path, LoadFlags flags = LOAD_DEFAULT);
}
