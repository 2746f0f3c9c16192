/*
 * Turns a path into a ready asset by one fixed sequence, with the differences between kinds
 * supplied as callbacks and texts. The cache is asked first; on a miss a new object reads itself
 * and is published only once that succeeds, so other callers never find a failed one there.
 */
#include "assets/AssetLoading.h"

#include "core/Paths.h"
#include "core/Print.h"

namespace Vornek::Core
{
    namespace
    {
        void PrintLine(const AssetKind& kind, const WString& text, const WString& end, const WString& fullpath,
                       LoadFlags flags)
        {
            if (text.empty() || ((flags & LOAD_QUIET) != 0 && !kind.linesignorequiet))
                return;
            Print(text + u"\"" + ShownAssetPath(fullpath, kind.shownfrom) + end);
        }

        bool Read(const AssetKind& kind, Asset& asset, LoadFlags flags)
        {
            return kind.read ? kind.read(asset, flags) : asset.Reload(flags);
        }
    }

    WString ShownAssetPath(const WString& fullpath, ShownFrom from)
    {
        switch (from)
        {
        case ShownFrom::ProgramFolder:
            return ProgramShownPath(fullpath);
        case ShownFrom::Whole:
            return fullpath;
        case ShownFrom::CurrentFolder:
            break;
        }
        return ShownPath(fullpath);
    }

    std::shared_ptr<Asset> LoadAsset(const WString& path, LoadFlags flags, const AssetKind& kind)
    {
        if (path.empty())
            return nullptr;
        const WString full = RealPath(path);
        if (full.empty())
            return nullptr;
        // The real path is absolute, so the key comes without asking for the current folder again.
        const WString key = AssetCacheKey(full);
        // With flags 5 (LOAD_UNMANAGED and LOAD_QUIET), 5 & 1 is not zero, so the cache is skipped
        // unless the kind is always cached.
        const bool managed = kind.alwayscached || (flags & LOAD_UNMANAGED) == 0;
        // The kind check is needed because LoadAssetOfKind casts the result without testing it.
        if (managed)
            if (auto cached = FindCachedAssetByKey(key))
                return kind.isKind(*cached) ? cached : nullptr;
        std::shared_ptr<Asset> asset = kind.make();
        // Set before prepare and read, since Reload opens this path.
        asset->path = full;
        if (kind.prepare)
            kind.prepare(*asset);
        PrintLine(kind, kind.loadingtext, u"\"", full, flags);
        if (!Read(kind, *asset, flags))
        {
            PrintLine(kind, kind.errortext, kind.errorend, full, flags);
            if (!kind.keepfailedpath)
                asset->path.clear();
            return nullptr;
        }
        if (managed)
        {
            // Lookup and store lock separately, so two threads may both load one path; the later
            // store then holds the entry.
            StoreCachedAsset(key, asset);
            asset->cachekey = key;
        }
        if (kind.loaded)
            kind.loaded(asset);
        return asset;
    }
}
