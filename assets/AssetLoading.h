#pragma once

#include "assets/Asset.h"

#include <functional>
#include <memory>

namespace Vornek::Core
{
    // Which folder a load line's path is shown relative to.
    enum class ShownFrom
    {
        CurrentFolder, // ShownPath: the current folder and its "/" removed
        ProgramFolder, // ProgramShownPath: the program's folder and its "/" removed (fonts, icons)
        Whole,         // the absolute path as it stands
    };

    // What a load factory tells the one load scheme about its kind. Only `make` and `isKind` are required (the
    // templates below fill them); every other member defaults to the common behaviour.
    struct AssetKind
    {
        // A new, empty object of the kind.
        std::function<std::shared_ptr<Asset>()> make{};
        // Whether a cached asset is of the kind.
        std::function<bool(const Asset&)> isKind{};
        // Printed before the object reads, e.g. "Loading material "; empty when the kind's Reload prints it.
        WString loadingtext{};
        // Printed when the load fails, e.g. "Error: Failed to load texture "; empty when the kind prints its own.
        WString errortext{};
        // Each line is its text, a double quote, the shown path and a double quote; the error line ends with this.
        WString errorend = u"\"";
        ShownFrom shownfrom = ShownFrom::CurrentFolder;
        // The lines print even with LOAD_QUIET.
        bool linesignorequiet = false;
        // Runs on the new object before it reads (after its path is set).
        std::function<void(Asset& asset)> prepare{};
        // How the new object reads itself; `Reload(flags)` when empty.
        std::function<bool(Asset& asset, LoadFlags flags)> read{};
        // The cache is asked and filled whatever the flags (LOAD_UNMANAGED is ignored).
        bool alwayscached = false;
        // A failed object keeps its path (its destructor then prints its own line).
        bool keepfailedpath = false;
        // Runs on a loaded object, after the cache holds it.
        std::function<void(const std::shared_ptr<Asset>& asset)> loaded{};
    };

    // The load scheme of every load factory:
    // 1. an empty path, or one that climbs above the root, gives nothing;
    // 2. key = AssetCacheKey(path); unless LOAD_UNMANAGED, a live cached asset under the key is the answer (nothing
    //    when it is of another kind, and nothing is loaded);
    // 3. a new object gets path = RealPath(path), is prepared, prints the loading line, then reads itself;
    // 4. on success it is cached under the key (unless LOAD_UNMANAGED) with `cachekey` set, `loaded` runs, and it is
    //    returned;
    // 5. on failure the error line is printed (unless LOAD_QUIET), the object loses its path and nothing is
    //    returned.
    // The cache lock is never held while the object reads, so reading may load further assets.
    std::shared_ptr<Asset> LoadAsset(const WString& path, LoadFlags flags, const AssetKind& kind);

    // A path as the lines of a kind show it.
    WString ShownAssetPath(const WString& fullpath, ShownFrom from);

    template <typename Kind>
    std::shared_ptr<Kind> LoadAssetOfKind(const WString& path, LoadFlags flags, AssetKind kind)
    {
        kind.make = [] { return std::make_shared<Kind>(); };
        kind.isKind = [](const Asset& asset) { return dynamic_cast<const Kind*>(&asset) != nullptr; };
        return std::static_pointer_cast<Kind>(LoadAsset(path, flags, kind));
    }
}
