/*
 * Runs scripts against the core bindings and checks both sides of the border: what Lua sees and
 * what reaches the C++ event queue, the script error reporter, the message boxes and standard
 * output. An emitted event goes to its listeners first and is queued only if none of them vetoes
 * it; WaitEvent then takes events out in order. Listeners, the reporter and the print hook live
 * outside the Lua state, so the fixture resets them around each test and drops the listeners
 * before it closes the state.
 */
#include "core/CoreState.h"
#include "core/Event.h"
#include "core/Events.h"
#include "core/MessageBoxes.h"
#include "core/Print.h"
#include "core/ScriptErrors.h"
#include "core/String.h"
#include "core/SystemServices.h"
#include "core/Timer.h"
#include "core/WString.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "math/iVec2.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"
#include "tests/support/LuaHarness.h"
#include "tests/support/MessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Vornek;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace
{
    // Filled by RememberScriptError and emptied in SetUp, so a test sees only the errors it
    // caused.
    std::vector<std::string> reportedErrors;

    void RememberScriptError(const String& text)
    {
        reportedErrors.push_back(text);
    }

    // A Lua state with the core runtime's bindings, as the engine's registry publishes them.
    class CoreLua : public ::testing::Test, protected Testing::LuaHarness
    {
    protected:
        void SetUp() override
        {
            // Drops listeners and queued events that an earlier test may have left, since a
            // leftover event would be the first one WaitEvent returns.
            Core::ReplaceCoreState(nullptr);
            reportedErrors.clear();
            Core::SetScriptErrorReporter(RememberScriptError);
            OpenLua();
            iVec2::BindClass(&*lua);
            Vec2::BindClass(&*lua);
            Vec3::BindClass(&*lua);
            Vec4::BindClass(&*lua);
            Mat4::BindClass(&*lua);
            Event::BindClass(&*lua);
            Timer::BindClass(&*lua);
            String::BindClass(&*lua);
            WString::BindClass(&*lua);
            Core::BindPrintFunctions(&*lua);
            Core::BindSystemServices(&*lua);
            Core::BindMessageBoxes(&*lua);
        }

        void TearDown() override
        {
            // Listeners hold Lua references: they go before the state closes.
            Core::ReplaceCoreState(nullptr);
            lua.reset();
            Core::SetScriptErrorReporter(nullptr);
            // A later print must not reach for the state that was just closed.
            Core::SetScriptPrintHook(nullptr);
        }

        void Run(const std::string& code) { lua->script(code); }
    };

    bool Contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }
}

TEST_F(CoreLua, EventConstantsAreIntegersAndOnlyNamedIdsArePublished)
{
    EXPECT_EQ(Eval<int>("EVENT_WINDOWCLOSE"), 1);
    EXPECT_EQ(Eval<int>("EVENT_TIMERTICK"), 13);
    EXPECT_EQ(Eval<int>("EVENT_WIDGETSELECT"), 22);
    EXPECT_EQ(Eval<int>("EVENT_ERROR"), 26);
    EXPECT_EQ(Eval<int>("EVENT_WIDGETDROP"), 37);
    EXPECT_EQ(Eval<int>("EVENT_STARTRENDERER"), 44);
    EXPECT_EQ(Eval<std::string>("math.type(EVENT_QUIT)"), "integer");
    // A name that was never published is an undefined global, which Lua reads as nil.
    for (const char* unpublished : {"EVENT_NONE", "EVENT_DROPFILE", "EVENT_KEYREPEAT", "EVENT_FILERENAME"})
        EXPECT_TRUE(Eval<bool>(std::string(unpublished) + " == nil")) << unpublished;
}

TEST_F(CoreLua, LuaListenersAreCalledNewestFirstAndFalseVetoes)
{
    Run(R"(
        calls = {}
        ListenEvent(EVENT_KEYDOWN, nil, function(e) calls[#calls + 1] = "older" end)
        ListenEvent(EVENT_KEYDOWN, nil, function(e) calls[#calls + 1] = "newer"; return false end)
        result = EmitEvent(EVENT_KEYDOWN)
    )");
    EXPECT_FALSE(Eval<bool>("result"));
    // The newer listener runs first and its false ends the delivery: the older one is not called,
    // and the event is not queued.
    EXPECT_EQ(Eval<int>("#calls"), 1);
    EXPECT_EQ(Eval<std::string>("calls[1]"), "newer");
    EXPECT_EQ(Core::GetCoreState().queue.Count(), 0u);
}

TEST_F(CoreLua, OnlyExactlyFalseVetoes)
{
    struct Case
    {
        const char* body;
        bool passes;
    };
    // Only the first returned value counts, so "false, 'more'" vetoes, while nil, 0 and the text
    // 'false' let the event pass.
    const Case cases[] = {
        {"", true}, {"return nil", true}, {"return true", true}, {"return 0", true},
        {"return 'false'", true}, {"return false, 'more'", false}, {"return false", false},
    };
    int id = 100;
    for (const auto& c : cases)
    {
        // A new id for each case keeps the listeners of earlier cases, some of which veto, out of
        // this one.
        ++id;
        Run("ListenEvent(" + std::to_string(id) + ", nil, function() " + c.body + " end)");
        EXPECT_EQ(EmitEvent(static_cast<EventId>(id)), c.passes) << c.body;
    }
}

TEST_F(CoreLua, ListenersGetAnEventCopyAndTheirExtra)
{
    const auto source = std::make_shared<Object>();
    lua->set("widget", source);
    Run(R"(
        seen = {}
        ListenEvent(EVENT_WIDGETACTION, widget, function(e, extra)
            seen.id, seen.data, seen.text, seen.extra, seen.same = e.id, e.data, e.text, extra, e.source == widget
            e.data = 99
        end, "the extra")
        ListenEvent(EVENT_WIDGETMENU, nil, function(e, extra) seen.noExtra = (extra == nil) end)
    )");
    // The arguments after the source are data, position x and y, size x and y, extra and text. The
    // text is UTF-16 here and reaches Lua as UTF-8.
    EmitEvent(EVENT_WIDGETACTION, source, 5, 0, 0, 0, 0, nullptr, u"caf\u00E9");
    EmitEvent(EVENT_WIDGETMENU);
    EXPECT_EQ(Eval<int>("seen.id"), EVENT_WIDGETACTION);
    EXPECT_EQ(Eval<int>("seen.data"), 5);
    EXPECT_EQ(Eval<std::string>("seen.text"), "caf\xC3\xA9");
    EXPECT_EQ(Eval<std::string>("seen.extra"), "the extra");
    EXPECT_TRUE(Eval<bool>("seen.same"));
    // A listener registered without an extra value gets nil for it.
    EXPECT_TRUE(Eval<bool>("seen.noExtra"));
    // The listener changed its own copy only.
    EXPECT_EQ(WaitEvent().data, 5);
}

TEST_F(CoreLua, AFailingListenerIsReportedOnceAndTheNextListenerStillRuns)
{
    Testing::MessageBoxRecorder boxes;
    // The failing listener is registered last and so runs first. Level 0 keeps Lua from putting
    // the script position in front of the message, so the text can be compared exactly.
    Run(R"(
        errors = {}
        ListenEvent(EVENT_ERROR, nil, function(e) errors[#errors + 1] = e.text end)
        ranAfter = false
        ListenEvent(EVENT_KEYDOWN, nil, function() ranAfter = true end)
        ListenEvent(EVENT_KEYDOWN, nil, function() error("listener broke", 0) end)
    )");
    CaptureStdout();
    // A listener that fails does not veto: the event still passes and is queued.
    EXPECT_TRUE(EmitEvent(EVENT_KEYDOWN));
    GetCapturedStdout();
    EXPECT_EQ(Eval<int>("#errors"), 1);
    EXPECT_EQ(Eval<std::string>("errors[1]"), "listener broke");
    EXPECT_EQ(reportedErrors, std::vector<std::string>{"listener broke"});
    // The error is raised while the key event is still being delivered, so the error event and its
    // printed message enter the queue ahead of it.
    EXPECT_TRUE(Eval<bool>("ranAfter"));
    // Queued: the error, the printed message, then the event itself.
    EXPECT_EQ(WaitEvent().id, EVENT_ERROR);
    EXPECT_EQ(WaitEvent().id, EVENT_PRINT);
    EXPECT_EQ(WaitEvent().id, EVENT_KEYDOWN);
    EXPECT_EQ(boxes.Shown().size(), 1u);
}

TEST_F(CoreLua, AnErrorValueThatIsNotTextIsAnUnknownLuaError)
{
    // A table is no text, so a fixed message stands in for it.
    Run("ListenEvent(EVENT_KEYDOWN, nil, function() error({}) end)");
    CaptureStdout();
    EmitEvent(EVENT_KEYDOWN);
    GetCapturedStdout();
    EXPECT_EQ(reportedErrors, std::vector<std::string>{"Unknown Lua error."});
}

TEST_F(CoreLua, AnErrorListenerThatFailsDoesNotRecurse)
{
    // The listener for errors raises an error itself. If that emitted another EVENT_ERROR, the
    // listener would call itself without end.
    Run(R"(
        count = 0
        ListenEvent(EVENT_ERROR, nil, function() count = count + 1; error("again", 0) end)
    )");
    CaptureStdout();
    EXPECT_THROW(RuntimeError(u"first"), std::runtime_error);
    GetCapturedStdout();
    EXPECT_EQ(Eval<int>("count"), 1);
    // Only the listener's own failure goes to the reporter; "first" reaches the caller as the
    // exception.
    EXPECT_EQ(reportedErrors, std::vector<std::string>{"again"});
}

TEST_F(CoreLua, WaitEventCountsWidgetItemsFromOne)
{
    Run(R"(
        heard = -1
        ListenEvent(EVENT_WIDGETSELECT, nil, function(e) heard = e.data end)
        EmitEvent(EVENT_WIDGETSELECT, nil, 0)
        EmitEvent(EVENT_WIDGETDESELECT, nil, 4)
        EmitEvent(EVENT_WIDGETACTION, nil, 4)
    )");
    // A listener gets the item number as it was emitted, counted from 0. Only WaitEvent called
    // from Lua adds 1.
    EXPECT_EQ(Eval<int>("heard"), 0);
    EXPECT_TRUE(Eval<bool>("PeekEvent()"));
    // Select 0 comes out as 1 and deselect 4 as 5, but the action's 4 is unchanged, because the
    // shift applies to item selection and not to other widget events.
    EXPECT_EQ(Eval<int>("WaitEvent().data"), 1);
    EXPECT_EQ(Eval<int>("WaitEvent().data"), 5);
    EXPECT_EQ(Eval<int>("WaitEvent().data"), 4);
    EXPECT_FALSE(Eval<bool>("PeekEvent()"));
}

TEST_F(CoreLua, EventRecordsFromScripts)
{
    const auto extra = std::make_shared<Object>();
    lua->set("thing", extra);
    // debug() returns a separate record: changing e.text afterwards leaves d.text at its old
    // value.
    Run(R"(
        e = Event(EVENT_MOUSEDOWN, nil, 2, iVec2(3, 4), iVec2(5, 6), thing, "caf\u{E9}")
        d = e:debug()
        blank = EventClass.new()
        e.text = "x\u{1F600}"
    )");
    EXPECT_EQ(Eval<int>("e.id"), EVENT_MOUSEDOWN);
    EXPECT_TRUE(Eval<bool>("e.source == nil"));
    EXPECT_EQ(Eval<int>("e.position.y"), 4);
    EXPECT_EQ(Eval<int>("e.size.x"), 5);
    EXPECT_TRUE(Eval<bool>("e.extra == thing"));
    // U+1F600 takes two UTF-16 units, a surrogate pair, and must come back as one four-byte UTF-8
    // sequence.
    EXPECT_EQ(Eval<std::string>("e.text"), "x\xF0\x9F\x98\x80");
    EXPECT_EQ(Eval<std::string>("d.text"), "caf\xC3\xA9");
    EXPECT_EQ(Eval<int>("d.data"), 2);
    EXPECT_EQ(Eval<int>("d.position.x"), 3);
    EXPECT_TRUE(Eval<bool>("d.source == nil and d.extra == thing"));
    EXPECT_EQ(Eval<int>("blank.id"), 0);
    EXPECT_EQ(Eval<std::string>("blank.text"), "");
    // The data may be left out, but the source may not: it has to be given even when it is nil, as
    // the next check shows.
    EXPECT_EQ(Eval<int>("Event(1, nil).data"), 0);
    EXPECT_TRUE(Contains(ErrorOf("Event(1)"), "sol: no matching function call"));
}

TEST_F(CoreLua, EmitEventForms)
{
    const auto source = std::make_shared<Object>();
    lua->set("widget", source);
    // The four forms are a finished event record, an id alone, an id with a position, and an id
    // with position, size and extra. With nil as source the event belongs to no object.
    Run(R"(
        EmitEvent(Event(EVENT_KEYDOWN, widget, 7))
        EmitEvent(EVENT_KEYUP)
        EmitEvent(EVENT_MOUSEMOVE, widget, 1, 10, 20)
        EmitEvent(EVENT_WINDOWSIZE, nil, 0, 1, 2, 300, 400, widget)
    )");
    const Event first = WaitEvent();
    EXPECT_EQ(first.id, EVENT_KEYDOWN);
    EXPECT_EQ(first.source, source);
    EXPECT_EQ(first.data, 7);
    EXPECT_EQ(WaitEvent().id, EVENT_KEYUP);
    const Event move = WaitEvent();
    EXPECT_EQ(move.position, iVec2(10, 20));
    const Event size = WaitEvent();
    EXPECT_EQ(size.size, iVec2(300, 400));
    EXPECT_EQ(size.extra, source);
    // A position needs both coordinates, so an x without a y matches no form.
    EXPECT_TRUE(Contains(ErrorOf("EmitEvent(1, nil, 0, 5)"), "sol: no matching function call"));
}

TEST_F(CoreLua, ListenersOfAClosedStateAreNeitherCalledNorReleasedThere)
{
    Run("ListenEvent(EVENT_KEYDOWN, nil, function() return false end, {})");
    // The listener and its extra table still refer to the state that closes here.
    lua.reset();
    // The listener would have vetoed with false, so true shows that it was not called.
    EXPECT_TRUE(EmitEvent(EVENT_KEYDOWN));
    // Dropping the listener now must not release its references in the closed state.
    Core::ReplaceCoreState(nullptr);
}

TEST_F(CoreLua, Timers)
{
    Run("t = CreateTimer(1000) blank = TimerClass.new()");
    EXPECT_EQ(Eval<std::string>("type(t)"), "userdata");
    const auto timer = Eval<std::shared_ptr<Timer>>("t");
    EXPECT_EQ(timer->GetInterval(), 1000);
    // A timer made with new() has the id -1, unlike one from CreateTimer, which takes an interval.
    EXPECT_EQ(Eval<std::shared_ptr<Timer>>("blank")->GetId(), -1);
    EXPECT_TRUE(Eval<bool>("t ~= blank"));
}

TEST_F(CoreLua, HexAndDecKeepAllSixtyFourBits)
{
    EXPECT_EQ(Eval<std::string>("Hex(255)"), "0xff");
    EXPECT_EQ(Eval<std::string>("Hex(0)"), "0x0");
    EXPECT_EQ(Eval<std::string>("Hex(-1)"), "0xffffffffffffffff");
    // This is 2^53 + 1, the first whole number a double cannot hold; a detour through a double
    // would lose the final 1.
    EXPECT_EQ(Eval<std::string>("Hex(9007199254740993)"), "0x20000000000001");
    EXPECT_EQ(Eval<std::string>("Hex(255.9)"), "0xff");
    // 2^63 is a float in Lua and one more than the largest lua_Integer, yet it keeps its bit
    // pattern.
    EXPECT_EQ(Eval<std::string>("Hex(2^63)"), "0x8000000000000000");
    EXPECT_EQ(Eval<lua_Integer>("Dec('ff')"), 255);
    EXPECT_EQ(Eval<lua_Integer>("Dec('20000000000001')"), 9007199254740993LL);
    // The minus sign has no effect on the result, while sixteen f digits fill all 64 bits and so
    // read as -1.
    EXPECT_EQ(Eval<lua_Integer>("Dec('-1')"), 1);
    EXPECT_EQ(Eval<lua_Integer>("Dec('ffffffffffffffff')"), -1);
    EXPECT_EQ(Eval<std::string>("math.type(Dec('ff'))"), "integer");
    EXPECT_EQ(Eval<std::string>("Hex(Dec('fedcba9876543210'))"), "0xfedcba9876543210");
}

TEST_F(CoreLua, SplitAndReplace)
{
    Run("parts = Split('a,,b', ',')");
    // The empty piece between the two commas is kept, so the parts can be matched by position.
    EXPECT_EQ(Eval<int>("#parts"), 3);
    EXPECT_EQ(Eval<std::string>("parts[1] .. '|' .. parts[2] .. '|' .. parts[3]"), "a||b");
    EXPECT_EQ(Eval<std::string>(R"(Replace('caf\u{E9} caf\u{E9}', '\u{E9}', 'e'))"), "cafe cafe");
}

TEST_F(CoreLua, PrintForms)
{
    CaptureStdout();
    // The second argument says whether a line break follows, and it defaults to true. Print(0.1,
    // false) therefore runs into the "true" of the next call.
    Run(R"(
        Print(5)
        Print(1.5)
        Print(123456789)
        Print(2^40 + 1, true)
        Print(0.1, false)
        Print(true)
        Print(false, true)
        Print("caf\u{E9}")
        Print("a", false)
        Print(nil)
        Print(Vec3(1, 2.5, -3))
        Print(Vec2(0.5, -2))
        Print(Vec4(1, 2, 3, 0.25))
        Print(Mat4())
    )");
    // An integer prints in full, but 2^40 + 1 is a float in Lua and prints with six significant
    // digits. A matrix prints its 16 numbers on one line.
    EXPECT_EQ(GetCapturedStdout(), "5\n1.5\n123456789\n1.09951e+12\n0.1true\nfalse\ncaf\xC3\xA9\nanil\n1, 2.5, -3\n"
                                   "0.5, -2\n1, 2, 3, 0.25\n1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1\n");
    // A value of another type matches no form.
    EXPECT_TRUE(Contains(ErrorOf("Print(iVec2(1, 2))"), "sol: no matching function call"));
    EXPECT_TRUE(Contains(ErrorOf("Print()"), "sol: no matching function call"));
}

TEST_F(CoreLua, AssertAndRuntimeErrorRaise)
{
    Testing::MessageBoxRecorder boxes;
    lua->set("thing", std::make_shared<Object>());
    CaptureStdout();
    // An object counts as true, and the message is used only when the assertion fails.
    EXPECT_EQ(ErrorOf("Assert(true) Assert(thing) Assert(thing, 'unused')"), "");
    EXPECT_TRUE(Contains(ErrorOf("Assert(false)"), "Assert failed."));
    EXPECT_TRUE(Contains(ErrorOf("Assert(1 == 2, 'numbers differ')"), "numbers differ"));
    EXPECT_TRUE(Contains(ErrorOf("RuntimeError('stop')"), "stop"));
    GetCapturedStdout();
    // nil matches none of the forms, so the call fails before Assert runs and shows no box. The
    // three boxes come from the two failed assertions and RuntimeError.
    EXPECT_TRUE(Contains(ErrorOf("Assert(nil)"), "sol: no matching function call"));
    EXPECT_EQ(boxes.Shown().size(), 3u);
}

TEST_F(CoreLua, TheScriptDebuggerGetsEachPrintedLineOnce)
{
    // The debugger's print function prints too. Its "echo" reaches standard output but is not
    // passed back to the debugger, which would otherwise recurse.
    Run(R"(
        logged = {}
        debuggee = { print = function(kind, line) logged[#logged + 1] = kind .. ":" .. line; Print("echo") end }
    )");
    CaptureStdout();
    Print("hello");
    EXPECT_EQ(GetCapturedStdout(), "hello\necho\n");
    EXPECT_EQ(Eval<int>("#logged"), 1);
    EXPECT_EQ(Eval<std::string>("logged[1]"), "log:hello");
    // A failing debugger is ignored; one that is not a table is skipped.
    Run("debuggee = { print = function() error('broken') end }");
    CaptureStdout();
    // An error in the debugger must not reach the code that prints, nor keep the line from being
    // written.
    EXPECT_NO_THROW(Print("still printed"));
    Run("debuggee = 5");
    Print("and again");
    EXPECT_EQ(GetCapturedStdout(), "still printed\nand again\n");
}

TEST_F(CoreLua, MessageBoxFormsTakeDefaults)
{
    Testing::MessageBoxRecorder boxes(Platform::MessageBoxAnswer::Ok);
    // Confirm's third argument asks for the warning look; Notify leaves title and warning at their
    // defaults.
    Run("Notify('x') ok = Confirm('sure?', 'T', true) answer = Proceed('go?', 'T')");
    const auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "x");
    EXPECT_EQ(shown[0].title, "");
    EXPECT_FALSE(shown[0].warning);
    EXPECT_TRUE(shown[1].warning);
    EXPECT_TRUE(Eval<bool>("ok"));
    // The recorder answers Ok to each box, which Confirm returns as true and Proceed as the number
    // 0.
    EXPECT_EQ(Eval<int>("answer"), 0);
    EXPECT_TRUE(Contains(ErrorOf("Notify()"), "sol: no matching function call"));
    // A number is not accepted as the third argument.
    EXPECT_TRUE(Contains(ErrorOf("Notify('x', 'y', 1)"), "sol: no matching function call"));
}

TEST_F(CoreLua, SystemServices)
{
    EXPECT_EQ(Eval<std::string>("math.type(Millisecs())"), "integer");
    EXPECT_GE(Eval<lua_Integer>("CurrentTime()"), 0);
    // A UUID in text form has 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(Eval<int>("#Uuid()"), 36);
    EXPECT_GT(Eval<lua_Integer>("GetMemoryUsage()"), 0);
    EXPECT_EQ(ErrorOf("Sleep(1)"), "");
}
