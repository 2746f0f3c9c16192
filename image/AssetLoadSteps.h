#pragma once

#include "assets/Asset.h"

#include <functional>
#include <memory>

namespace Vornek::Core
{
    // The load scheme of an asset kind whose lines differ from the common ones: an empty path gives nothing; unless
    // LOAD_UNMANAGED a live cached asset of the path is returned (nothing when it is of another kind); otherwise a new
    // object gets the absolute path, is prepared, reloaded with `reloadflags` and cached on success. On failure
    // `failed` runs (it prints the kind's line).
    struct AssetLoadSteps
    {
        std::function<std::shared_ptr<Asset>()> make;
        std::function<bool(const Asset&)> isKind;
        // Runs before Reload; may be empty.
        std::function<void(Asset& asset)> prepare;
        std::function<void(const WString& fullpath)> failed;
        LoadFlags reloadflags = LOAD_DEFAULT;
        // Whether a failed object loses its path before it goes (its destructor then prints nothing).
        bool forgetfailedpath = true;
    };

    // A path as font and icon lines show it: the program's folder and its "/" removed wherever they occur.
    WString ProgramShownPath(const WString& path);

    std::shared_ptr<Asset> LoadAssetWith(const WString& path, LoadFlags flags, const AssetLoadSteps& steps);

    template <typename Kind>
    AssetLoadSteps StepsOfKind(LoadFlags reloadflags)
    {
        AssetLoadSteps steps;
        steps.make = [] { return std::make_shared<Kind>(); };
        steps.isKind = [](const Asset& asset) { return dynamic_cast<const Kind*>(&asset) != nullptr; };
        steps.reloadflags = reloadflags;
        return steps;
    }
}
