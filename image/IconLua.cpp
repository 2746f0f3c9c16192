/*
 * Exposes icons to scripts as a type with a read-only size and no constructor, loaded through
 * LoadIcon, and adds the free functions for 32-bit packed colours.
 */
#include "image/Icon.h"

#include "image/PackedColor.h"
#include "image/Pixmap.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void Icon::BindClass(sol::state* lua)
    {
        // Without the second argument Rasterize uses the cache, so two calls at one scale can
        // return the same pixmap; passing false gives the script a pixmap of its own.
        lua->new_usertype<Icon>(
            "IconClass", sol::base_classes, sol::bases<Asset, Object>(), "new", sol::no_constructor,
            "size", sol::readonly_property([](const Icon& icon) { return icon.size; }),
            "Rasterize",
            sol::overload([](Icon& icon, float scale, bool cache) { return icon.Rasterize(scale, cache); },
                          [](Icon& icon, float scale) { return icon.Rasterize(scale, true); }));
        lua->set_function("LoadIcon", sol::overload([](const WString& path) { return LoadIcon(path, LOAD_DEFAULT); },
                                                    [](const WString& path, int flags) { return LoadIcon(path, LoadFlags(flags)); }));
        // The channel readers below take the packed colour as an unsigned 32-bit value.
        lua->set_function("Rgba", [](int r, int g, int b, int a) { return Rgba(r, g, b, a); });
        lua->set_function("Red", [](uint32_t color) { return Red(color); });
        lua->set_function("Green", [](uint32_t color) { return Green(color); });
        lua->set_function("Blue", [](uint32_t color) { return Blue(color); });
        lua->set_function("Alpha", [](uint32_t color) { return Alpha(color); });
    }
}
