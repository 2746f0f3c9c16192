/*
 * Makes text areas available to Lua scripts, registering the class with its Widget and Object
 * bases and two creation functions that both return the new object as a Widget pointer.
 */
#include "gui/TextArea.h"

#include "gui/LuaObjectCast.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void TextArea::BindClass(sol::state* lua)
    {
        lua->new_usertype<TextArea>("TextAreaClass", sol::base_classes, sol::bases<Widget, Object>());
        lua->set_function(
            "CreateTextArea",
            sol::overload(
                [](int x, int y, int w, int h, const sol::object& parent, int style) {
                    return std::shared_ptr<Widget>(CreateTextArea(x, y, w, h, LuaObjectAs<Widget>(parent), style));
                },
                [](int x, int y, int w, int h, const sol::object& parent) {
                    // Without a style argument the default of CreateTextArea applies,
                    // TEXTAREA_DEFAULT, so the area does not wrap.
                    return std::shared_ptr<Widget>(CreateTextArea(x, y, w, h, LuaObjectAs<Widget>(parent)));
                }));
        lua->set("TEXTAREA_DEFAULT", int(TEXTAREA_DEFAULT));
        lua->set("TEXTAREA_WORDWRAP", int(TEXTAREA_WORDWRAP));
    }
}
