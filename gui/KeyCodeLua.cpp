/*
 * Copies the engine's key and mouse numbers into Lua globals, so scripts compare input against the
 * same values as the C++ code. Names without a pattern come from a table, while letters, digits,
 * numpad digits and function keys are generated from the first value of their run. The state is
 * dereferenced unchecked, so it must not be null.
 */
#include "gui/KeyCodeLua.h"

#include "gui/KeyCode.h"
#include "scripting/sol/sol.h"

#include <string>
#include <utility>

namespace Vornek
{
    void BindInputConstants(sol::state* lua)
    {
        // KEY_LWIN and the two extra mouse buttons are left out, so they get no global here.
        const std::pair<const char*, int> named[] = {
            {"KEY_SPACE", KEY_SPACE}, {"KEY_ESCAPE", KEY_ESCAPE}, {"KEY_LBUTTON", KEY_LBUTTON},
            {"KEY_RBUTTON", KEY_RBUTTON}, {"KEY_MBUTTON", KEY_MBUTTON}, {"KEY_ALT", KEY_ALT},
            {"KEY_BACKSPACE", KEY_BACKSPACE}, {"KEY_CAPSLOCK", KEY_CAPSLOCK}, {"KEY_CONTROL", KEY_CONTROL},
            {"KEY_DELETE", KEY_DELETE}, {"KEY_DOWN", KEY_DOWN}, {"KEY_END", KEY_END}, {"KEY_ENTER", KEY_ENTER},
            {"KEY_HOME", KEY_HOME}, {"KEY_INSERT", KEY_INSERT}, {"KEY_LEFT", KEY_LEFT}, {"KEY_NUMLOCK", KEY_NUMLOCK},
            {"KEY_PAGEDOWN", KEY_PAGEDOWN}, {"KEY_PAGEUP", KEY_PAGEUP}, {"KEY_RIGHT", KEY_RIGHT},
            {"KEY_SHIFT", KEY_SHIFT}, {"KEY_SUBTRACT", KEY_SUBTRACT}, {"KEY_TAB", KEY_TAB}, {"KEY_UP", KEY_UP},
            {"KEY_TILDE", KEY_TILDE}, {"KEY_EQUALS", KEY_EQUALS}, {"KEY_OPENBRACKET", KEY_OPENBRACKET},
            {"KEY_CLOSEBRACKET", KEY_CLOSEBRACKET}, {"KEY_BACKSLASH", KEY_BACKSLASH},
            {"KEY_SEMICOLON", KEY_SEMICOLON}, {"KEY_QUOTES", KEY_QUOTES}, {"KEY_COMMA", KEY_COMMA},
            {"KEY_SLASH", KEY_SLASH}, {"KEY_PERIOD", KEY_PERIOD}, {"KEY_NUMPADPERIOD", KEY_NUMPADPERIOD},
            {"KEY_NUMPADDIVIDE", KEY_NUMPADDIVIDE}, {"KEY_NUMPADMULTIPLY", KEY_NUMPADMULTIPLY},
            {"KEY_NUMPADSUBTRACT", KEY_NUMPADSUBTRACT}, {"KEY_NUMPADADDITION", KEY_NUMPADADDITION},
            {"MOUSE_LEFT", MOUSE_LEFT}, {"MOUSE_RIGHT", MOUSE_RIGHT}, {"MOUSE_MIDDLE", MOUSE_MIDDLE},
        };
        for (const auto& [name, value] : named)
            lua->set(name, value);
        // The std::string comes first so that + appends the character; on a bare literal it would
        // move the pointer. The last pass sets KEY_Z to 65 + 25 = 90.
        for (int i = 0; i < 26; ++i)
            lua->set(std::string("KEY_") + char('A' + i), KEY_A + i);
        for (int i = 0; i <= 9; ++i)
        {
            lua->set("KEY_D" + std::to_string(i), KEY_D0 + i);
            lua->set("KEY_NUMPAD" + std::to_string(i), KEY_NUMPAD0 + i);
        }
        // These names count from 1, hence the - 1: KEY_F12 gets 112 + 12 - 1 = 123.
        for (int i = 1; i <= 12; ++i)
            lua->set("KEY_F" + std::to_string(i), KEY_F1 + i - 1);
    }
}
