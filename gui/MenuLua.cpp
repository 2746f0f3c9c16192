/*
 * Exposes menus to Lua: scripts get the class with Widget and Object as its bases, and a
 * CreateMenu function that returns the new menu as a Widget pointer.
 */
#include "gui/Menu.h"

#include "gui/LuaObjectCast.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void Menu::BindClass(sol::state* lua)
    {
        lua->new_usertype<Menu>("MenuClass", sol::base_classes, sol::bases<Widget, Object>());
        lua->set_function("CreateMenu", [](const std::string& text, const sol::object& parent) {
            return std::shared_ptr<Widget>(CreateMenu(WString(text), LuaObjectAs<Widget>(parent)));
        });
    }
}
