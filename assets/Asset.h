#pragma once

#include "assets/AssetFlags.h"
#include "core/WString.h"
#include "scripting/table.h"

#include <cstdint>
#include <memory>

namespace Vornek
{
    class Package;
    class Stream;

    namespace Core
    {
        class Loader;
        class PackageSource;
    }

    // Base of everything read from a path: it carries where the data came from and defines how every asset kind
    // reloads, parses, copies and saves itself. Loaded assets are shared through the asset cache, which holds them
    // weakly: an asset lives as long as somebody holds it.
    class Asset : public Object
    {
    public:
        Asset() = default;
        ~Asset() override;

        // Returns the contents to their defaults; loading code calls it before parsing, Unload last.
        virtual void Reset();
        // Drops the asset's cache entry (when it is still this asset's), clears its path and resets it.
        virtual void Unload();
        // Reads the asset again from `path` (or `sourcestream` when set).
        virtual bool Reload(LoadFlags flags) = 0;
        // Parses the asset from an open stream.
        virtual bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) = 0;
        virtual WString GetPath();
        virtual std::shared_ptr<Asset> Copy() = 0;
        // False: kinds that can be saved override it.
        virtual bool Save(const WString& path, SaveFlags flags);
        // The package the asset was read from, while it lives.
        virtual std::shared_ptr<Package> GetPackage();

        // The plug-in export that reads this kind ("LoadModel" for models, "LoadTexture" for textures), or null when
        // plug-in loaders cannot read it. The kinds concerned override it.
        virtual const char* PluginLoadFunction() const { return nullptr; }

        // The object's Lua fields and "path".
        sol::table debug(sol::this_state state) const override;

        // Stores the asset in the cache under its path (replacing what was there) and remembers the key.
        void AddToCache();

        // Publishes the usertype "Asset", "FindCachedAsset" and the LOAD_ and SAVE_ constants.
        static void BindClass(sol::state* lua);

        // The loader whose Load succeeded, where the kind records it.
        std::shared_ptr<Core::Loader> loader;
        // Absolute path the asset was loaded from (RealPath); empty for assets made in memory.
        WString path;
        // The package the data came from; empty for plain files.
        WString packagepath;
        // The key AddToCache or a load factory stored the asset under.
        WString cachekey;
        std::weak_ptr<Core::PackageSource> package;
        // Free user data; an empty object table to begin with.
        orvantis::table properties;
        // Free display name.
        WString name;
        // Time stamp of the data last read (seconds since 1970), set by the kinds that record it.
        uint64_t filetime = 0;
        // When set, Reload reads this stream instead of opening `path`.
        std::shared_ptr<Stream> sourcestream;
    };

    // The live asset cached for the path, or empty.
    std::shared_ptr<Asset> FindCachedAsset(const WString& path);
}

namespace Vornek::Core
{
    // The cache key of a path: its absolute form, letter case kept (files that differ only in case are different
    // files here). A URL is its own key.
    WString AssetCacheKey(const WString& path);
    // The live asset stored under a key, or empty.
    std::shared_ptr<Asset> FindCachedAssetByKey(const WString& key);
    void StoreCachedAsset(const WString& key, const std::shared_ptr<Asset>& asset);
    // Removes the entry when it holds this asset.
    void ForgetCachedAsset(const WString& key, const Asset* asset);
}
