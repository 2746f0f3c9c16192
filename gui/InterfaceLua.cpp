/*
 * Makes the interface usable from Lua: BindClass registers the class with its properties and
 * methods, then two global functions, one that creates interfaces and one that casts to them.
 * Script values that stand for engine objects come in as plain sol objects and go through
 * LuaObjectAs before they reach the C++ methods. The shorter script forms of a call fill in the
 * missing arguments here, so the C++ side gets a full set.
 */
#include "gui/Interface.h"
#include "gui/LuaObjectCast.h"

#include "gui/Widget.h"
#include "gui/Window.h"
#include "image/Font.h"
#include "scene/World.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <string>

namespace Vornek
{
    namespace
    {
        // Common end of the ProcessEvent overloads that take a source. The number from the script
        // becomes an EventId without a range check; ids that the switch in Interface::ProcessEvent
        // doesn't list end in its default case. The bool result is dropped, so scripts get no
        // return value.
        void Process(Interface& ui, int id, const sol::object& source, int data, int x, int y, int width, int height)
        {
            ui.ProcessEvent(EventId(id), LuaObjectAs<Object>(source), data, x, y, width, height);
        }
    }

    void Interface::BindClass(sol::state* lua)
    {
        // Overloads are told apart by the number and types of the arguments. The "new" entry just
        // default-constructs an Interface, without the BuildIcons and MakeRoot calls that
        // CreateInterface makes for a world. SetFocus without an argument clears the focus, and
        // ProcessEvent with a lone id does nothing, since an event without a source would be
        // ignored anyway.
        lua->new_usertype<Interface>(
            "InterfaceClass", sol::base_classes, sol::bases<Object>(), "new",
            [] { return std::make_shared<Interface>(); },
            "background", sol::readonly_property([](const Interface& ui) { return ui.root; }),
            "font", sol::property([](const Interface& ui) { return ui.font; },
                                  [](Interface& ui, const sol::object& font) { ui.font = LuaObjectAs<Font>(font); }),
            "window", sol::readonly_property([](const Interface& ui) { return ui.GetWindow(); }),
            "GetScale", [](const Interface& ui) { return ui.GetScale(); },
            "SetScale", [](Interface& ui, float scale) { ui.SetScale(scale); },
            "LoadColorScheme",
            sol::overload([](Interface& ui, const std::string& path, int flags) { return ui.LoadColorScheme(WString(path), flags); },
                          [](Interface& ui, const std::string& path) { return ui.LoadColorScheme(WString(path), 0); }),
            "SetRenderLayers", [](Interface& ui, unsigned layers) { ui.SetRenderLayers(layers); },
            "GetWidgetAtPoint", [](Interface& ui, int x, int y) { return ui.GetWidgetAtPoint(x, y); },
            "ProcessEvent",
            sol::overload([](Interface& ui, const Event& event) { ui.ProcessEvent(event); },
                          [](Interface& ui, int id, const sol::object& source, int data, int x, int y, int w, int h) {
                              Process(ui, id, source, data, x, y, w, h);
                          },
                          [](Interface& ui, int id, const sol::object& source, int data, int x, int y) {
                              // A zero size matters for a paint event: OnPaint refreshes the hover
                              // and then returns, because it needs a width and height of at least
                              // 1.
                              Process(ui, id, source, data, x, y, 0, 0);
                          },
                          [](Interface& ui, int id, const sol::object& source, int data) { Process(ui, id, source, data, 0, 0, 0, 0); },
                          [](Interface& ui, int id, const sol::object& source) { Process(ui, id, source, 0, 0, 0, 0, 0); },
                          [](Interface&, int) {}),
            "SetFocus",
            sol::overload([](Interface& ui, const sol::object& widget) { ui.SetFocus(LuaObjectAs<Widget>(widget)); },
                          [](Interface& ui) { ui.SetFocus(nullptr); }));
        lua->set_function(
            "CreateInterface",
            sol::overload([](const sol::object& window) { return CreateInterface(LuaObjectAs<Window>(window)); },
                          [](const sol::object& world, const sol::object& font, const iVec2& size) {
                              // A world or font that casts to null makes CreateInterface return
                              // null, which the script sees as nil.
                              return CreateInterface(LuaObjectAs<World>(world), LuaObjectAs<Font>(font), size);
                          }));
        // The class itself is registered as "InterfaceClass", which leaves the global name
        // "Interface" free for this cast.
        lua->set_function("Interface", [](const sol::object& object) { return LuaObjectAs<Interface>(object); });
    }
}
