/*
 * Binds the combo box to Lua through sol: a ComboBoxClass type with Widget and Object as bases,
 * and CreateComboBox with or without a style, where leaving it out means 0.
 */
#include "gui/ComboBox.h"

#include "gui/LuaObjectCast.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void ComboBox::BindClass(sol::state* lua)
    {
        lua->new_usertype<ComboBox>("ComboBoxClass", sol::base_classes, sol::bases<Widget, Object>());
        lua->set_function(
            "CreateComboBox",
            sol::overload(
                [](int x, int y, int w, int h, const sol::object& parent, int style) {
                    // Converted to a Widget pointer, so sol pushes the result under Widget's type.
                    return std::shared_ptr<Widget>(CreateComboBox(x, y, w, h, LuaObjectAs<Widget>(parent), style));
                },
                [](int x, int y, int w, int h, const sol::object& parent) {
                    return std::shared_ptr<Widget>(CreateComboBox(x, y, w, h, LuaObjectAs<Widget>(parent), 0));
                }));
    }
}
