/*
 * Checks the small services around the engine: clock and sleep, unique ids, memory use, console
 * input, named values and message boxes. Input is tested by putting a string buffer behind
 * std::cin. Message boxes are answered by a recorder that returns a fixed answer and keeps what
 * was shown, or by a default answer when no recorder exists.
 */
#include "core/CoreState.h"
#include "core/EngineValues.h"
#include "core/MessageBoxes.h"
#include "core/SystemServices.h"
#include "tests/support/MessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <sstream>

using namespace Vornek;

TEST(SystemServices, MillisecsFollowSleep)
{
    const uint64_t before = Millisecs();
    Sleep(20);
    // One millisecond less than asked allows for both readings being whole milliseconds.
    EXPECT_GE(Millisecs() - before, 19u);
    const uint64_t now = Millisecs();
    Sleep(0);
    Sleep(-5);
    // Zero and negative times must return at once; -5 taken as an unsigned number would be a very
    // long sleep.
    EXPECT_LT(Millisecs() - now, 5u);
}

TEST(SystemServices, UuidsAreDistinctLowerCaseText)
{
    const String a = Uuid();
    const String b = Uuid();
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_TRUE(std::regex_match(b, form)) << b;
    EXPECT_NE(a, b);
}

TEST(SystemServices, MemoryUsageIsTheResidentSize)
{
    EXPECT_GT(GetMemoryUsage(), 1024u * 1024u);
}

TEST(SystemServices, InputPromptsAndReadsOneUtf8Line)
{
    std::istringstream typed("caf\xC3\xA9\nnext\n");
    auto* original = std::cin.rdbuf(typed.rdbuf());
    ::testing::internal::CaptureStdout();
    const WString first = Input(u"Name?");
    const WString second = Input();
    // The old buffer has to go back before typed is destroyed, or std::cin would keep a dangling
    // pointer.
    std::cin.rdbuf(original);
    // A single line of output shows that the second call, which has no prompt, printed nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Name?\n");
    EXPECT_EQ(first, u"caf\u00E9");
    EXPECT_EQ(second, u"next");
}

TEST(SystemServices, EngineValues)
{
    Core::ReplaceCoreState(nullptr);
    EXPECT_EQ(GetEngineValue("missing", "x"), "x");
    SetEngineValue(WString(u"k"), WString(u"\u00E9"));
    // Narrow results hold one byte per character, so U+00E9 comes back as E9, although narrow
    // values are read as UTF-8 when set. The euro sign does not fit into a byte and becomes a
    // question mark.
    EXPECT_EQ(GetEngineValue("k", ""), "\xE9");
    EXPECT_EQ(GetEngineValue(WString(u"k")), u"\u00E9");
    SetEngineValue("k", "\xE2\x82\xAC");
    EXPECT_EQ(GetEngineValue("k", ""), "?");
    // Keys are case-sensitive, so "K" misses the value stored under "k" and the default is
    // returned.
    EXPECT_EQ(GetEngineValue(WString(u"K"), WString(u"none")), u"none");
}

TEST(SystemServices, MessageBoxAnswers)
{
    using Platform::MessageBoxAnswer;
    using Platform::MessageBoxButtons;
    {
        Testing::MessageBoxRecorder boxes(MessageBoxAnswer::Ok);
        EXPECT_TRUE(Confirm(u"Sure?", u"Title"));
        Notify(u"Done", u"Note", true);
        const auto shown = boxes.Shown();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].buttons, MessageBoxButtons::OkCancel);
        EXPECT_FALSE(shown[0].warning);
        EXPECT_EQ(shown[1].buttons, MessageBoxButtons::Ok);
        EXPECT_TRUE(shown[1].warning);
    }
    // Cancel is 0 and No is -1, so a caller that tests the result as a boolean would take No for
    // consent.
    const std::pair<MessageBoxAnswer, int> proceedAnswers[] = {
        {MessageBoxAnswer::Yes, 1}, {MessageBoxAnswer::No, -1}, {MessageBoxAnswer::Cancel, 0}};
    for (const auto& [answer, expected] : proceedAnswers)
    {
        Testing::MessageBoxRecorder boxes(answer);
        EXPECT_EQ(Proceed(u"Save?", u"Title"), expected);
        // Using at makes the test fail with an exception if no box was shown.
        EXPECT_EQ(boxes.Shown().at(0).buttons, MessageBoxButtons::YesNoCancel);
    }
    Testing::MessageBoxRecorder cancelled(MessageBoxAnswer::Cancel);
    EXPECT_FALSE(Confirm(u"Sure?", u"Title"));
}

TEST(SystemServices, TestProgramsAnswerMessageBoxesWithoutAUser)
{
    ::testing::internal::CaptureStderr();
    // With no recorder alive the question goes to standard error as title and text, and the answer
    // counts as a refusal.
    EXPECT_FALSE(Confirm(u"Continue?", u"Question"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[message box] Question: Continue?\n");
}
