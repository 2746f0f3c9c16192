/*
 * Checks, in a child process, that message boxes fall back to printed text and default answers
 * when no display is set.
 */
#include "core/MessageBoxes.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Vornek;

TEST(MessageBox, WithoutADisplayTheTextIsPrintedAndTheDefaultAnswered)
{
    // The threadsafe style starts the test program afresh for the child, whose changed environment
    // ends with it.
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
