/*
 * Exposes the property grid, its groups and their properties to Lua through sol, and keeps no
 * state of its own. BindClass is the entry point: it registers the property and group types, then
 * the grid type, the global creation function and the kind constants. The bound lambdas are thin
 * adapters that turn Lua strings into WString, names back into UTF-8, and forward to the C++
 * methods. AddGroup, GetGroup and AddProperty hand out shared pointers, so a script shares
 * ownership of what it gets.
 */
#include "gui/PropertyGrid.h"

#include "gui/Button.h"
#include "gui/LuaObjectCast.h"
#include "gui/Property.h"
#include "gui/PropertyGroup.h"
#include "image/Icon.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <string>

namespace Vornek
{
    namespace
    {
        WString W(const std::string& utf8)
        {
            return WString(utf8);
        }

        void BindGroup(sol::state& lua)
        {
            // Name, kind and editor are read-only for scripts: the group keeps its own record of
            // kinds and the grid its own map of editors, and neither would follow a change made
            // here.
            lua.new_usertype<Property>(
                "PropertyClass", sol::base_classes, sol::bases<Object>(),
                "name", sol::readonly_property([](const Property& p) { return p.name.ToUtf8String(); }),
                "kind", sol::readonly_property([](const Property& p) { return p.kind; }),
                "editor", sol::readonly_property([](const Property& p) { return p.editor; }),
                "SetHidden", [](Property& p, bool hidden) { p.SetHidden(hidden); });
            lua.new_usertype<PropertyGroup>(
                "PropertyGroupClass", sol::base_classes, sol::bases<Object>(),
                "name", sol::readonly_property([](const PropertyGroup& g) { return g.name.ToUtf8String(); }),
                "expanded", sol::readonly_property([](const PropertyGroup& g) { return g.expanded; }),
                "AddProperty",
                sol::overload([](PropertyGroup& g, const std::string& name, int kind,
                                 int style) { return g.AddProperty(W(name), kind, style); },
                              [](PropertyGroup& g, const std::string& name, int kind) {
                                  // sol does not see C++ default arguments, so the call without a
                                  // style has its own lambda and passes the 0 itself.
                                  return g.AddProperty(W(name), kind, 0);
                              }),
                "GetProperty", [](const PropertyGroup& g, const std::string& name) { return g.GetProperty(W(name)); },
                "GetPropertyKind", [](PropertyGroup& g, const std::string& name) { return g.GetPropertyKind(W(name)); },
                "SetHidden", [](PropertyGroup& g, bool hidden) { g.SetHidden(hidden); },
                "SetPropertyColor",
                [](PropertyGroup& g, const std::string& name, const Vec4& c) { return g.SetPropertyColor(W(name), c); },
                "GetPropertyColor", [](PropertyGroup& g, const std::string& name) { return g.GetPropertyColor(W(name)); },
                "Expand", [](PropertyGroup& g) { g.Expand(); },
                "Collapse", [](PropertyGroup& g) { g.Collapse(); },
                "Toggle", [](PropertyGroup& g) { g.Toggle(); },
                "Clear", [](PropertyGroup& g) { g.Clear(); });
        }
    }

    void PropertyGrid::BindClass(sol::state* lua)
    {
        BindGroup(*lua);
        using S = const std::string&;
        // sol needs the indirect base Object named along with Widget. labelWidth is a plain
        // writable field that AddProperty reads while it builds a row, so set it before adding
        // rows. Lua numbers given to SetPropertyValue go to the double form, as the int and float
        // forms are not bound.
        lua->new_usertype<PropertyGrid>(
            "PropertyGridClass", sol::base_classes, sol::bases<Widget, Object>(),
            "labelWidth", &PropertyGrid::labelWidth,
            "Arrange", [](PropertyGrid& g) { g.Arrange(); },
            "AddGroup",
            sol::overload([](PropertyGrid& g, S name, const sol::object& icon) {
                              // A value that holds no Icon, nil included, becomes a null icon
                              // rather than an error.
                              return g.AddGroup(W(name), icon.is<std::shared_ptr<Icon>>()
                                                             ? icon.as<std::shared_ptr<Icon>>()
                                                             : nullptr);
                          },
                          [](PropertyGrid& g, S name) { return g.AddGroup(W(name)); }),
            "GetGroup", [](PropertyGrid& g, S name) { return g.GetGroup(W(name)); },
            "SetPropertyState", [](PropertyGrid& g, S group, S name, int state) {
                // Only the int form is bound, so a script passes -1, 0 or 1 here, not a Lua
                // boolean.
                g.SetPropertyState(W(group), W(name), state);
            },
            "SetPropertyMixed", [](PropertyGrid& g, S group, S name) { g.SetPropertyMixed(W(group), W(name)); },
            "SetPropertyValue",
            sol::overload(
                [](PropertyGrid& g, S group, S name, const Vec4& v) { g.SetPropertyValue(W(group), W(name), v); },
                [](PropertyGrid& g, S group, S name, const Vec3& v) { g.SetPropertyValue(W(group), W(name), v); },
                [](PropertyGrid& g, S group, S name, const Vec2& v) { g.SetPropertyValue(W(group), W(name), v); },
                [](PropertyGrid& g, S group, S name, double v) { g.SetPropertyValue(W(group), W(name), v); },
                [](PropertyGrid& g, S group, S name, S v) { g.SetPropertyValue(W(group), W(name), W(v)); }),
            // Items count from 1 in Lua, as for the list widgets; 0 clears the selection.
            "SelectPropertyItem", [](PropertyGrid& g, S group, S name, int index) {
                // With three items, 3 becomes 2, the last valid index, while 4 becomes 3, which is
                // out of range and changes nothing.
                g.SelectPropertyItem(W(group), W(name), index - 1);
            },
            "SetPropertyText", [](PropertyGrid& g, S group, S name, S text) {
                g.SetPropertyText(W(group), W(name), W(text));
            },
            "addComponentButton", sol::readonly_property([](const PropertyGrid& g) { return g.addComponentButton; }));
        // Takes seven, six or five arguments; the shorter forms leave the button, then also the
        // style, to the defaults of the C++ declaration. The parent arrives as a generic Lua
        // object and goes through LuaObjectAs to become a Widget pointer.
        lua->set_function(
            "CreatePropertyGrid",
            sol::overload(
                [](int x, int y, int w, int h, const sol::object& parent, int style, bool button) {
                    return CreatePropertyGrid(x, y, w, h, LuaObjectAs<Widget>(parent), style, button);
                },
                [](int x, int y, int w, int h, const sol::object& parent, int style) {
                    return CreatePropertyGrid(x, y, w, h, LuaObjectAs<Widget>(parent), style);
                },
                [](int x, int y, int w, int h, const sol::object& parent) {
                    return CreatePropertyGrid(x, y, w, h, LuaObjectAs<Widget>(parent));
                }));
        // A kind added to PropertyKind needs an entry here too; without it the name is nil in Lua.
        const std::pair<const char*, int> kinds[] = {
            {"PROPERTY_NUMBER", PROPERTY_NUMBER}, {"PROPERTY_VEC2", PROPERTY_VEC2},
            {"PROPERTY_VEC3", PROPERTY_VEC3},     {"PROPERTY_VEC4", PROPERTY_VEC4},
            {"PROPERTY_TEXT", PROPERTY_TEXT},     {"PROPERTY_COLOR", PROPERTY_COLOR},
            {"PROPERTY_BOOLEAN", PROPERTY_BOOLEAN}, {"PROPERTY_STRING", PROPERTY_STRING},
            {"PROPERTY_CHOICE", PROPERTY_CHOICE}, {"PROPERTY_FILE", PROPERTY_FILE},
            {"PROPERTY_PATH", PROPERTY_PATH},     {"PROPERTY_LABEL", PROPERTY_LABEL},
            {"PROPERTY_LINK", PROPERTY_LINK},
        };
        for (const auto& [name, value] : kinds)
            lua->set(name, value);
    }
}
