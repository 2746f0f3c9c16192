/*
 * Exposes the splitter to Lua scripts through sol. The methods are wrapped in lambdas that call
 * the C++ ones, so a script's change takes the same path through the limits and the layout as a
 * change from C++. Creation is a free function that takes any Lua object as parent and converts it
 * to a Widget first.
 */
#include "gui/SplitterPanel.h"

#include "gui/LuaObjectCast.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void SplitterPanel::BindClass(sol::state* lua)
    {
        // SetDividerPositions is bound in its two-number form only, so positions set from a script
        // are raised to the minimum size.
        lua->new_usertype<SplitterPanel>(
            "SplitterPanelClass", sol::base_classes, sol::bases<Widget, Object>(),
            "GetCollapsed", [](const SplitterPanel& s) { return s.GetCollapsed(); },
            "SetPositionFromStart", [](SplitterPanel& s, bool fromStart) { s.SetPositionFromStart(fromStart); },
            "SetStyle", [](SplitterPanel& s, int style) { s.SetStyle(style); },
            "SetDividerPosition", [](SplitterPanel& s, int position) { s.SetDividerPosition(position); },
            "SetDividerPositions",
            [](SplitterPanel& s, int sideBySide, int stacked) { s.SetDividerPositions(sideBySide, stacked); },
            "GetDividerPosition", [](const SplitterPanel& s) { return s.GetDividerPosition(); },
            "SetOrientationThreshold", [](SplitterPanel& s, int width) { s.SetOrientationThreshold(width); },
            "SetMinimumSize", [](SplitterPanel& s, int size) { s.SetMinimumSize(size); },
            "SetDividerHidden", [](SplitterPanel& s, bool hidden) { s.SetDividerHidden(hidden); },
            "GetDividerHidden", [](const SplitterPanel& s) { return s.GetDividerHidden(); },
            "Expand", [](SplitterPanel& s) { s.Expand(); },
            "Collapse", [](SplitterPanel& s) { s.Collapse(); },
            // Panes count from 1 in Lua, as items do.
            "GetPane", [](const SplitterPanel& s, int index) {
                // Index 1 gives panes[0] and 2 gives panes[1]; any other index gives a null
                // pointer, which Lua sees as nil.
                return index == 1 || index == 2 ? s.panes[size_t(index - 1)] : nullptr;
            });
        lua->set_function(
            "CreateSplitterPanel",
            sol::overload(
                [](int x, int y, int w, int h, const sol::object& parent, int style) {
                    return CreateSplitterPanel(x, y, w, h, LuaObjectAs<Widget>(parent), style);
                },
                [](int x, int y, int w, int h, const sol::object& parent) {
                    // Without a style the C++ default applies, SPLITTER_STACKED.
                    return CreateSplitterPanel(x, y, w, h, LuaObjectAs<Widget>(parent));
                }));
        // Scripts can add the bits: SPLITTER_SIDEBYSIDE + SPLITTER_PROPORTIONAL is 5.
        lua->set("SPLITTER_STACKED", int(SPLITTER_STACKED));
        lua->set("SPLITTER_SIDEBYSIDE", int(SPLITTER_SIDEBYSIDE));
        lua->set("SPLITTER_PROPORTIONAL", int(SPLITTER_PROPORTIONAL));
    }
}
