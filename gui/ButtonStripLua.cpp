/*
 * Registers the strip type and its factory with a Lua state, so scripts can create strips and
 * switch single items on or off. The two item functions subtract one, so script index 1 reaches
 * item 0.
 */
#include "gui/ButtonStrip.h"

#include "gui/LuaObjectCast.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void ButtonStrip::BindClass(sol::state* lua)
    {
        lua->new_usertype<ButtonStrip>(
            "ButtonStripClass", sol::base_classes, sol::bases<Widget, Object>(),
            // Item indexes are 1-based in Lua, as for the other item widgets.
            "SetItemEnabled", [](ButtonStrip& s, int index, bool enabled) { s.SetItemEnabled(index - 1, enabled); },
            "GetItemEnabled", [](ButtonStrip& s, int index) { return s.GetItemEnabled(index - 1); });
        lua->set_function("CreateButtonStrip", [](int x, int y, int w, int h, const sol::object& parent) {
            return CreateButtonStrip(x, y, w, h, LuaObjectAs<Widget>(parent));
        });
    }
}
