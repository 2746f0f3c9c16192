/*
 * Loads an asset through callbacks that supply what differs between kinds. LoadAssetWith asks the
 * cache first; otherwise it makes, prepares and reloads a new object, which enters the cache only
 * once its reload has succeeded.
 */
#include "image/AssetLoadSteps.h"

#include "core/Paths.h"

namespace Vornek::Core
{
    WString ProgramShownPath(const WString& path)
    {
        // With the program in "/app", "/app/fonts/a.ttf" becomes "fonts/a.ttf".
        return path.Replace(AppDir() + u"/", u"");
    }

    std::shared_ptr<Asset> LoadAssetWith(const WString& path, LoadFlags flags, const AssetLoadSteps& steps)
    {
        if (path.empty())
            return nullptr;
        const WString key = AssetCacheKey(path);
        const bool managed = (flags & LOAD_UNMANAGED) == 0;
        if (managed)
            if (auto cached = FindCachedAssetByKey(key))
                return steps.isKind(*cached) ? cached : nullptr;
        std::shared_ptr<Asset> asset = steps.make();
        asset->path = RealPath(path);
        if (steps.prepare)
            steps.prepare(*asset);
        if (!asset->Reload(steps.reloadflags))
        {
            // Must run before the path is cleared, since it reports that path.
            if (steps.failed)
                steps.failed(asset->path);
            if (steps.forgetfailedpath)
                asset->path.clear();
            return nullptr;
        }
        if (managed)
        {
            StoreCachedAsset(key, asset);
            asset->cachekey = key;
        }
        return asset;
    }
}
