/*
 * Gives scripts a font type they can measure text with but not construct; fonts come from
 * LoadFont, whose one-argument form loads with LOAD_DEFAULT and whose second argument is an
 * integer cast to LoadFlags.
 */
#include "image/Font.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void Font::BindClass(sol::state* lua)
    {
        lua->new_usertype<Font>(
            "Font", sol::base_classes, sol::bases<Asset, Object>(), "new", sol::no_constructor,
            "GetHeight", [](Font& font, int size) { return font.GetHeight(size); },
            "GetTextWidth", [](Font& font, const WString& text, int size) { return font.GetTextWidth(text, size); });
        lua->set_function("LoadFont",
                          sol::overload([](const WString& path) { return LoadFont(path, LOAD_DEFAULT); },
                                        [](const WString& path, int flags) { return LoadFont(path, LoadFlags(flags)); }));
    }
}
