#pragma once

#include <cstdint>

namespace Vornek::Platform
{
    // The engine's key code (the virtual-key numbering: 'A' 65, '0' 48, Enter 13, F1 112...) of an SDL key code;
    // 0 for keys the engine has no code for.
    int EngineKeyFromSdl(int32_t sdlkey);

    // The engine's mouse button code of an SDL button: left 1, right 2, middle 4, first extra 6, second extra 5;
    // 0 for any other.
    int EngineButtonFromSdl(int sdlbutton);

    // The control character a key typed with the given modifiers stands for, as text fields expect them: Ctrl+C 3,
    // Ctrl+V 22, Ctrl+X 24, Ctrl+Z 26, Backspace 8, Ctrl+Backspace 127, Tab 9, Enter 13, Escape 27; 0 when the key
    // types no control character (printable text comes from the text-input messages).
    char16_t ControlCharacterForKey(int enginekey, bool control, bool alt);
}
