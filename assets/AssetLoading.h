#pragma once

#include "assets/Asset.h"

#include <functional>
#include <memory>

namespace Vornek::Core
{
    // What a load factory tells the common load scheme about its kind.
    struct AssetKind
    {
        // Printed before the shown path and a closing quote when loading fails (unless LOAD_QUIET), e.g.
        // "Error: Failed to load texture \"".
        WString errortext;
        // A new, empty object of the kind.
        std::function<std::shared_ptr<Asset>()> make;
        // Whether a cached asset is of the kind.
        std::function<bool(const Asset&)> isKind;
    };

    // The load scheme of every factory: an empty path gives nothing; unless LOAD_UNMANAGED a live cached asset of
    // the path is returned (nothing when it is of another kind); otherwise a new object gets the absolute path and
    // is reloaded, and cached on success. Reload runs without the cache lock, so it may load further assets.
    std::shared_ptr<Asset> LoadAsset(const WString& path, LoadFlags flags, const AssetKind& kind);

    template <typename Kind>
    std::shared_ptr<Kind> LoadAssetOfKind(const WString& path, LoadFlags flags, const WString& errortext)
    {
        const AssetKind kind{
            errortext,
            [] { return std::make_shared<Kind>(); },
            [](const Asset& asset) { return dynamic_cast<const Kind*>(&asset) != nullptr; },
        };
        return std::static_pointer_cast<Kind>(LoadAsset(path, flags, kind));
    }
}
