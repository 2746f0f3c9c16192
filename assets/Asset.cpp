/*
 * Shares live assets through one process-wide map and supplies the asset behaviour that does not
 * depend on kind. AddToCache turns the path into a key and stores the asset under it,
 * FindCachedAsset derives the same key to find it again, and Unload takes the entry out by the
 * remembered key. The functions that touch the map hold one mutex.
 */
#include "assets/Asset.h"

#include "assets/GameEngine.h"
#include "core/Mutex.h"
#include "core/Paths.h"
#include "assets/Package.h"
#include "scripting/sol/sol.h"

namespace Vornek
{
    namespace
    {
        // The asset mutex: one for the process, guarding the engine's cache map.
        Mutex& AssetMutex()
        {
            static Mutex mutex;
            return mutex;
        }

        Core::GameEngine::AssetCache& Cache()
        {
            return Core::GetGameEngine()->assetcache;
        }
    }

    Asset::~Asset()
    {
        // The map entry stays behind, but its weak pointer has expired by now, so a lookup gives
        // nothing.
        if (!path.empty())
        {
            cachekey.clear();
            path.clear();
        }
    }

    void Asset::Reset()
    {
    }

    void Asset::Unload()
    {
        // Runs before the fields are cleared, as they name the entry. An asset without a key is
        // looked for under its path.
        Core::ForgetCachedAsset(cachekey.empty() ? path : cachekey, this);
        cachekey.clear();
        path.clear();
        Reset();
    }

    WString Asset::GetPath()
    {
        return path;
    }

    bool Asset::Save(const WString&, SaveFlags)
    {
        return false;
    }

    std::shared_ptr<Package> Asset::GetPackage()
    {
        return std::dynamic_pointer_cast<Package>(package.lock());
    }

    sol::table Asset::debug(sol::this_state state) const
    {
        sol::table fields = Object::debug(state);
        fields.set("path", path.ToUtf8String());
        return fields;
    }

    void Asset::AddToCache()
    {
        cachekey = Core::AssetCacheKey(path);
        Core::StoreCachedAsset(cachekey, std::static_pointer_cast<Asset>(SharedFromThis()));
    }

    std::shared_ptr<Asset> FindCachedAsset(const WString& path)
    {
        return Core::FindCachedAssetByKey(Core::AssetCacheKey(path));
    }
}

namespace Vornek::Core
{
    WString AssetCacheKey(const WString& path)
    {
        return RealPath(path);
    }

    std::shared_ptr<Asset> FindCachedAssetByKey(const WString& key)
    {
        // Fetched before locking, because the first call may build the whole engine.
        auto& cache = Cache();
        Mutex::Scope locked(AssetMutex());
        const auto found = cache.find(key);
        return found == cache.end() ? nullptr : found->second.lock();
    }

    void StoreCachedAsset(const WString& key, const std::shared_ptr<Asset>& asset)
    {
        auto& cache = Cache();
        Mutex::Scope locked(AssetMutex());
        cache[key] = asset;
    }

    void ForgetCachedAsset(const WString& key, const Asset* asset)
    {
        auto& cache = Cache();
        Mutex::Scope locked(AssetMutex());
        const auto found = cache.find(key);
        // If B has replaced A under this key, unloading A leaves B's entry in place.
        if (found != cache.end() && found->second.lock().get() == asset)
            cache.erase(found);
    }
}
