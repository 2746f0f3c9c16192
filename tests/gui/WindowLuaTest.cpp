// The window, display and game-pad bindings as scripts use them.

#include "FakeWindowSystem.h"

#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"
#include "tests/support/LuaHarness.h"

#include <gtest/gtest.h>

using namespace Vornek;
using namespace Vornek::Tests;

TEST(WindowLuaTest, ScriptsCreateAndDriveWindows)
{
    // The fake has to exist before the script runs. It supplies the two displays the first asserts
    // expect and receives the windows the script creates.
    FakeWindowSystem system;
    sol::state* lua = Core::CreateLuaState();
    ASSERT_NE(lua, nullptr);
    // The script checks itself. A failed assert raises a Lua error, which makes the result invalid
    // and skips the final return of the style.
    const char* script = R"(
        local displays = GetDisplays()
        assert(#displays == 2)
        assert(displays[1].size.x == 1920 and displays[1]:GetScale() == 1)
        assert(#displays[1].graphicsmodes == 3)
        local w = CreateWindow("Tëst", 10, 20, 300, 200, displays[1], WINDOW_TITLEBAR + WINDOW_CLIENTCOORDS)
        assert(w.text == "Tëst")
        w.text = "Other"
        assert(w:GetText() == "Other")
        assert(w:ClientSize().x == 300 and w:ClientSize().y == 200)
        assert(w.display == displays[1])
        local popup = CreateWindow("p", 0, 0, 10, 10, w, 0)
        assert(popup.parent == w)
        assert(Window(popup) == popup and Window(displays[1]) == nil)
        assert(w:KeyHit(KEY_A) == false and w:MouseDown(MOUSE_LEFT) == false)
        assert(w:GetMouseAxis().x == 0)
        assert(KEY_F12 == 123 and KEY_D0 == 48 and KEY_NUMPAD9 == 105 and KEY_QUOTES == 222)
        assert(KEY_S == 83 and KEY_F9 == 120 and KEY_F10 == 121 and KEY_D5 == 53 and KEY_NUMPAD3 == 99)
        assert(CURSOR_CROSS == 3 and WINDOW_CHILD == 4096)
        assert(GAMEPADBUTTON_Y == 527 and GAMEPADAXIS_LSTICK == 11)
        w:SetCursor(CURSOR_CROSS)
        w:SetShape(5, 6, 400, 300)
        assert(w.size.x == 400)
        return w:debug().style
    )";
    const auto result = lua->script(script);
    // On failure the result holds the error text instead of the style, so it is read as a string
    // for the message.
    ASSERT_TRUE(result.valid()) << result.get<std::string>();
    // The script adds the flags while this line ORs them. Both give the same number because the
    // two flags have no bit in common.
    EXPECT_EQ(result.get<int>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
}

TEST(WindowLuaTest, TransformCoordTakesWindowsAndTreatsOtherObjectsAsTheScreen)
{
    FakeWindowSystem system;
    sol::state* lua = Core::CreateLuaState();
    ASSERT_NE(lua, nullptr);
    // Each case pairs an actual result with the expected one, and the first mismatch is returned
    // as its number and value. With style 0 the client area starts at the window's position, so
    // (5, 6) in a is (105, 106) on the screen, and taking away b's (300, 50) leaves (-195, 56).
    const auto result = lua->script(R"(
        local display = GetDisplays()[1]
        local a = CreateWindow("a", 100, 100, 200, 200, display, 0)
        local b = CreateWindow("b", 300, 50, 200, 200, display, 0)
        local cases = {
            {TransformCoord(iVec2(5, 6), nil, nil), iVec2(5, 6)},
            {TransformCoord(5, 6, a, nil), iVec2(105, 106)},
            {TransformCoord(iVec2(5, 6), a, b), iVec2(-195, 56)},
            {TransformCoord(5, 6, nil, a), iVec2(-95, -94)},
            -- a display is no window: its side stays in screen coordinates
            {TransformCoord(5, 6, display, a), iVec2(-95, -94)},
        }
        for n, case in ipairs(cases) do
            if case[1] ~= case[2] then
                return n .. ": " .. tostring(case[1])
            end
        end
        return "ok"
    )");
    ASSERT_TRUE(result.valid());
    EXPECT_EQ(result.get<std::string>(), "ok");
    // None of these fits an overload: two arguments are missing, a number stands where a window
    // belongs, strings are not converted to numbers, and a Vec3 does not pass for an iVec2.
    for (const char* call : {"TransformCoord(iVec2(1, 2))", "TransformCoord(1, 2, 3)",
                             "TransformCoord('1', '2', nil, nil)", "TransformCoord(Vec3(1, 2, 3), nil, nil)"})
    {
        EXPECT_NE(Testing::LuaErrorOf(*lua, std::string("return ") + call).find("sol: no matching function call"),
                  std::string::npos)
            << call;
    }
}
