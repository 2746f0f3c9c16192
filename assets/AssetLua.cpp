/*
 * Makes assets usable from Lua: one usertype over the common base, a cache lookup and the flag
 * constants. The bound functions forward to the virtual methods, so a script's call reaches the
 * code of the asset's actual kind.
 */
#include "assets/Asset.h"

#include "scripting/TableLua.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        void BindAssetConstants(sol::state& lua)
        {
            // The enum values become plain integers, which scripts can combine and pass back:
            // LOAD_UNMANAGED + LOAD_QUIET gives 5.
            const std::pair<const char*, int> constants[] = {
                {"LOAD_DEFAULT", LOAD_DEFAULT},
                {"LOAD_UNMANAGED", LOAD_UNMANAGED},
                {"LOAD_QUIET", LOAD_QUIET},
                {"LOAD_SKIP_SCRIPTS", LOAD_SKIP_SCRIPTS},
                {"LOAD_SKIP_START_CALL", LOAD_SKIP_START_CALL},
                {"LOAD_SKIP_TEXTURES", LOAD_SKIP_TEXTURES},
                {"LOAD_DUMP_INFO", LOAD_DUMP_INFO},
                {"LOAD_NO_OVERRIDE", LOAD_NO_OVERRIDE},
                {"LOAD_MIPCHAIN", LOAD_MIPCHAIN},
                {"SAVE_DEFAULT", SAVE_DEFAULT},
                {"SAVE_QUIET", SAVE_QUIET},
                {"SAVE_BUILD_MIPMAPS", SAVE_BUILD_MIPMAPS},
                {"SAVE_ASCII", SAVE_ASCII},
                {"SAVE_SKIP_MESHES", SAVE_SKIP_MESHES},
            };
            for (const auto& [name, value] : constants)
                lua.set(name, value);
        }
    }

    void Asset::BindClass(sol::state* lua)
    {
        // Reload and Save each have a form without flags, which passes the default of 0, and one
        // that casts the script's integer to the enum unchecked. The path can only be read, so a
        // script cannot assign one that no longer matches the cache key. Assigning properties
        // replaces the whole table.
        lua->new_usertype<Asset>(
            "Asset", sol::base_classes, sol::bases<Object>(),
            "path", sol::readonly_property([](const Asset& asset) { return asset.path.ToUtf8String(); }),
            "name", sol::property([](const Asset& asset) { return asset.name; },
                                  [](Asset& asset, const WString& name) { asset.name = name; }),
            "Reload", sol::overload([](Asset& asset) { return asset.Reload(LOAD_DEFAULT); },
                                    [](Asset& asset, int flags) { return asset.Reload(static_cast<LoadFlags>(flags)); }),
            "Copy", [](Asset& asset) { return asset.Copy(); },
            "debug", &Asset::debug,
            "Save", sol::overload([](Asset& asset, const WString& path) { return asset.Save(path, SAVE_DEFAULT); },
                                  [](Asset& asset, const WString& path, int flags) { return asset.Save(path, static_cast<SaveFlags>(flags)); }),
            "properties", sol::property([](const Asset& asset) { return asset.properties; },
                                        [](Asset& asset, const orvantis::table& value) { asset.properties = value; }));
        // Only looks in the cache: a path that nobody holds a cached asset for gives an empty
        // result and loads nothing.
        lua->set_function("FindCachedAsset", [](const WString& path) { return FindCachedAsset(path); });
        BindAssetConstants(*lua);
    }
}
