#pragma once

#include "assets/AssetFlags.h"
#include "core/String.h"
#include "scenefile/Map.h"

#include <memory>

namespace Vornek
{
    class Stream;
    class World;

    // Imports a scene ("map") or prefab ("pfb") saved in the earlier binary scene format into a world and into
    // the scene model of Map, so that it can be saved again as a JSON scene.
    class LegacyScene : public Map
    {
    public:
        LegacyScene() = default;
        ~LegacyScene() override = default;

        // The import entry; path is the file's path as UTF-8 text, for messages only.
        virtual bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<World> world, LoadFlags flags,
                          const String& path);

        // The file is imported as a prefab.
        bool prefab = false;
    };
}
