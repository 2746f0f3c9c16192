#include "assets/AssetLoading.h"

#include "core/Paths.h"
#include "core/Print.h"

namespace Vornek::Core
{
    std::shared_ptr<Asset> LoadAsset(const WString& path, LoadFlags flags, const AssetKind& kind)
    {
        if (path.empty())
            return nullptr;
        const WString full = RealPath(path);
        const WString key = AssetCacheKey(path);
        const bool managed = (flags & LOAD_UNMANAGED) == 0;
        if (managed)
        {
            if (auto cached = FindCachedAssetByKey(key))
                return kind.isKind(*cached) ? cached : nullptr;
        }
        std::shared_ptr<Asset> asset = kind.make();
        asset->path = full;
        if (!asset->Reload(flags))
        {
            if ((flags & LOAD_QUIET) == 0)
                Print(kind.errortext + u"\"" + ShownPath(full) + u"\"");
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
