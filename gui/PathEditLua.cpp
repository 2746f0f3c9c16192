/*
 * Makes path editors available to Lua by registering the class with its filter setter, a creation
 * function and the style constants as globals. The lambdas convert Lua strings and objects before
 * they call the C++ side.
 */
#include "gui/PathEdit.h"

#include "gui/LuaObjectCast.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void PathEdit::BindClass(sol::state* lua)
    {
        lua->new_usertype<PathEdit>(
            "PathEditClass", sol::base_classes, sol::bases<Widget, Object>(),
            "SetFileFilter", [](PathEdit& p, const std::string& filter) { p.SetFileFilter(WString(filter)); });
        // Two overloads make the style optional for scripts, because C++ default arguments are not
        // part of a function's type and do not reach Lua.
        lua->set_function(
            "CreatePathEdit",
            sol::overload(
                [](int x, int y, int w, int h, const sol::object& parent, int style) {
                    return CreatePathEdit(x, y, w, h, LuaObjectAs<Widget>(parent), style);
                },
                [](int x, int y, int w, int h, const sol::object& parent) {
                    // Leaves the style to the default of the C++ function, PATHEDIT_DEFAULT.
                    return CreatePathEdit(x, y, w, h, LuaObjectAs<Widget>(parent));
                }));
        const std::pair<const char*, int> styles[] = {
            {"PATHEDIT_DEFAULT", PATHEDIT_DEFAULT},
            {"PATHEDIT_SAVE", PATHEDIT_SAVE},
            {"PATHEDIT_CLEAR", PATHEDIT_CLEAR},
            {"PATHEDIT_STAR", PATHEDIT_STAR},
        };
        for (const auto& [name, value] : styles)
            lua->set(name, value);
    }
}
