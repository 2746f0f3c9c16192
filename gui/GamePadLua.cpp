/*
 * Publishes controllers to Lua: the class with its queries, the function that lists the connected
 * ones and the button and axis constants. A script starts from GetGamePads, keeps a pad and passes
 * the constants to its methods.
 */
#include "gui/GamePad.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <utility>

namespace Vornek
{
    void GamePad::BindClass(sol::state* lua)
    {
        // Scripts cannot construct a pad; the ones GetGamePads hands them carry an index in range,
        // not the -1 of a default-made pad.
        lua->new_usertype<GamePad>(
            "GamePadClass", sol::base_classes, sol::bases<Object>(), "new", sol::no_constructor,
            "ButtonDown", [](GamePad& pad, int button) { return pad.ButtonDown(button); },
            "ButtonHit", [](GamePad& pad, int button) { return pad.ButtonHit(button); },
            "Flush", [](GamePad& pad) { pad.Flush(); },
            "GetAxisPosition", [](GamePad& pad, int axis) { return pad.GetAxisPosition(axis); },
            "GetConnected", [](GamePad& pad) { return pad.GetConnected(); },
            "Rumble", [](GamePad& pad, float left, float right) { pad.Rumble(left, right); });
        lua->set_function("GetGamePads", [] { return GetGamePads(); });
        // No constant exists for 522 and 523, although ButtonDown and ButtonHit accept the whole
        // range 512..527. A constant added to the enums must be added here too, or scripts will
        // not see it.
        const std::pair<const char*, int> constants[] = {
            {"GAMEPADBUTTON_DPADUP", GAMEPADBUTTON_DPADUP},       {"GAMEPADBUTTON_DPADDOWN", GAMEPADBUTTON_DPADDOWN},
            {"GAMEPADBUTTON_DPADLEFT", GAMEPADBUTTON_DPADLEFT},   {"GAMEPADBUTTON_DPADRIGHT", GAMEPADBUTTON_DPADRIGHT},
            {"GAMEPADBUTTON_START", GAMEPADBUTTON_START},         {"GAMEPADBUTTON_BACK", GAMEPADBUTTON_BACK},
            {"GAMEPADBUTTON_LTHUMB", GAMEPADBUTTON_LTHUMB},       {"GAMEPADBUTTON_RTHUMB", GAMEPADBUTTON_RTHUMB},
            {"GAMEPADBUTTON_LSHOULDER", GAMEPADBUTTON_LSHOULDER}, {"GAMEPADBUTTON_RSHOULDER", GAMEPADBUTTON_RSHOULDER},
            {"GAMEPADBUTTON_A", GAMEPADBUTTON_A},                 {"GAMEPADBUTTON_B", GAMEPADBUTTON_B},
            {"GAMEPADBUTTON_X", GAMEPADBUTTON_X},                 {"GAMEPADBUTTON_Y", GAMEPADBUTTON_Y},
            {"GAMEPADAXIS_RTRIGGER", GAMEPADAXIS_RTRIGGER},       {"GAMEPADAXIS_LTRIGGER", GAMEPADAXIS_LTRIGGER},
            {"GAMEPADAXIS_RSTICK", GAMEPADAXIS_RSTICK},           {"GAMEPADAXIS_LSTICK", GAMEPADAXIS_LSTICK},
        };
        for (const auto& [name, value] : constants)
            lua->set(name, value);
    }
}
