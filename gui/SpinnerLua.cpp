/*
 * Registers the spinner with a Lua state through sol: a usertype that inherits what Widget and
 * Object publish, a creation function and the style constants.
 */
#include "gui/Spinner.h"

#include "gui/LuaObjectCast.h"
#include "gui/Slider.h"
#include "gui/TextField.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void Spinner::BindClass(sol::state* lua)
    {
        // Both child widgets are read-only properties, so a script can use them but not put
        // another widget in their place.
        lua->new_usertype<Spinner>(
            "SpinnerClass", sol::base_classes, sol::bases<Widget, Object>(),
            "textField", sol::readonly_property([](const Spinner& s) { return s.textField; }),
            "stepper", sol::readonly_property([](const Spinner& s) { return s.stepper; }));
        lua->set_function(
            "CreateSpinner",
            sol::overload(
                [](int x, int y, int w, int h, const sol::object& parent, int style) {
                    return CreateSpinner(x, y, w, h, LuaObjectAs<Widget>(parent), style);
                },
                [](int x, int y, int w, int h, const sol::object& parent) {
                    return CreateSpinner(x, y, w, h, LuaObjectAs<Widget>(parent));
                }));
        // The styles are bits: SPINNER_DECIMAL + SPINNER_NOSTEPPER gives 3, with both set.
        lua->set("SPINNER_INTEGER", int(SPINNER_INTEGER));
        lua->set("SPINNER_DECIMAL", int(SPINNER_DECIMAL));
        lua->set("SPINNER_NOSTEPPER", int(SPINNER_NOSTEPPER));
    }
}
