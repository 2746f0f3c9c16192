/*
 * Registers the list box class with Lua, together with a CreateListBox function in two forms and
 * two style constants, so that scripts can build list boxes inside existing widgets.
 */
#include "gui/ListBox.h"

#include "gui/LuaObjectCast.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void ListBox::BindClass(sol::state* lua)
    {
        // Naming the bases lets sol accept a ListBox where a Widget or Object is expected.
        lua->new_usertype<ListBox>("ListBoxClass", sol::base_classes, sol::bases<Widget, Object>());
        lua->set_function(
            "CreateListBox",
            sol::overload(
                [](int x, int y, int w, int h, const sol::object& parent, int style) {
                    return std::shared_ptr<Widget>(CreateListBox(x, y, w, h, LuaObjectAs<Widget>(parent), style));
                },
                [](int x, int y, int w, int h, const sol::object& parent) {
                    return std::shared_ptr<Widget>(CreateListBox(x, y, w, h, LuaObjectAs<Widget>(parent)));
                }));
        lua->set("LISTBOX_DEFAULT", int(LISTBOX_DEFAULT));
        lua->set("LISTBOX_MULTISELECT", int(LISTBOX_MULTISELECT));
    }
}
