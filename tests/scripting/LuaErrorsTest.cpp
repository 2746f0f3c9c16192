/*
 * Follows a Lua error from its raw message to the report: the message is parsed into file, line
 * and summary, printed, and may start an external command on the offending line. Further tests
 * cover errors left on the stack by a failed call, and the traffic with a global `debuggee` table
 * that receives output lines and is polled. The command source is set at the start of a test,
 * before the error is handled, and its effect is seen through files it creates.
 */
#include "ScriptingFixture.h"

#include "core/Print.h"
#include "scripting/LuaCalls.h"

#include <chrono>
#include <stdexcept>
#include <thread>

using namespace Vornek;
using ScriptingTest::ProcessEnded;

namespace
{
    class LuaErrors : public ScriptingTest::Fixture
    {
    protected:
        // The command runs apart from the test, so its file may appear late. The loop tries 200
        // times with 10 ms pauses, about two seconds, and the last check gives the answer.
        static bool WaitForFile(const std::filesystem::path& path)
        {
            for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return std::filesystem::exists(path);
        }
    };

    struct ParseCase
    {
        const char* message;
        const char* file;
        int line;
        const char* summary;
    };

    Core::LuaErrorCommand touchCommand{"touch", "\"$CurrentFile.line$CurrentLine\""};
}

TEST_F(LuaErrors, ParsingFindsFileLineAndSummary)
{
    const ParseCase cases[] = {
        {"sol: runtime error: [string \"/game/Source/main.lua\"]:12: attempt to call a nil value (global 'f')\n"
         "stack traceback:\n\t[C]: in ?",
         "/game/Source/main.lua", 12, "Attempt to call a nil value (global 'f')"},
        {"sol: syntax error: [string \"/game/a b.lua\"]:3: unexpected symbol near 'x'", "/game/a b.lua", 3,
         "Unexpected symbol near 'x'"},
        {"[sol3] An error occurred and has been passed to an error handler: sol: runtime error: [string \"/x.lua\"]:7: "
         "boom",
         "/x.lua", 7, "Boom"},
        {"sol: runtime error: engine says no\nstack traceback:", "", 0, "Engine says no"},
        {"[string \"/x.lua\"]:5: ends with a colon:", "/x.lua", 5, ""},
        {"[string \"unterminated", "", 0, "[string \"unterminated"},
        {"", "", 0, ""},
    };
    for (const ParseCase& c : cases)
    {
        const Core::LuaErrorLocation location = Core::ParseLuaError(c.message);
        EXPECT_EQ(location.file, c.file) << c.message;
        EXPECT_EQ(location.line, c.line) << c.message;
        EXPECT_EQ(location.summary, c.summary) << c.message;
    }
}

TEST_F(LuaErrors, ArgumentsAreSplitBeforeThePlaceholdersAreFilledIn)
{
    using Words = std::vector<std::string>;
    // A quoted part joins the unquoted characters touching it, so the file and line form one word.
    // Placeholders pass through untouched; filling them in afterwards means that spaces or quotes
    // in a path cannot split an argument.
    EXPECT_EQ(Core::SplitCommandArguments("-g \"$CurrentFile\":$CurrentLine \"$BaseDir\""),
              (Words{"-g", "$CurrentFile:$CurrentLine", "$BaseDir"}));
    // Tabs separate words like spaces do, runs of them count once, and a pair of quotes with
    // nothing between them still yields an empty word.
    EXPECT_EQ(Core::SplitCommandArguments("  a\t\"b c\"  \"\" d"), (Words{"a", "b c", "", "d"}));
    EXPECT_EQ(Core::SplitCommandArguments(""), Words{});
}

TEST_F(LuaErrors, TheErrorCommandGetsTheFileAsOneArgumentWithoutAShell)
{
    Core::SetLuaErrorCommandSource([] { return touchCommand; });
    // The name holds quotes, semicolons and $(...), which a shell would act on. Passed as a single
    // argument they are plain characters, so the file with the .line4 ending carries the whole
    // name.
    const std::string hostile = Write("it's \"odd\"; touch injected; $(touch subshell).lua", "");
    Core::HandleLuaError(String("sol: runtime error: [string \"" + hostile + "\"]:4: bad\nstack traceback:"));
    EXPECT_TRUE(WaitForFile(hostile + ".line4"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(folder / "injected"));
    EXPECT_FALSE(std::filesystem::exists("injected"));
    EXPECT_FALSE(std::filesystem::exists("subshell"));
    EXPECT_EQ(printed->seen.back(), "Error: Bad");
    // The full message is printed first and the short summary last, hence the look at the last but
    // one line.
    EXPECT_EQ(printed->seen.at(printed->seen.size() - 2),
              "sol: runtime error: [string \"" + hostile + "\"]:4: bad\nstack traceback:");
}

TEST_F(LuaErrors, NoCommandForAMissingFileNoReferenceOrAnEmptyCommand)
{
    Core::SetLuaErrorCommandSource([] { return touchCommand; });
    const std::string missing = (folder / "missing.lua").generic_string();
    // Three reasons to start nothing, one per call: the named file does not exist, the message has
    // no reference, and the command is empty although the file exists.
    Core::HandleLuaError(String("[string \"" + missing + "\"]:1: x"));
    Core::HandleLuaError(String("no reference at all"));
    const std::string present = Write("present.lua", "");
    Core::SetLuaErrorCommandSource([] { return Core::LuaErrorCommand{"", "\"$CurrentFile.line$CurrentLine\""}; });
    Core::HandleLuaError(String("[string \"" + present + "\"]:1: x"));
    // Absence means little right after the call, so a command started by mistake gets 200 ms to
    // leave its file.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(missing + ".line1"));
    EXPECT_FALSE(std::filesystem::exists(present + ".line1"));
    EXPECT_TRUE(Printed("Error: No reference at all"));
}

TEST_F(LuaErrors, ALongScriptPathShortenedByLuaIsFoundAgain)
{
    Core::SetLuaErrorCommandSource([] { return touchCommand; });
    const std::string deep = Write("a-rather-long-folder-name/and-another-long-one/deeper/still/Broken.lua", "\nerror('x')");
    EXPECT_THROW(RunScript(WString(deep)), ProcessEnded);
    EXPECT_TRUE(WaitForFile(deep + ".line2"));
}

TEST_F(LuaErrors, ACallErrorIsJoinedOnOneLineThenEndsTheProcess)
{
    lua_State* L = Core::GetMainLuaState();
    // Each line is trimmed before joining, so neither the outer spaces nor the tab before "third"
    // reach the report.
    lua_pushstring(L, " first \nsecond\n\tthird ");
    EXPECT_THROW(Core::ReportLuaCallError(), ProcessEnded);
    EXPECT_EQ(printed->seen.back(), "Error: first|second|third");
    lua_settop(L, 0);

    printed->seen.clear();
    lua_newtable(L);
    EXPECT_THROW(Core::ReportLuaCallError(), std::runtime_error) << "a table is not an error text";
    EXPECT_FALSE(Printed("Error: ")) << "the report itself prints nothing";
    lua_settop(L, 0);
}

TEST_F(LuaErrors, DebuggerOutputGoesToDebuggeePrintInQueueOrder)
{
    lua->script("seen = {} debuggee = { print = function(kind, line) seen[#seen + 1] = kind .. ':' .. line end }");
    const int height = lua_gettop(lua->lua_state());
    // Sending calls debuggee.print at once, while queued lines wait for the flush. That is why
    // `seen` holds one entry before it and three after.
    Core::SendLuaDebuggerOutput("now");
    Core::QueueLuaDebuggerOutput("first");
    // Joining the thread at once fixes the order: its line is queued after "first" and before the
    // flush.
    std::thread([] { Core::QueueLuaDebuggerOutput("from a thread"); }).join();
    EXPECT_EQ(lua->script("return #seen").get<int>(), 1);
    Core::FlushLuaDebuggerOutput();
    EXPECT_EQ(lua->script("return table.concat(seen, ',')").get<std::string>(), "log:now,log:first,log:from a thread");
    EXPECT_EQ(lua_gettop(lua->lua_state()), height);
}

TEST_F(LuaErrors, ADebuggerThatPrintsOrFailsDoesNotRecurseOrStopTheEngine)
{
    // The handler prints again and then raises an error. A count of 1 shows that the nested print
    // did not lead back into it, and the error does not reach the engine.
    lua->script("calls = 0 debuggee = { print = function(kind, line) calls = calls + 1 Print('again ' .. line) "
                "error('ignored') end }");
    Core::SendLuaDebuggerOutput("line");
    EXPECT_EQ(lua->get<int>("calls"), 1);
    // Here `print` is a number, so there is nothing to call, and the stack must still return to
    // its old height.
    lua->script("debuggee = { print = 5 }");
    const int height = lua_gettop(lua->lua_state());
    Core::SendLuaDebuggerOutput("nothing to call");
    EXPECT_EQ(lua_gettop(lua->lua_state()), height);
}

TEST_F(LuaErrors, PollingHonoursTheInterval)
{
    lua->script("polls = 0 debuggee = { poll = function() polls = polls + 1 end }");
    // The count goes to 1 here and to 2 with the default interval. The 100000 call is refused
    // because the last poll was just now, and -5 polls again, giving 3.
    Core::PollLuaDebugger(0);
    Core::PollLuaDebugger();
    EXPECT_EQ(lua->get<int>("polls"), 2) << "an interval of 0 polls every time";
    Core::PollLuaDebugger(100000);
    EXPECT_EQ(lua->get<int>("polls"), 2) << "the interval has not passed since the last poll";
    Core::PollLuaDebugger(-5);
    EXPECT_EQ(lua->get<int>("polls"), 3) << "a negative interval counts as 0";
}

TEST_F(LuaErrors, AFailingPollGoesThroughTheScriptsHandlerAndEndsTheProcess)
{
    // What LuaErrorHandler returns replaces the message, so the report shows its prefix. Level 0
    // keeps a position out of the text.
    lua->script("function LuaErrorHandler(message) return 'handled: ' .. message end "
                "debuggee = { poll = function() error('poll broke', 0) end }");
    EXPECT_THROW(Core::PollLuaDebugger(0), ProcessEnded);
    EXPECT_EQ(printed->seen.back(), "Error: handled: poll broke");
}
