/*
 * Reads a scene file once into an entity hierarchy and stamps instances out of it. LoadPrefab asks
 * the asset system for the prefab, whose read callback runs Reload; Reload picks a reader by file
 * extension and keeps the scene's root, and Instantiate then duplicates that root into the world.
 * A set of keys shared by all loads marks the files being read, so that a nested request for one
 * of them stops.
 */
#include "scene/Prefab.h"

#include "assets/AssetLoading.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "scene/Entity.h"
#include "scenefile/LegacyScene.h"
#include "scenefile/Map.h"

#include <set>

namespace Vornek
{
    namespace
    {
        // The prefabs being read right now, by cache key.
        std::set<WString>& Reading()
        {
            static std::set<WString> keys;
            return keys;
        }

        std::shared_ptr<Map> ReadPrefabScene(const std::shared_ptr<Stream>& stream, const WString& path,
                                             LoadFlags flags)
        {
            // The extension is compared in lower case, so ".PFB" and ".pfb" choose the same
            // reader. Every other extension goes to LoadMap.
            const WString extension = ExtractExt(path).Lower();
            if (extension != u"pfb" && extension != u"map")
                return LoadMap(nullptr, stream, flags);
            auto scene = std::make_shared<LegacyScene>();
            scene->path = path;
            scene->prefab = extension == u"pfb";
            if (!scene->Load(stream, nullptr, flags, path.ToUtf8String()))
                return nullptr;
            return scene;
        }
    }

    Prefab::~Prefab()
    {
        if (!path.empty())
        {
            Print("Deleting prefab \"" + path + "\"");
            path.clear();
        }
    }

    void Prefab::Reset()
    {
        entity.reset();
        Asset::Reset();
    }

    bool Prefab::Load(std::shared_ptr<Stream>, LoadFlags)
    {
        return false;
    }

    // Gives null, so a caller must not expect a second asset; hierarchies are duplicated with
    // Instantiate instead.
    std::shared_ptr<Asset> Prefab::Copy()
    {
        return nullptr;
    }

    bool Prefab::Reload(LoadFlags flags)
    {
        // The old root is dropped before the file is read, so after a failed reload the prefab has
        // no entity and Instantiate returns null.
        Reset();
        const WString shown = Core::ShownPath(path);
        if ((flags & LOAD_QUIET) == 0)
            Print("Loading prefab \"" + shown + "\"");
        const auto stream = ReadFile(path);
        if (!stream)
        {
            Print("Error: Failed to load scene \"" + shown + "\"");
            return false;
        }
        // A prefab is a scene file read without a world: an earlier-format ".pfb" or ".map" names its root itself, a JSON
        // prefab's first top-level entity is the root.
        const auto map = ReadPrefabScene(stream, path, flags);
        if (!map)
        {
            if ((flags & LOAD_QUIET) == 0)
                Print("Error: Failed to load prefab \"" + shown + "\"");
            return false;
        }
        map->path = path;
        // A root that the reader has already set wins over the first top-level entity.
        if (!map->root && !map->entities.empty())
            map->root = map->entities.front();
        if (!map->root)
        {
            if ((flags & LOAD_QUIET) == 0)
                Print("Error: Prefab does not contain root entity");
            return false;
        }
        // The scene object is released on return; this pointer is what keeps the root alive.
        entity = map->root;
        return true;
    }

    std::shared_ptr<Entity> Prefab::Instantiate(std::shared_ptr<World> world)
    {
        if (!entity)
            return nullptr;
        auto instance = entity->Instantiate(std::move(world), true, true);
        // shared_from_this needs the prefab to be owned by a shared pointer already.
        if (instance)
            instance->prefab = std::static_pointer_cast<Prefab>(shared_from_this());
        return instance;
    }

    std::shared_ptr<Entity> LoadPrefab(std::shared_ptr<World> world, const WString& path, LoadFlags flags)
    {
        const WString key = Core::AssetCacheKey(path);
        // This must come before the asset request. If a.pfb holds b.pfb and b.pfb holds a.pfb, the
        // key of a.pfb is still in the set when the inner request arrives, and that request ends
        // here.
        if (Reading().count(key))
        {
            Print("Error: Prefab \"" + Core::ShownPath(RealPath(path)) + "\" refers to itself");
            return nullptr;
        }
        Core::AssetKind kind;
        kind.read = [key](Asset& asset, LoadFlags) {
            Reading().insert(key);
            // The caller's flags do not reach the read: its lines print even with LOAD_QUIET.
            const bool loaded = asset.Reload(LOAD_DEFAULT);
            // Removed after success and failure alike, otherwise a later request for the same file
            // would be taken for a self-reference.
            Reading().erase(key);
            return loaded;
        };
        const auto prefab = Core::LoadAssetOfKind<Prefab>(path, flags, kind);
        return prefab ? prefab->Instantiate(std::move(world)) : nullptr;
    }
}
