/*
 * Publishes the graph canvas to Lua; the script's parent argument is turned into a Widget by
 * LuaObjectAs before CreateFlowGraph gets it.
 */
#include "gui/FlowGraph.h"

#include "gui/LuaObjectCast.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void FlowGraph::BindClass(sol::state* lua)
    {
        lua->new_usertype<FlowGraph>("FlowGraphClass", sol::base_classes, sol::bases<Widget, Object>());
        lua->set_function("CreateFlowGraph", [](int x, int y, int w, int h, const sol::object& parent) {
            return CreateFlowGraph(x, y, w, h, LuaObjectAs<Widget>(parent));
        });
    }
}
