/*
 * Gives Lua scripts the SaveTexture function and the integer constants it takes. Each of the three
 * overloads fills in the arguments a script left out, then goes through the same helper, which
 * gathers the pixmaps from the table and hands them to the C++ SaveTexture. The result comes back
 * to the script as a boolean.
 */
#include "assets/AssetFlags.h"
#include "core/WString.h"
#include "image/DdsWriter.h"
#include "image/Pixmap.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        // The pixmaps among a table's values, in traversal order; other values are skipped.
        Mipchain PixmapsOf(const sol::table& values)
        {
            Mipchain chain;
            // The chain's order decides which pixmap becomes which level, face or slice. Lua
            // promises no order for keyed entries, so scripts should pass a plain list.
            for (const auto& [key, value] : values)
                if (value.is<std::shared_ptr<Pixmap>>())
                    chain.push_back(value.as<std::shared_ptr<Pixmap>>());
            return chain;
        }

        bool SaveFromLua(const std::string& path, int type, const sol::table& pixmaps, int layers, int flags)
        {
            const Mipchain chain = PixmapsOf(pixmaps);
            // A table without pixmaps gives false here, before SaveTexture prints its first line.
            if (chain.empty())
                return false;
            return SaveTexture(WString(path), TextureType(type), chain, layers, flags);
        }
    }

    void BindSaveTexture(sol::state* lua)
    {
        lua->set_function(
            "SaveTexture",
            sol::overload([](const std::string& path, int type, const sol::table& pixmaps, int layers, int flags) {
                return SaveFromLua(path, type, pixmaps, layers, flags);
            },
                          [](const std::string& path, int type, const sol::table& pixmaps, int layers) {
                              return SaveFromLua(path, type, pixmaps, layers, 0);
                          },
                          [](const std::string& path, int type, const sol::table& pixmaps) {
                              return SaveFromLua(path, type, pixmaps, 1, 0);
                          }));
        lua->set("TEXTURE_2D", int(TEXTURE_2D));
        lua->set("TEXTURE_3D", int(TEXTURE_3D));
        lua->set("TEXTURE_CUBE", int(TEXTURE_CUBE));
        lua->set("SAVE_QUIET", int(SAVE_QUIET));
        lua->set("SAVE_BUILD_MIPMAPS", int(SAVE_BUILD_MIPMAPS));
    }
}
