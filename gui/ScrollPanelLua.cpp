/*
 * Exposes the scroll panel to Lua, as a type with its sizing calls and read-only content panel,
 * and as a creating function that turns a Lua parent object into a Widget pointer.
 */
#include "gui/ScrollPanel.h"

#include "gui/LuaObjectCast.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void ScrollPanel::BindClass(sol::state* lua)
    {
        lua->new_usertype<ScrollPanel>(
            "ScrollPanelClass", sol::base_classes, sol::bases<Panel, Widget, Object>(),
            "SetContentSize", [](ScrollPanel& p, int width, int height) { p.SetContentSize(width, height); },
            "EnsureVisible", [](ScrollPanel& p, int y, int height) { p.EnsureVisible(y, height); },
            "content", sol::readonly_property([](const ScrollPanel& p) { return p.content; }));
        // The C++ default style is not visible to Lua, so a second overload without the argument
        // supplies it.
        lua->set_function(
            "CreateScrollPanel",
            sol::overload(
                [](int x, int y, int w, int h, const sol::object& parent, int style) {
                    return CreateScrollPanel(x, y, w, h, LuaObjectAs<Widget>(parent), style);
                },
                [](int x, int y, int w, int h, const sol::object& parent) {
                    return CreateScrollPanel(x, y, w, h, LuaObjectAs<Widget>(parent));
                }));
    }
}
