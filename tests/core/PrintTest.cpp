/*
 * Exercises Print, RuntimeError and Assert from the outside, through captured standard streams,
 * event listeners, the script hook and recorded message boxes. A line passes through the
 * EVENT_PRINT listeners first, then goes to standard output and on to the hook, so a listener that
 * returns false can stop it before anything is written. Listeners and hooks here also print or
 * fail themselves, which checks that a nested call does not re-enter the code that made it. The
 * fixture gives every test its own core state and takes the hook out afterwards.
 */
#include "core/CoreState.h"
#include "core/Events.h"
#include "core/Print.h"
#include "tests/support/FreshCoreState.h"
#include "tests/support/MessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace Vornek;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

namespace
{
    struct Texts : Object
    {
        std::vector<std::string> seen;
    };

    // The downcast relies on the listener having been registered with a Texts object as extra, as
    // Listen does. Returning true lets the event go on.
    bool Remember(const Event& event, std::shared_ptr<Object> extra)
    {
        static_cast<Texts&>(*extra).seen.push_back(event.text.ToUtf8String());
        return true;
    }

    // Returning false is the veto: it drops a print event, and for an error event it ends the
    // process.
    bool Silence(const Event&, std::shared_ptr<Object>)
    {
        return false;
    }

    // Prints while a print event is still being handled, so the echo is written before the line
    // that caused it.
    bool PrintAgain(const Event& event, std::shared_ptr<Object>)
    {
        Print(u"echo of " + event.text);
        return true;
    }

    bool FailAgain(const Event&, std::shared_ptr<Object>)
    {
        // No return statement is needed after this call because it leaves by exception.
        RuntimeError(u"failure inside the error listener");
    }

    class PrintTest : public ::testing::Test
    {
    protected:
        // A hook left installed would add its own lines to the output captured by a later test.
        void TearDown() override { Core::SetScriptPrintHook(nullptr); }
        Testing::FreshCoreState coreState;

        std::shared_ptr<Texts> Listen(EventId id)
        {
            // The listener and the caller share this one object, so the test sees texts that
            // arrive after Listen has returned.
            auto texts = std::make_shared<Texts>();
            ListenEvent(id, nullptr, Remember, texts);
            return texts;
        }
    };

    // Gives the text of the std::runtime_error that RuntimeError throws. Another exception type
    // passes through and fails the test, and the marker at the end can't be mistaken for a message
    // used here.
    std::string RuntimeErrorText(const WString& message)
    {
        try
        {
            RuntimeError(message);
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
        return "(nothing thrown)";
    }

    // The hook functions receive nothing but the line, so what they hear is kept here. Tests that
    // read it clear it first.
    std::vector<std::string> hookLines;
    void RememberHookLine(const std::string& line)
    {
        hookLines.push_back(line);
    }
    void PrintFromHook(const std::string& line)
    {
        hookLines.push_back(line);
        Print("hook saw " + line);
    }
}

TEST_F(PrintTest, WritesTheTextUnchanged)
{
    // A second argument of false leaves out the line break, so "a" joins "b" and -7 joins "true".
    // The percent sign shows that text is not taken as a format string, and both wide literals
    // come out as UTF-8.
    CaptureStdout();
    Print("50% done");
    Print("a", false);
    Print("b");
    Print(42);
    Print(-7LL, false);
    Print(true);
    Print(0.5f);
    Print(u"\u00E9");
    Print(L"\U0001F600");
    EXPECT_EQ(GetCapturedStdout(), "50% done\nab\n42\n-7true\n0.5\n\xC3\xA9\n\xF0\x9F\x98\x80\n");
}

TEST_F(PrintTest, ErrorLinesAlsoGoToTheErrorStream)
{
    struct Case
    {
        const char* text;
        bool toErrorStream;
    };
    // The match ignores case but needs "error" at the very start with the colon right behind it,
    // so a space before either one defeats it.
    const Case cases[] = {
        {"Error: missing file", true},
        {"ERROR: x", true},
        {"error:", true},
        {"error :", false},
        {" error:", false},
        {"Warning: x", false},
    };
    for (const auto& c : cases)
    {
        CaptureStderr();
        Print(c.text);
        EXPECT_EQ(GetCapturedStderr(), c.toErrorStream ? std::string(c.text) + "\n" : "") << c.text;
    }
}

TEST_F(PrintTest, ListenersHearTheTextWithoutTheLineBreak)
{
    const auto texts = Listen(EVENT_PRINT);
    Print("one", false);
    Print("two");
    EXPECT_EQ(texts->seen, (std::vector<std::string>{"one", "two"}));
    // Each of the two prints also leaves one event in the queue, whether or not it ended its line.
    EXPECT_EQ(Core::GetCoreState().queue.Count(), 2u);
}

TEST_F(PrintTest, AVetoSilencesTheLineEverywhere)
{
    hookLines.clear();
    Core::SetScriptPrintHook(RememberHookLine);
    ListenEvent(EVENT_PRINT, nullptr, Silence);
    CaptureStdout();
    CaptureStderr();
    Print("Error: hidden");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_TRUE(hookLines.empty());
}

TEST_F(PrintTest, AListenerThatPrintsDoesNotRecurse)
{
    const auto texts = Listen(EVENT_PRINT);
    ListenEvent(EVENT_PRINT, nullptr, PrintAgain);
    CaptureStdout();
    Print("x");
    // The echo comes first because listeners run before the line is written. The inner Print is
    // not offered to them, otherwise PrintAgain would call itself without end.
    EXPECT_EQ(GetCapturedStdout(), "echo of x\nx\n");
    EXPECT_EQ(texts->seen, std::vector<std::string>{"x"});
}

TEST_F(PrintTest, TheScriptHookGetsEachLineOnceEvenWhenItPrints)
{
    hookLines.clear();
    Core::SetScriptPrintHook(PrintFromHook);
    CaptureStdout();
    Print("line");
    // The hook runs after its line has been written, so its own output follows. That inner line
    // reaches standard output but not the hook.
    EXPECT_EQ(GetCapturedStdout(), "line\nhook saw line\n");
    EXPECT_EQ(hookLines, std::vector<std::string>{"line"});
}

TEST_F(PrintTest, MalformedNarrowTextStillPrints)
{
    CaptureStdout();
    // The byte C3 opens a two-byte UTF-8 sequence, but a space follows. The lone byte becomes
    // U+FFFD, written as EF BF BD, and the space is kept.
    EXPECT_NO_THROW(Print(std::string("bad \xC3 byte")));
    EXPECT_EQ(GetCapturedStdout(), "bad \xEF\xBF\xBD byte\n");
}

TEST_F(PrintTest, RuntimeErrorEmitsPrintsShowsABoxAndThrows)
{
    Testing::MessageBoxRecorder boxes;
    const auto errors = Listen(EVENT_ERROR);
    CaptureStdout();
    // The euro sign turns into a question mark only in the exception text; the stream, the
    // listener and the box get it as UTF-8.
    EXPECT_EQ(RuntimeErrorText(u"Something broke \u20AC"), "Something broke ?");
    EXPECT_EQ(GetCapturedStdout(), "Something broke \xE2\x82\xAC\n");
    EXPECT_EQ(errors->seen, std::vector<std::string>{"Something broke \xE2\x82\xAC"});
    const auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Runtime Error");
    EXPECT_EQ(shown[0].text, "Something broke \xE2\x82\xAC");
    EXPECT_TRUE(shown[0].warning);
}

TEST_F(PrintTest, AssertRaisesOnlyWhenTheConditionFails)
{
    Testing::MessageBoxRecorder boxes;
    CaptureStdout();
    EXPECT_NO_THROW(Assert(true));
    EXPECT_NO_THROW(Assert(std::make_shared<Object>(), u"unused"));
    EXPECT_EQ(RuntimeErrorText(u"unused"), "unused");
    try
    {
        Assert(false);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Assert failed.");
    }
    EXPECT_THROW(Assert(std::shared_ptr<Object>()), std::runtime_error);
    EXPECT_THROW(Assert(false, u"custom"), std::runtime_error);
    // The first line comes from the direct RuntimeError call. The two calls without a message
    // share the default text, and the passing Asserts add nothing, which makes four lines and four
    // boxes.
    EXPECT_EQ(GetCapturedStdout(), "unused\nAssert failed.\nAssert failed.\ncustom\n");
    EXPECT_EQ(boxes.Shown().size(), 4u);
}

TEST_F(PrintTest, AnErrorListenerThatFailsDoesNotRecurse)
{
    Testing::MessageBoxRecorder boxes;
    const auto errors = Listen(EVENT_ERROR);
    // Its exception replaces the first error on the way to the caller.
    ListenEvent(EVENT_ERROR, nullptr, FailAgain);
    CaptureStdout();
    EXPECT_EQ(RuntimeErrorText(u"first"), "failure inside the error listener");
    // Ends the capture, since GoogleTest allows one standard output capture at a time.
    GetCapturedStdout();
    // The inner failure is not offered to the error listeners again.
    EXPECT_TRUE(errors->seen.empty());
}

TEST_F(PrintTest, AnErrorListenerVetoEndsTheProcessWithCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Core::ReplaceCoreState(nullptr);
            ListenEvent(EVENT_ERROR, nullptr, Silence);
            RuntimeError(u"fatal");
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(PrintTest, RuntimeErrorOnAWorkerThreadLeavesMainThreadStateAlone)
{
    Testing::MessageBoxRecorder boxes;
    const auto errors = Listen(EVENT_ERROR);
    const auto prints = Listen(EVENT_PRINT);
    std::string caught;
    CaptureStdout();
    // The exception has to be caught inside the lambda, because one that leaves a thread function
    // ends the process. The text is read after join, so it needs no lock.
    std::thread worker([&caught] {
        try
        {
            RuntimeError(u"worker failed");
        }
        catch (const std::runtime_error& error)
        {
            caught = error.what();
        }
    });
    worker.join();
    EXPECT_EQ(GetCapturedStdout(), "worker failed\n");
    EXPECT_EQ(caught, "worker failed");
    EXPECT_TRUE(errors->seen.empty());
    EXPECT_TRUE(prints->seen.empty());
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(Core::GetCoreState().queue.Count(), 0u);
}
