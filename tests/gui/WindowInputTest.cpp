// The message handling of windows against the recording window system: clicks, wheel, keys, characters, capture,
// focus, sizes and drops.

#include "FakeWindowSystem.h"

#include "core/Events.h"
#include "gui/Window.h"

#include <gtest/gtest.h>

using namespace Vornek;
using namespace Vornek::Tests;
using Kind = Platform::WindowMessageKind;

namespace
{
    // Fields not given here keep the defaults of WindowMessage; tests fill in what their kind of
    // message needs.
    Platform::WindowMessage Message(Kind kind, int x = 0, int y = 0)
    {
        Platform::WindowMessage message;
        message.kind = kind;
        message.x = x;
        message.y = y;
        return message;
    }

    Platform::WindowMessage Button(Kind kind, int button, int x, int y)
    {
        auto message = Message(kind, x, y);
        message.button = button;
        return message;
    }

    Platform::WindowMessage Key(Kind kind, int key)
    {
        auto message = Message(kind);
        message.key = key;
        return message;
    }

    class WindowInput : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            window = CreateWindow("input", 0, 0, 400, 300, system.Primary(), WINDOW_TITLEBAR);
            ASSERT_NE(window, nullptr);
            // The window system's last created window, so it has to be read before another
            // CreateWindow changes it. The pointer does not own the window.
            native = system.last;
            recorder = EventRecorder::On(window);
            // Creating the window may log calls of its own; clearing the log leaves only what the
            // test causes.
            system.log.clear();
        }

        // Hands the message straight to the fixture's native window, as if the system had
        // delivered it.
        void Send(const Platform::WindowMessage& message) { native->Send(message); }

        FakeWindowSystem system;
        std::shared_ptr<Window> window;
        FakeNativeWindow* native = nullptr;
        std::shared_ptr<EventRecorder> recorder;
    };
}

// A DoubleClick message stands for the second press, so it gives EVENT_MOUSEDOWN and then
// EVENT_DOUBLECLICK. The next ButtonDown at that same pixel adds EVENT_TRIPLECLICK and uses up the
// remembered point, so a further press is single again.
TEST_F(WindowInput, ClicksCountDoubleAndTripleOnlyAtThePixelOfTheDoubleClick)
{
    struct Case
    {
        const char* name;
        std::vector<Platform::WindowMessage> messages;
        std::vector<int> events;
    };
    const int L = MOUSE_LEFT;
    const std::vector<Case> cases = {
        {"press, double click, press at the same pixel",
         {Button(Kind::ButtonDown, L, 10, 10), Button(Kind::ButtonUp, L, 10, 10), Button(Kind::DoubleClick, L, 10, 10),
          Button(Kind::ButtonUp, L, 10, 10), Button(Kind::ButtonDown, L, 10, 10)},
         {EVENT_MOUSEDOWN, EVENT_MOUSEUP, EVENT_MOUSEDOWN, EVENT_DOUBLECLICK, EVENT_MOUSEUP, EVENT_MOUSEDOWN,
          EVENT_TRIPLECLICK}},
        {"third press one pixel away",
         {Button(Kind::ButtonDown, L, 10, 10), Button(Kind::DoubleClick, L, 10, 10), Button(Kind::ButtonDown, L, 11, 10)},
         {EVENT_MOUSEDOWN, EVENT_MOUSEDOWN, EVENT_DOUBLECLICK, EVENT_MOUSEDOWN}},
        {"a fifth press after the triple click is single",
         {Button(Kind::DoubleClick, L, 5, 5), Button(Kind::ButtonDown, L, 5, 5), Button(Kind::DoubleClick, L, 5, 5),
          Button(Kind::ButtonDown, L, 5, 5), Button(Kind::ButtonDown, L, 5, 5)},
         {EVENT_MOUSEDOWN, EVENT_DOUBLECLICK, EVENT_MOUSEDOWN, EVENT_TRIPLECLICK, EVENT_MOUSEDOWN, EVENT_DOUBLECLICK,
          EVENT_MOUSEDOWN, EVENT_TRIPLECLICK, EVENT_MOUSEDOWN}},
        {"other buttons count on their own",
         {Button(Kind::DoubleClick, MOUSE_RIGHT, 5, 5), Button(Kind::ButtonDown, L, 5, 5)},
         {EVENT_MOUSEDOWN, EVENT_DOUBLECLICK, EVENT_MOUSEDOWN}},
    };
    for (const auto& test : cases)
    {
        // Click counting carries over from one message to the next, so each case gets its own
        // window to start from nothing.
        auto fresh = CreateWindow("clicks", 0, 0, 200, 200, system.Primary(), WINDOW_TITLEBAR);
        auto* target = system.last;
        auto events = EventRecorder::On(fresh);
        for (const auto& message : test.messages)
            target->Send(message);
        EXPECT_EQ(events->Ids(), test.events) << test.name;
    }
}

// Hits are separate from the held state: reading a hit clears it, while MouseDown follows the
// button until it is released.
TEST_F(WindowInput, ButtonsCaptureTheMouseAndKeepTheirTables)
{
    Send(Button(Kind::ButtonDown, MOUSE_LEFT, 3, 4));
    EXPECT_TRUE(window->MouseDown(MOUSE_LEFT));
    EXPECT_TRUE(window->KeyHit(KEY_LBUTTON)) << "a click counts as a hit of the button's key";
    // Only the hit is passed on to the key table. The button's key does not read as held, although
    // the button itself does.
    EXPECT_FALSE(window->KeyDown(KEY_LBUTTON));
    Send(Button(Kind::ButtonUp, MOUSE_LEFT, 3, 4));
    EXPECT_FALSE(window->MouseDown(MOUSE_LEFT));
    EXPECT_TRUE(window->MouseHit(MOUSE_LEFT));
    EXPECT_FALSE(window->MouseHit(MOUSE_LEFT)) << "a hit is taken once";

    // The second press of a double click is a press: it captures and holds the button down.
    Send(Button(Kind::DoubleClick, MOUSE_LEFT, 3, 4));
    EXPECT_TRUE(window->MouseDown(MOUSE_LEFT));
    EXPECT_TRUE(window->MouseHit(MOUSE_LEFT));
    Send(Button(Kind::ButtonUp, MOUSE_LEFT, 3, 4));
    // Two full pairs show that the press inside a double click captures as well; otherwise the
    // second release would have no capture before it.
    EXPECT_EQ(system.log, (std::vector<std::string>{"capture", "release", "capture", "release"}));

    Send(Button(Kind::ButtonDown, MOUSE_EXTRA1, 1, 1));
    Send(Button(Kind::ButtonDown, MOUSE_EXTRA2, 1, 1));
    ASSERT_GE(recorder->events.size(), 2u);
    // MOUSE_EXTRA1 reports 6 and MOUSE_EXTRA2 reports 5, so the numbers run against the order of
    // the names.
    EXPECT_EQ(recorder->events[recorder->events.size() - 2].data, 6);
    EXPECT_EQ(recorder->events.back().data, 5);
    EXPECT_FALSE(window->MouseDown(7)) << "codes outside the table read up";
}

// A delta of 120 is one notch and is reported in hundredths with the sign turned: 120 gives -100
// and -240 gives 200. Two turns of 30 give -25 each; at -0.25 there is no EVENT_MOUSEWHEEL yet,
// and at -0.5 it comes with -1, while the position itself stays at the exact fraction.
TEST_F(WindowInput, WheelTurnsMoveThePositionByNotchesAndQueueTheDeltaOnce)
{
    struct Case
    {
        std::vector<int> deltas;
        std::vector<std::pair<int, int>> events; // id, data
        float position;
    };
    const std::vector<Case> cases = {
        {{120}, {{EVENT_MOUSEWHEELDELTA, -100}, {EVENT_MOUSEWHEELDELTA, -100}, {EVENT_MOUSEWHEEL, -1}}, -1.0f},
        {{-240}, {{EVENT_MOUSEWHEELDELTA, 200}, {EVENT_MOUSEWHEELDELTA, 200}, {EVENT_MOUSEWHEEL, 2}}, 2.0f},
        {{30, 30},
         {{EVENT_MOUSEWHEELDELTA, -25}, {EVENT_MOUSEWHEELDELTA, -25}, {EVENT_MOUSEWHEELDELTA, -25},
          {EVENT_MOUSEWHEELDELTA, -25}, {EVENT_MOUSEWHEEL, -1}},
         -0.5f},
    };
    for (const auto& test : cases)
    {
        auto fresh = CreateWindow("wheel", 0, 0, 200, 200, system.Primary(), WINDOW_TITLEBAR);
        auto* target = system.last;
        // A recorder on no particular window hears events from every source, which is why the loop
        // below picks out the two wheel kinds.
        auto all = EventRecorder::On(nullptr);
        // Empties the queue of events from creating the window, so that the count at the end
        // covers this case alone.
        FlushEvents();
        for (int delta : test.deltas)
        {
            auto message = Message(Kind::Wheel, 7, 8);
            message.delta = delta;
            target->Send(message);
        }
        std::vector<std::pair<int, int>> seen;
        for (const auto& event : all->events)
        {
            if (event.id == EVENT_MOUSEWHEEL || event.id == EVENT_MOUSEWHEELDELTA)
                seen.emplace_back(event.id, event.data);
        }
        EXPECT_EQ(seen, test.events) << test.deltas.front();
        EXPECT_FLOAT_EQ(fresh->GetMouseAxis().z, test.position);
        // Listeners hear each delta twice, but only one of the two may reach the queue. A program
        // reading the queue would otherwise scroll twice as far.
        int queued = 0;
        while (PeekEvent())
            queued += WaitEvent().id == EVENT_MOUSEWHEELDELTA ? 1 : 0;
        EXPECT_EQ(queued, int(test.deltas.size())) << "each turn is queued once";
    }
}

// The second KeyDown comes without a KeyUp between, so the key table still has the key held and
// the event becomes EVENT_KEYREPEAT. Holding the key gives one hit, taken by the first KeyHit.
TEST_F(WindowInput, KeysRepeatFromTheTableAndHitsAreTakenOnce)
{
    Send(Key(Kind::KeyDown, KEY_A));
    Send(Key(Kind::KeyDown, KEY_A));
    EXPECT_TRUE(window->KeyDown(KEY_A));
    EXPECT_TRUE(window->KeyHit(KEY_A));
    EXPECT_FALSE(window->KeyHit(KEY_A));
    Send(Key(Kind::KeyUp, KEY_A));
    EXPECT_FALSE(window->KeyDown(KEY_A));
    Send(Key(Kind::KeyDown, KEY_ALT));
    EXPECT_EQ(recorder->Ids(), (std::vector<int>{EVENT_KEYDOWN, EVENT_KEYREPEAT, EVENT_KEYUP, EVENT_KEYDOWN}));
    EXPECT_EQ(recorder->events.back().data, 18);
    // Key codes outside the table, above or below, read as not pressed instead of reaching past
    // its ends.
    EXPECT_FALSE(window->KeyDown(300));
    EXPECT_FALSE(window->KeyHit(-1));
}

TEST_F(WindowInput, CharactersPassPrintableTextAndTheEditingControlCharacters)
{
    // The control codes let through are copy (3), backspace (8), paste (22), cut (24), undo (26)
    // and delete (127), while tab, return and escape are held back. 0xD83D is half of a surrogate
    // pair: it has to pass alone, since a character beyond 16 bits arrives as two messages.
    const std::vector<std::pair<char16_t, bool>> cases = {
        {u'a', true}, {u' ', true}, {0x00E9, true}, {0xD83D, true}, {3, true}, {8, true}, {22, true}, {24, true},
        {26, true},   {127, true},  {9, false},    {13, false},    {27, false}, {1, false}, {0, false}};
    for (const auto& [character, delivered] : cases)
    {
        recorder->events.clear();
        auto message = Message(Kind::Character);
        message.character = character;
        Send(message);
        // Fatal on purpose: the checks below index the first event.
        ASSERT_EQ(recorder->events.size(), delivered ? 1u : 0u) << int(character);
        if (delivered)
        {
            EXPECT_EQ(recorder->events[0].id, EVENT_KEYCHAR);
            EXPECT_EQ(recorder->events[0].data, int(character));
        }
    }
}

// The two moves go to the same point, so only the first becomes an event. The visible interface
// gets the move but not the close request, which reaches the recorder alone.
TEST_F(WindowInput, InterfacesSeeWindowEventsFirstUnlessHidden)
{
    auto shown = std::make_shared<RecordingInterface>();
    auto hidden = std::make_shared<RecordingInterface>();
    hidden->SetHidden(true);
    window->interfaces = {shown, hidden};
    Send(Message(Kind::MouseMove, 5, 6));
    Send(Message(Kind::MouseMove, 5, 6));
    Send(Message(Kind::Close));
    EXPECT_EQ(shown->ids, (std::vector<int>{EVENT_MOUSEMOVE})) << "a close request is a global event";
    EXPECT_TRUE(hidden->ids.empty());
    EXPECT_EQ(recorder->Ids(), (std::vector<int>{EVENT_MOUSEMOVE, EVENT_WINDOWCLOSE}))
        << "a move to the same point is not repeated";
    // Reading the close request also clears it, so the second call gives false.
    EXPECT_TRUE(window->Closed());
    EXPECT_FALSE(window->Closed());
    window->interfaces.clear();
}

TEST_F(WindowInput, SizeEventsOnlyWhenTheClientSizeChanges)
{
    auto size = [&](int width, int height, Platform::WindowSizeState state) {
        auto message = Message(Kind::Size);
        message.width = width;
        message.height = height;
        message.sizestate = state;
        Send(message);
    };
    // The size the window was created with is the baseline: a message that repeats it must stay
    // silent.
    const iVec2 client = window->ClientSize();
    size(client.x, client.y, Platform::WindowSizeState::Restored);
    EXPECT_TRUE(recorder->events.empty());
    size(500, 400, Platform::WindowSizeState::Restored);
    size(500, 400, Platform::WindowSizeState::Restored);
    // The size is unchanged, so no event follows, yet the minimised state must still be taken
    // over.
    size(500, 400, Platform::WindowSizeState::Minimised);
    EXPECT_TRUE(window->Minimized());
    size(800, 600, Platform::WindowSizeState::Maximised);
    EXPECT_TRUE(window->Maximized());
    EXPECT_FALSE(window->Minimized());
    // Five messages, two events: only the steps to 500 x 400 and to 800 x 600 changed the size.
    ASSERT_EQ(recorder->Ids(), (std::vector<int>{EVENT_WINDOWSIZE, EVENT_WINDOWSIZE}));
    EXPECT_EQ(recorder->events[0].size, iVec2(500, 400));
    EXPECT_EQ(recorder->events[1].size, iVec2(800, 600));
}

// The key and button releases may go to another window once this one has lost the focus or is
// hidden. Without the clearing, they would read as held until pressed and released here again.
TEST_F(WindowInput, LosingTheFocusOrHidingClearsHeldKeys)
{
    Send(Key(Kind::KeyDown, KEY_SHIFT));
    Send(Button(Kind::ButtonDown, MOUSE_LEFT, 1, 1));
    Send(Message(Kind::FocusLost));
    EXPECT_FALSE(window->KeyDown(KEY_SHIFT));
    EXPECT_FALSE(window->MouseDown(MOUSE_LEFT));
    EXPECT_EQ(recorder->Ids({EVENT_WINDOWDESELECT}), (std::vector<int>{EVENT_WINDOWDESELECT}));

    Send(Key(Kind::KeyDown, KEY_SPACE));
    window->Hide();
    EXPECT_FALSE(window->KeyDown(KEY_SPACE));
    // The untaken hit is dropped as well, so a press from before hiding does not show up later.
    EXPECT_FALSE(window->KeyHit(KEY_SPACE));
}

TEST_F(WindowInput, FocusMovesTheSelectionBetweenWindows)
{
    auto other = CreateWindow("other", 0, 0, 100, 100, system.Primary(), WINDOW_TITLEBAR);
    auto* othernative = system.last;
    auto all = EventRecorder::On(other);
    // Creating the second window may already have sent events to the first; only those from the
    // focus messages count here.
    recorder->events.clear();
    Send(Message(Kind::FocusGained));
    // No FocusLost is sent to the first window. Its deselect event has to come from the other
    // window gaining the focus.
    othernative->Send(Message(Kind::FocusGained));
    EXPECT_EQ(recorder->Ids({EVENT_WINDOWSELECT, EVENT_WINDOWDESELECT}),
              (std::vector<int>{EVENT_WINDOWSELECT, EVENT_WINDOWDESELECT}));
    EXPECT_EQ(all->Ids({EVENT_WINDOWSELECT}), (std::vector<int>{EVENT_WINDOWSELECT}));
}

TEST_F(WindowInput, DroppedFilesArriveInOrderAtTheDropPoint)
{
    auto target = CreateWindow("drop", 0, 0, 100, 100, system.Primary(), WINDOW_TITLEBAR | WINDOW_ACCEPTFILES);
    auto* targetnative = system.last;
    auto events = EventRecorder::On(target);
    // Each file comes as a message of its own and gives an event of its own. The space and the
    // non-ASCII letter check that a path is neither split nor garbled on its way from UTF-8 to
    // WString.
    for (const char* path : {"/tmp/a.txt", "/tmp/b c.txt", "/tmp/ü.png"})
    {
        auto message = Message(Kind::DropFile, 12, 34);
        message.text = path;
        targetnative->Send(message);
        // A window that does not accept files ignores drops.
        native->Send(message);
    }
    // Fatal, because the lines below index the events.
    ASSERT_EQ(events->events.size(), 3u);
    EXPECT_EQ(events->events[2].text, WString("/tmp/ü.png"));
    EXPECT_EQ(events->events[1].position, iVec2(12, 34));
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(WindowInput, ScaleChangeUpdatesTheDisplayAndReportsPercent)
{
    auto message = Message(Kind::ScaleChange, 10, 20);
    message.dpi = 144;
    message.width = 300;
    message.height = 200;
    Send(message);
    ASSERT_EQ(recorder->Ids(), (std::vector<int>{EVENT_WINDOWDPICHANGED}));
    // 144 dpi against the standard 96 is 1.5, reported as 150 percent.
    EXPECT_EQ(recorder->events[0].data, 150);
    EXPECT_EQ(recorder->events[0].size, iVec2(300, 200));
    // The display's own value must follow too, or later reads of its dpi would disagree with the
    // event.
    EXPECT_EQ(window->GetDisplay()->GetDpi(), 144);
}

TEST_F(WindowInput, MouseLeaveReportsThePointerInClientCoordinates)
{
    // The pointer is set in screen coordinates, 15 and 25 pixels from the client area's origin.
    // Leaving reports first the leave and then a move, whose position must have that origin taken
    // off again: (15, 25).
    native->pointer = {native->ClientRect().x + 15, native->ClientRect().y + 25, 0, 0};
    Send(Message(Kind::MouseLeave));
    ASSERT_EQ(recorder->Ids(), (std::vector<int>{EVENT_MOUSELEAVE, EVENT_MOUSEMOVE}));
    EXPECT_EQ(recorder->events[1].position, iVec2(15, 25));
    window->SetMousePosition(1, 2);
    EXPECT_EQ(window->GetMousePosition(), iVec3(1, 2, 0));
}

// Both motions add up, to 60 and -20, and the argument of GetMouseAxis divides the sum: 60 / 10 =
// 6 and, with the default of 1000, 0.06. Reading leaves the sum alone, as the second call shows;
// only FlushMouse sets it back to zero.
TEST_F(WindowInput, RawMotionAccumulatesUntilFlushed)
{
    auto motion = Message(Kind::RawMotion);
    motion.motionx = 30;
    motion.motiony = -10;
    Send(motion);
    Send(motion);
    const Vec3 tenths = window->GetMouseAxis(10);
    EXPECT_NEAR(tenths.x, 6.0f, 1e-5f);
    EXPECT_NEAR(tenths.y, -2.0f, 1e-5f);
    const Vec3 thousandths = window->GetMouseAxis();
    EXPECT_NEAR(thousandths.x, 0.06f, 1e-6f);
    EXPECT_NEAR(thousandths.y, -0.02f, 1e-6f);
    window->FlushMouse();
    EXPECT_EQ(window->GetMouseAxis().x, 0.0f);
}
