/*
 * Makes the vector editor usable from Lua: the class with its component count and parts, a
 * creation function and the style constants. The parts are handed out through functions that check
 * the index, and the count can be read but not set.
 */
#include "gui/VectorEdit.h"

#include "gui/Label.h"
#include "gui/LuaObjectCast.h"
#include "gui/Spinner.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void VectorEdit::BindClass(sol::state* lua)
    {
        // Components count from 1 in Lua, as items do.
        lua->new_usertype<VectorEdit>(
            "VectorEditClass", sol::base_classes, sol::bases<Widget, Object>(),
            "count", sol::readonly_property([](const VectorEdit& v) { return v.count; }),
            "GetSpinner", [](const VectorEdit& v, int index) {
                // The check also keeps index 0 from wrapping to a huge array position. In an
                // editor with two components, 1 and 2 give spinners, while 0 and 3 give a null
                // pointer.
                return index >= 1 && index <= v.count ? v.spinners[size_t(index - 1)] : nullptr;
            },
            "GetLabel", [](const VectorEdit& v, int index) {
                return index >= 1 && index <= v.count ? v.labels[size_t(index - 1)] : nullptr;
            });
        // Two overloads are needed because a C++ default argument is not visible to a bound
        // function; the shorter one leaves the style to the declaration's default.
        lua->set_function(
            "CreateVectorEdit",
            sol::overload(
                [](int x, int y, int w, int h, const sol::object& parent, int style) {
                    return CreateVectorEdit(x, y, w, h, LuaObjectAs<Widget>(parent), style);
                },
                [](int x, int y, int w, int h, const sol::object& parent) {
                    return CreateVectorEdit(x, y, w, h, LuaObjectAs<Widget>(parent));
                }));
        const std::pair<const char*, int> styles[] = {
            {"VECTOREDIT_DEFAULT", VECTOREDIT_DEFAULT}, {"VECTOREDIT_TWO", VECTOREDIT_TWO},
            {"VECTOREDIT_FOUR", VECTOREDIT_FOUR},       {"VECTOREDIT_INTEGER", VECTOREDIT_INTEGER},
            {"VECTOREDIT_UVW", VECTOREDIT_UVW},
        };
        for (const auto& [name, value] : styles)
            lua->set(name, value);
    }
}
