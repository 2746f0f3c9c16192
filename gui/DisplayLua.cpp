/*
 * Exposes displays to Lua: BindClass registers the class and the function that lists the monitors,
 * and debug fills a table with a display's state. Scripts cannot construct a display; GetDisplays
 * hands them out and enumerates again at each call.
 */
#include "gui/Display.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    sol::table Display::debug(sol::this_state state) const
    {
        sol::table fields = Object::debug(state);
        fields.set("position", position);
        fields.set("size", size);
        fields.set("scale", scale);
        fields.set("graphicsmodes", graphicsmodes);
        return fields;
    }

    void Display::BindClass(sol::state* lua)
    {
        // GetScale takes a mutable display because it reads the scale again from the system, while
        // the "scale" property returns the stored value. The lambda for "graphicsmodes" returns by
        // value, so a script gets a copy of the list.
        lua->new_usertype<Display>(
            "DisplayClass", sol::base_classes, sol::bases<Object>(), "new", sol::no_constructor,
            "GetSize", [](const Display& display) { return display.GetSize(); },
            "GetPosition", [](const Display& display) { return display.GetPosition(); },
            "ClientArea", [](const Display& display) { return display.ClientArea(); },
            "GetScale", [](Display& display) { return display.GetScale(); },
            "graphicsmodes", sol::readonly_property([](const Display& display) { return display.GetGraphicsModes(); }),
            "scale", sol::readonly_property([](const Display& display) { return display.scale; }),
            "size", sol::readonly_property([](const Display& display) { return display.GetSize(); }),
            "position", sol::readonly_property([](const Display& display) { return display.GetPosition(); }),
            "debug", &Display::debug);
        lua->set_function("GetDisplays", [] { return GetDisplays(); });
    }
}
