#pragma once

namespace Vornek
{
    // The engine's key codes: the virtual-key numbering of the desktop it was first written for. The platform layer
    // translates the system's keys into these.
    enum KeyCode : int
    {
        KEY_LBUTTON = 1,
        KEY_RBUTTON = 2,
        KEY_MBUTTON = 4,
        KEY_BACKSPACE = 8,
        KEY_TAB = 9,
        KEY_ENTER = 13,
        KEY_SHIFT = 16,
        KEY_CONTROL = 17,
        KEY_ALT = 18,
        KEY_CAPSLOCK = 20,
        KEY_ESCAPE = 27,
        KEY_SPACE = 32,
        KEY_PAGEUP = 33,
        KEY_PAGEDOWN = 34,
        KEY_END = 35,
        KEY_HOME = 36,
        KEY_LEFT = 37,
        KEY_UP = 38,
        KEY_RIGHT = 39,
        KEY_DOWN = 40,
        KEY_INSERT = 45,
        KEY_DELETE = 46,
        KEY_D0 = 48,
        KEY_D9 = 57,
        KEY_A = 65,
        KEY_Z = 90,
        KEY_LWIN = 91, // the system key; no Lua constant
        KEY_NUMPAD0 = 96,
        KEY_NUMPAD9 = 105,
        KEY_NUMPADMULTIPLY = 106,
        KEY_NUMPADADDITION = 107,
        KEY_NUMPADSUBTRACT = 109,
        KEY_NUMPADPERIOD = 110,
        KEY_NUMPADDIVIDE = 111,
        KEY_F1 = 112,
        KEY_F12 = 123,
        KEY_NUMLOCK = 144,
        KEY_SEMICOLON = 186,
        KEY_EQUALS = 187,
        KEY_COMMA = 188,
        KEY_SUBTRACT = 189,
        KEY_PERIOD = 190,
        KEY_SLASH = 191,
        KEY_TILDE = 192,
        KEY_OPENBRACKET = 219,
        KEY_BACKSLASH = 220,
        KEY_CLOSEBRACKET = 221,
        KEY_QUOTES = 222,
    };

    enum MouseButton : int
    {
        MOUSE_LEFT = 1,
        MOUSE_RIGHT = 2,
        MOUSE_MIDDLE = 4,
        MOUSE_EXTRA2 = 5,
        MOUSE_EXTRA1 = 6,
    };
}
