#include "core/MessageBoxes.h"
#include "core/SystemLua.h"
#include "platform/MessageBox.h"
#include "tests/scripting/LuaTestSupport.h"
#include "tests/support/MessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Vornek;
using Platform::MessageBoxAnswer;
using Platform::MessageBoxButtons;

TEST(MessageBox, ScriptsShowTheThreeBoxes)
{
    sol::state lua;
    lua.open_libraries();
    Core::BindDesktopFunctions(lua);
    Testing::MessageBoxRecorder yes(MessageBoxAnswer::Yes);
    EXPECT_EQ(lua.script("return Proceed('Save changes?', 'Editor', true)").get<int>(), 1);
    EXPECT_EQ(lua.script("return Confirm('Sure?')").get<bool>(), false); // Yes is not OK
    lua.script("Notify('Saved.', 'Editor')");
    const auto shown = yes.Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].buttons, MessageBoxButtons::YesNoCancel);
    EXPECT_TRUE(shown[0].warning);
    EXPECT_EQ(shown[0].title, "Editor");
    EXPECT_EQ(shown[1].buttons, MessageBoxButtons::OkCancel);
    EXPECT_EQ(shown[1].title, "");
    EXPECT_FALSE(shown[1].warning);
    EXPECT_EQ(shown[2].text, "Saved.");
    EXPECT_NE(LuaTest::Failure(lua, "Notify()"), "");
}

TEST(MessageBox, WithoutADisplayTheTextIsPrintedAndTheDefaultAnswered)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Platform::SetMessageBoxHandler({}); // the system's box
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            Notify(u"Plain words", u"Heading");
            const bool defaults = !Confirm(u"Sure?", u"Question") && Proceed(u"Save?", u"Question") == 0;
            std::exit(defaults ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Heading: Plain words");
}
