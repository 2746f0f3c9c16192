/*
 * Makes the tree view available to Lua scripts: a class derived from Widget and Object, a function
 * that creates trees, and the style constants as globals.
 */
#include "gui/TreeView.h"

#include "gui/LuaObjectCast.h"
#include "gui/TreeViewNode.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <utility>

namespace Vornek
{
    void TreeView::BindClass(sol::state* lua)
    {
        // The property returns a shared pointer, so a script that keeps the root keeps that node
        // alive too.
        lua->new_usertype<TreeView>(
            "TreeViewClass", sol::base_classes, sol::bases<Widget, Object>(), "root",
            sol::readonly_property([](const TreeView& tree) { return std::shared_ptr<Widget>(tree.root); }));
        // Two overloads are needed because sol does not see C++ default arguments: five arguments
        // give TREEVIEW_DEFAULT, and a sixth passes the style bits on.
        lua->set_function(
            "CreateTreeView",
            sol::overload(
                [](int x, int y, int w, int h, const sol::object& parent, int style) {
                    return std::shared_ptr<Widget>(CreateTreeView(x, y, w, h, LuaObjectAs<Widget>(parent), style));
                },
                [](int x, int y, int w, int h, const sol::object& parent) {
                    return std::shared_ptr<Widget>(CreateTreeView(x, y, w, h, LuaObjectAs<Widget>(parent)));
                }));
        // The check-box style has no constant of its own in scripts.
        const std::pair<const char*, int> styles[] = {
            {"TREEVIEW_DEFAULT", TREEVIEW_DEFAULT},   {"TREEVIEW_MULTISELECT", TREEVIEW_MULTISELECT},
            {"TREEVIEW_DRAGANDDROP", TREEVIEW_DRAGANDDROP}, {"TREEVIEW_SORT", TREEVIEW_SORT},
            {"TREEVIEW_DRAGINSERT", TREEVIEW_DRAGINSERT},
        };
        for (const auto& [name, value] : styles)
            lua->set(name, value);
    }
}
