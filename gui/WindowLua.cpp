/*
 * Makes windows available to Lua scripts: the class with its methods and properties, the functions
 * that create, find and cast windows, and the constants these take. Small lambdas stand between
 * Lua and the C++ methods, picking one overload each and converting text, which is UTF-8 on the
 * Lua side and `WString` inside the engine. `BindClass` registers all of it on the given state, so
 * it has to run before a script uses any of these names.
 */
#include "gui/Window.h"

#include "gui/Display.h"
#include "image/Framebuffer.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <string>
#include <utility>

namespace Vornek
{
    namespace
    {
        // A display or a parent window given as the sixth argument of CreateWindow.
        std::shared_ptr<Window> CreateOn(const std::string& title, int x, int y, int width, int height,
                                         const sol::object& on, int style)
        {
            // The parent window is tried first, then the display. A value that is neither leaves
            // the display null, and the window is created with that instead of raising an error
            // here.
            if (on.is<std::shared_ptr<Window>>())
                return CreateWindow(WString(title), x, y, width, height, on.as<std::shared_ptr<Window>>(), style);
            std::shared_ptr<Display> display;
            if (on.is<std::shared_ptr<Display>>())
                display = on.as<std::shared_ptr<Display>>();
            return CreateWindow(WString(title), x, y, width, height, display, style);
        }

        void BindWindowConstants(sol::state& lua)
        {
            // The names become Lua globals with the spelling they have in C++. A new style or
            // cursor constant has to be added here before scripts can see it. WINDOW_DEFAULT is
            // not in the table; scripts get it by leaving out the style.
            const std::pair<const char*, int> constants[] = {
                {"WINDOW_TITLEBAR", WINDOW_TITLEBAR},         {"WINDOW_RESIZABLE", WINDOW_RESIZABLE},
                {"WINDOW_HIDDEN", WINDOW_HIDDEN},             {"WINDOW_ACCEPTFILES", WINDOW_ACCEPTFILES},
                {"WINDOW_CENTER", WINDOW_CENTER},             {"WINDOW_FULLSCREEN", WINDOW_FULLSCREEN},
                {"WINDOW_CHILD", WINDOW_CHILD},               {"WINDOW_CLIENTCOORDS", WINDOW_CLIENTCOORDS},
                {"CURSOR_CROSS", CURSOR_CROSS},
            };
            for (const auto& [name, value] : constants)
                lua.set(name, value);
        }
    }

    sol::table Window::debug(sol::this_state state) const
    {
        // The fields of `Object` come first, and the ones set here are added to the same table.
        sol::table fields = Object::debug(state);
        fields.set("text", std::string(text.ToUtf8String()));
        // The key is left out when the window has no display, so scripts read nil for it.
        if (display)
            fields.set("display", display);
        // Both come from the stored rectangle, where z and w are the width and height, so the
        // native window is not asked.
        fields.set("position", iVec2(windowrect.x, windowrect.y));
        fields.set("size", iVec2(windowrect.z, windowrect.w));
        fields.set("style", style);
        return fields;
    }

    void Window::BindClass(sol::state* lua)
    {
        // Scripts cannot construct the class and have to go through CreateWindow. Naming `Object`
        // as a base lets a window use what that class binds and be passed where an `Object` is
        // expected. Overloads let positions and sizes be given as numbers or as vectors.
        // GetMouseAxis without an argument uses a divisor of 1000. Properties such as "size" and
        // "position" can only be read, and changing them takes SetShape, while "text" can be
        // assigned and then acts like SetText.
        lua->new_usertype<Window>(
            "WindowClass", sol::base_classes, sol::bases<Object>(), "new", sol::no_constructor,
            "SetMousePosition",
            sol::overload([](Window& w, int x, int y) { w.SetMousePosition(x, y); },
                          [](Window& w, const iVec2& p) { w.SetMousePosition(p); }),
            "Activate", [](Window& w) { w.Activate(); },
            "GetMousePosition", [](Window& w) { return w.GetMousePosition(); },
            "MouseHit", [](Window& w, int button) { return w.MouseHit(button); },
            "MouseDown", [](Window& w, int button) { return w.MouseDown(button); },
            "FlushMouse", [](Window& w) { w.FlushMouse(); },
            "FlushKeys", [](Window& w) { w.FlushKeys(); },
            "ShowMouse", [](Window& w) { w.ShowMouse(); },
            "HideMouse", [](Window& w) { w.HideMouse(); },
            "SetHidden", [](Window& w, bool hide) { w.SetHidden(hide); },
            "GetText", [](const Window& w) { return std::string(w.GetText().ToUtf8String()); },
            "SetText", [](Window& w, const std::string& utf8) { w.SetText(WString(utf8)); },
            "SetShape",
            sol::overload([](Window& w, int x, int y, int width, int height) { w.SetShape(x, y, width, height); },
                          [](Window& w, const iVec2& p, const iVec2& s) { w.SetShape(p, s); }),
            "Restore", [](Window& w) { w.Restore(); },
            "Minimized", [](const Window& w) { return w.Minimized(); },
            "Minimize", [](Window& w) { w.Minimize(); },
            "Maximized", [](const Window& w) { return w.Maximized(); },
            "SetCursor", [](Window& w, int kind) { w.SetCursor(MouseCursor(kind)); },
            "Maximize", [](Window& w) { w.Maximize(); },
            "GetFramebuffer", [](const Window& w) { return w.GetFramebuffer(); },
            "GetPosition", [](Window& w) { return w.GetPosition(); },
            "GetSize", [](const Window& w) { return w.GetSize(); },
            "GetParent", [](const Window& w) { return w.GetParent(); },
            "SetMinSize",
            sol::overload([](Window& w, int width, int height) { w.SetMinSize(width, height); },
                          [](Window& w, const iVec2& s) { w.SetMinSize(s); }),
            "GetMouseAxis",
            sol::overload([](Window& w) { return w.GetMouseAxis(1000); },
                          [](Window& w, int divisor) { return w.GetMouseAxis(divisor); }),
            "GetHandle", [](const Window& w) { return static_cast<int64_t>(w.GetHandle()); },
            "Closed", [](Window& w) { return w.Closed(); },
            "KeyDown", [](Window& w, int key) { return w.KeyDown(key); },
            "KeyHit", [](Window& w, int key) { return w.KeyHit(key); },
            "ClientSize", [](const Window& w) { return w.ClientSize(); },
            "parent", sol::readonly_property([](const Window& w) { return w.GetParent(); }),
            "framebuffer", sol::readonly_property([](const Window& w) { return w.GetFramebuffer(); }),
            "size", sol::readonly_property([](const Window& w) { return w.GetSize(); }),
            "position", sol::readonly_property([](Window& w) { return w.GetPosition(); }),
            "display", sol::readonly_property([](const Window& w) { return w.GetDisplay(); }),
            "text", sol::property([](const Window& w) { return std::string(w.GetText().ToUtf8String()); },
                                  [](Window& w, const std::string& utf8) { w.SetText(WString(utf8)); }),
            "debug", &Window::debug);
        // Lua has no default arguments, so the two forms are told apart by their count: seven with
        // a style, or six, which use WINDOW_DEFAULT. The sixth, a display or a parent window, is
        // part of both.
        lua->set_function(
            "CreateWindow",
            sol::overload(
                [](const std::string& title, int x, int y, int width, int height, const sol::object& on, int style) {
                    return CreateOn(title, x, y, width, height, on, style);
                },
                [](const std::string& title, int x, int y, int width, int height, const sol::object& on) {
                    return CreateOn(title, x, y, width, height, on, WINDOW_DEFAULT);
                }));
        lua->set_function("ActiveWindow", [] { return ActiveWindow(); });
        // Since "Window" is the name of this casting function, the class itself is registered as
        // "WindowClass". A script uses it to get from a general object to a window.
        lua->set_function("Window", [](const sol::object& object) -> std::shared_ptr<Window> {
            // A value that is no engine object, such as a number, gives nil rather than an error.
            if (!object.is<std::shared_ptr<Object>>())
                return nullptr;
            // The cast checks the real type at run time, so an object of another class gives nil
            // as well.
            return std::dynamic_pointer_cast<Window>(object.as<std::shared_ptr<Object>>());
        });
        BindWindowConstants(*lua);
    }
}
