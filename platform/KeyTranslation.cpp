/*
 * Translates SDL key and mouse button codes into the engine's numbers, and engine keys with their
 * modifiers into control characters. Runs of consecutive SDL codes are converted by arithmetic,
 * and the remaining keys are looked up in a constant table, with 0 as the answer for a code found
 * in neither. ControlCharacterForKey expects an engine key, so an SDL code has to pass through
 * EngineKeyFromSdl first.
 */
#include "platform/KeyTranslation.h"

#include <SDL.h>

#include <unordered_map>

namespace Vornek::Platform
{
    namespace
    {
        const std::unordered_map<int32_t, int>& KeyTable()
        {
            // Built once, on the first lookup. Several SDL keys share one engine code (both Shift
            // keys give 16), so the mapping cannot be reversed.
            static const std::unordered_map<int32_t, int> table = {
                {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9}, {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13},
                {SDLK_LSHIFT, 16}, {SDLK_RSHIFT, 16}, {SDLK_LCTRL, 17}, {SDLK_RCTRL, 17},
                {SDLK_LALT, 18}, {SDLK_RALT, 18}, {SDLK_PAUSE, 19}, {SDLK_CAPSLOCK, 20}, {SDLK_ESCAPE, 27},
                {SDLK_SPACE, 32}, {SDLK_PAGEUP, 33}, {SDLK_PAGEDOWN, 34}, {SDLK_END, 35}, {SDLK_HOME, 36},
                {SDLK_LEFT, 37}, {SDLK_UP, 38}, {SDLK_RIGHT, 39}, {SDLK_DOWN, 40}, {SDLK_PRINTSCREEN, 44},
                {SDLK_INSERT, 45}, {SDLK_DELETE, 46}, {SDLK_LGUI, 91}, {SDLK_RGUI, 92}, {SDLK_APPLICATION, 93},
                {SDLK_KP_0, 96}, {SDLK_KP_1, 97}, {SDLK_KP_2, 98}, {SDLK_KP_3, 99}, {SDLK_KP_4, 100},
                {SDLK_KP_5, 101}, {SDLK_KP_6, 102}, {SDLK_KP_7, 103}, {SDLK_KP_8, 104}, {SDLK_KP_9, 105},
                {SDLK_KP_MULTIPLY, 106}, {SDLK_KP_PLUS, 107}, {SDLK_KP_MINUS, 109}, {SDLK_KP_PERIOD, 110},
                {SDLK_KP_DIVIDE, 111}, {SDLK_NUMLOCKCLEAR, 144}, {SDLK_SCROLLLOCK, 145},
                {SDLK_SEMICOLON, 186}, {SDLK_EQUALS, 187}, {SDLK_PLUS, 187}, {SDLK_COMMA, 188}, {SDLK_MINUS, 189},
                {SDLK_PERIOD, 190}, {SDLK_SLASH, 191}, {SDLK_BACKQUOTE, 192}, {SDLK_LEFTBRACKET, 219},
                {SDLK_BACKSLASH, 220}, {SDLK_RIGHTBRACKET, 221}, {SDLK_QUOTE, 222},
            };
            return table;
        }
    }

    int EngineKeyFromSdl(int32_t sdlkey)
    {
        // SDL's letter codes are the lowercase ASCII values: SDLK_c is 99, 99 - 97 = 2, and 'A' +
        // 2 gives 67.
        if (sdlkey >= SDLK_a && sdlkey <= SDLK_z)
            return 'A' + (sdlkey - SDLK_a);
        if (sdlkey >= SDLK_0 && sdlkey <= SDLK_9)
            return '0' + (sdlkey - SDLK_0);
        if (sdlkey >= SDLK_F1 && sdlkey <= SDLK_F12)
            return 112 + (sdlkey - SDLK_F1);
        // SDL numbers F13 to F24 apart from F1 to F12, so they need a range of their own; the
        // engine's codes run on from 123 to 124.
        if (sdlkey >= SDLK_F13 && sdlkey <= SDLK_F24)
            return 124 + (sdlkey - SDLK_F13);
        const auto found = KeyTable().find(sdlkey);
        return found == KeyTable().end() ? 0 : found->second;
    }

    int EngineButtonFromSdl(int sdlbutton)
    {
        switch (sdlbutton)
        {
        case SDL_BUTTON_LEFT:
            return 1;
        case SDL_BUTTON_RIGHT:
            return 2;
        case SDL_BUTTON_MIDDLE:
            return 4;
        case SDL_BUTTON_X1:
            return 6;
        case SDL_BUTTON_X2:
            return 5;
        default:
            return 0;
        }
    }

    char16_t ControlCharacterForKey(int enginekey, bool control, bool alt)
    {
        // Alt is tested first, so Ctrl+Alt combinations give no control character either.
        if (alt)
            return 0;
        switch (enginekey)
        {
        case 8:
            return control ? 127 : 8;
        case 9:
        case 13:
        case 27:
            return control ? 0 : char16_t(enginekey);
        default:
            break;
        }
        // Letters count from 1: Ctrl+V is 86 - 65 + 1 = 22.
        if (control && enginekey >= 'A' && enginekey <= 'Z')
            return char16_t(enginekey - 'A' + 1);
        return 0;
    }
}
