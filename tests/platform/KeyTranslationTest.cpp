// The system's keys and buttons in the engine's numbering, and the control characters keys type.

#include "platform/KeyTranslation.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

using namespace Vornek::Platform;

// Letters go from SDL's lower case codes to upper case ones ('a', 97, becomes 65). Left and right
// Shift share 16 and both Enter keys share 13, while the two GUI keys stay apart as 91 and 92.
// Mute has no engine number and gives 0.
TEST(KeyTranslation, KeysTakeTheEnginesNumbering)
{
    const std::pair<int32_t, int> cases[] = {
        {SDLK_a, 65},          {SDLK_z, 90},          {SDLK_0, 48},         {SDLK_9, 57},         {SDLK_F1, 112},
        {SDLK_F12, 123},       {SDLK_RETURN, 13},     {SDLK_KP_ENTER, 13},  {SDLK_ESCAPE, 27},    {SDLK_BACKSPACE, 8},
        {SDLK_TAB, 9},         {SDLK_SPACE, 32},      {SDLK_LSHIFT, 16},    {SDLK_RSHIFT, 16},    {SDLK_LCTRL, 17},
        {SDLK_RALT, 18},       {SDLK_LGUI, 91},       {SDLK_RGUI, 92},      {SDLK_CAPSLOCK, 20},  {SDLK_LEFT, 37},
        {SDLK_UP, 38},         {SDLK_DELETE, 46},     {SDLK_INSERT, 45},    {SDLK_PAGEDOWN, 34},  {SDLK_KP_0, 96},
        {SDLK_KP_9, 105},      {SDLK_KP_MULTIPLY, 106}, {SDLK_KP_PLUS, 107}, {SDLK_KP_MINUS, 109}, {SDLK_KP_PERIOD, 110},
        {SDLK_KP_DIVIDE, 111}, {SDLK_NUMLOCKCLEAR, 144}, {SDLK_SEMICOLON, 186}, {SDLK_EQUALS, 187}, {SDLK_COMMA, 188},
        {SDLK_MINUS, 189},     {SDLK_PERIOD, 190},    {SDLK_SLASH, 191},    {SDLK_BACKQUOTE, 192}, {SDLK_LEFTBRACKET, 219},
        {SDLK_BACKSLASH, 220}, {SDLK_RIGHTBRACKET, 221}, {SDLK_QUOTE, 222}, {SDLK_MUTE, 0},
    };
    for (const auto& [sdl, engine] : cases)
        EXPECT_EQ(EngineKeyFromSdl(sdl), engine) << SDL_GetKeyName(sdl);
}

// The engine's buttons don't follow SDL's order: SDL's middle is 2 and its right 3, but they
// become 4 and 2. A button outside the five named ones, such as 9, gives 0.
TEST(KeyTranslation, ExtraButtonsAreSixThenFive)
{
    EXPECT_EQ(EngineButtonFromSdl(SDL_BUTTON_LEFT), 1);
    EXPECT_EQ(EngineButtonFromSdl(SDL_BUTTON_RIGHT), 2);
    EXPECT_EQ(EngineButtonFromSdl(SDL_BUTTON_MIDDLE), 4);
    EXPECT_EQ(EngineButtonFromSdl(SDL_BUTTON_X1), 6);
    EXPECT_EQ(EngineButtonFromSdl(SDL_BUTTON_X2), 5);
    EXPECT_EQ(EngineButtonFromSdl(9), 0);
}

TEST(KeyTranslation, EditingKeysTypeTheirControlCharacters)
{
    struct Case
    {
        // The engine's key number, as EngineKeyFromSdl returns it, not SDL's code.
        int key;
        bool control, alt;
        char16_t character;
    };
    // Control with a letter types its place in the alphabet: 'C' is 67, and 67 - 64 gives 3.
    // Control turns Backspace from 8 into 127 and Enter from 13 into nothing (0); holding Alt as
    // well cancels Control+C.
    const Case cases[] = {
        {'C', true, false, 3},  {'V', true, false, 22}, {'X', true, false, 24}, {'Z', true, false, 26},
        {8, false, false, 8},   {8, true, false, 127},  {13, false, false, 13}, {9, false, false, 9},
        {27, false, false, 27}, {'C', false, false, 0}, {'C', true, true, 0},   {13, true, false, 0},
        {37, true, false, 0},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ControlCharacterForKey(test.key, test.control, test.alt), test.character)
            << test.key << " ctrl " << test.control << " alt " << test.alt;
}
