/*
 * Binds the colour editor to Lua through sol: a ColorEditClass type with Widget and Object as
 * bases, a CreateColorEdit function with an optional style, and the style values as globals. The
 * parent arrives as a sol object and goes through LuaObjectAs first.
 */
#include "gui/ColorEdit.h"

#include "gui/LuaObjectCast.h"
#include "gui/VectorEdit.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void ColorEdit::BindClass(sol::state* lua)
    {
        lua->new_usertype<ColorEdit>(
            "ColorEditClass", sol::base_classes, sol::bases<Widget, Object>(),
            "vectorEdit", sol::readonly_property([](const ColorEdit& c) { return c.vectorEdit; }));
        lua->set_function(
            "CreateColorEdit",
            sol::overload(
                [](int x, int y, int w, int h, const sol::object& parent, int style) {
                    return CreateColorEdit(x, y, w, h, LuaObjectAs<Widget>(parent), style);
                },
                [](int x, int y, int w, int h, const sol::object& parent) {
                    return CreateColorEdit(x, y, w, h, LuaObjectAs<Widget>(parent));
                }));
        // Stored as plain ints to match the int style parameter above.
        lua->set("COLOREDIT_DEFAULT", int(COLOREDIT_DEFAULT));
        lua->set("COLOREDIT_ALPHA", int(COLOREDIT_ALPHA));
    }
}
