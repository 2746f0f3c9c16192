// A combo box on a shown window of the X server, used through the X test extension: its popup is a real window
// mapped under the field, and a row clicked or keyed on the screen becomes the selection.

#include "core/CoreState.h"
#include "core/Events.h"
#include "gui/ComboBox.h"
#include "gui/Interface.h"
#include "gui/KeyCode.h"
#include "gui/ListBox.h"
#include "gui/Window.h"

// gtest comes before the X11 headers, whose macros would clash with it.
#include <gtest/gtest.h>

#include "../support/SetUpByScript.h"

#include "SyntheticInput.h"

#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace Vornek;
using Vornek::Tests::SyntheticInput;

namespace
{
    // Collects the select, open and close events of one widget as (id, data) pairs in the order
    // they arrive. It is an Object so that it can travel as the extra argument of ListenEvent.
    struct Recorder : Object
    {
        std::vector<std::pair<int, int>> seen;
        std::shared_ptr<Object> source;

        static bool Record(const Event& event, std::shared_ptr<Object> extra)
        {
            // The cast is unchecked: the extra object given to ListenEvent must be a Recorder.
            auto self = static_cast<Recorder*>(extra.get());
            if (event.source == self->source &&
                (event.id == EVENT_WIDGETSELECT || event.id == EVENT_WIDGETOPEN || event.id == EVENT_WIDGETCLOSE))
                self->seen.emplace_back(event.id, event.data);
            return true;
        }
    };

    class ComboBoxPopupDisplay : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The test runs on a core state of its own; the one in place before is kept for
            // TearDown to put back.
            previous = Core::ReplaceCoreState(nullptr);
            // A connection separate from the one the window uses, for sending input and for asking
            // the server about windows.
            x = XOpenDisplay(nullptr);
            ASSERT_NE(x, nullptr);
            // Low on the right, away from where popups of tests running beside this one open.
            window = CreateWindow("combo", 860, 700, 320, 200, std::shared_ptr<Vornek::Display>(),
                                  WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
            ASSERT_NE(window, nullptr);
            ui = CreateInterface(window);
            Pump([] { return false; }, 100);
        }

        void TearDown() override
        {
            // Interface and window are released while the state they were made under is still in
            // place. Queued events can hold a widget or window as their source, so the queue is
            // emptied before the earlier state returns. The null checks cover a SetUp that stopped
            // early.
            ui.reset();
            if (window)
                window->interfaces.clear();
            window.reset();
            FlushEvents();
            if (x)
                XCloseDisplay(x);
            Core::ReplaceCoreState(previous);
        }

        // Handles window messages about every 5 ms until the condition holds or the time is up,
        // then asks it one last time. A condition that stays false turns this into a plain wait
        // that keeps the window responsive.
        bool Pump(const std::function<bool()>& done, int milliseconds = 10000)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            while (std::chrono::steady_clock::now() < end)
            {
                window->PollMessages();
                if (done())
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return done();
        }

        void MoveTo(const iVec2& screen)
        {
            // Screen -1 means the screen the pointer is on. Xlib buffers requests, so without the
            // flush the motion could sit unsent while the test waits for its effect.
            input.motion(x, -1, screen.x, screen.y, 0);
            XFlush(x);
        }

        void ClickAt(const iVec2& screen)
        {
            MoveTo(screen);
            // Gives the window time to handle the motion before the button goes down. After the
            // click nothing is pumped, so the caller has to wait for the result.
            Pump([] { return false; }, 50);
            input.button(x, 1, True, 0);
            input.button(x, 1, False, 0);
            XFlush(x);
        }

        void Press(KeySym symbol)
        {
            // The extension takes key codes, which depend on the server's keyboard map, so the
            // symbol is translated first.
            input.key(x, XKeysymToKeycode(x, symbol), True, 0);
            input.key(x, XKeysymToKeycode(x, symbol), False, 0);
            XFlush(x);
        }

        // The middle of a row of the open popup, on the screen.
        static iVec2 RowOnScreen(ComboBox& combo, int row)
        {
            // Four pixels below the top of the row, less the distance the list is scrolled.
            const iVec2 inpopup = combo.list->GetPosition(true) +
                                  iVec2(20, row * combo.list->GetItemHeight() - combo.list->scrollOffset + 4);
            return TransformCoord(inpopup, combo.popupWindow, nullptr);
        }

        static const SyntheticInput input;
        std::shared_ptr<Core::CoreState> previous;
        ::Display* x = nullptr;
        // Qualified because the X11 headers declare a global Window too, as they do for Display.
        std::shared_ptr<Vornek::Window> window;
        std::shared_ptr<Interface> ui;
    };

    const SyntheticInput ComboBoxPopupDisplay::input;
}

TEST_F(ComboBoxPopupDisplay, ARowChosenOnTheScreenBecomesTheSelection)
{
    if (!input.Ready())
        VORNEK_SKIP_UNLESS_SET_UP("the X test extension library is missing");
    const auto combo = CreateComboBox(20, 20, 150, 24, ui->root);
    ASSERT_TRUE(combo);
    for (const char* name : {"Red", "Green", "Blue", "Cyan", "Magenta"})
        combo->AddItem(name);
    auto recorder = std::make_shared<Recorder>();
    recorder->source = combo;
    ListenEvent(EVENT_NONE, combo, &Recorder::Record, recorder);

    // (30, 30) is 10 pixels inside the field, which starts at (20, 20).
    ClickAt(TransformCoord(iVec2(30, 30), window, nullptr));
    ASSERT_TRUE(Pump([&] { return combo->open; }));

    // The popup is a mapped window of its own, under the field and overlapping its bottom border.
    const auto handle = ::Window(combo->popupWindow->GetHandle());
    // The open flag can be set before the server has mapped the window, so the server is polled
    // for the state.
    ASSERT_TRUE(Pump([&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(x, handle, &attributes) && attributes.map_state == IsViewable;
    })) << "the popup window is mapped";
    int rootx = 0, rooty = 0;
    ::Window child = 0;
    XTranslateCoordinates(x, handle, DefaultRootWindow(x), 0, 0, &rootx, &rooty, &child);
    const iVec2 field = TransformCoord(iVec2(20, 20), window, nullptr);
    // The field is 24 high, so an offset of 23 puts the popup's first line over the field's bottom
    // border.
    EXPECT_EQ(iVec2(rootx, rooty), field + iVec2(0, 23));

    MoveTo(RowOnScreen(*combo, 2));
    // The result is not asserted: this gives the highlight up to half a second to follow the
    // pointer, and the click below decides the test.
    Pump([&] { return combo->list->GetSelectedItem() == 2; }, 500);
    ClickAt(RowOnScreen(*combo, 2));
    ASSERT_TRUE(Pump([&] { return !combo->open; }));
    EXPECT_EQ(combo->GetSelectedItem(), 2);
    // The same handle must still answer, so the popup is unmapped and not destroyed when it
    // closes.
    EXPECT_TRUE(Pump([&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(x, handle, &attributes) && attributes.map_state != IsViewable;
    }));

    // Keys reach the popup's list wherever the window system sends them: Down twice, then Return.
    window->Activate();
    ClickAt(TransformCoord(iVec2(30, 30), window, nullptr));
    ASSERT_TRUE(Pump([&] { return combo->open; }));
    // Parks the pointer near the window's lower right corner, away from the field and list, so
    // that hovering does not disturb the highlight while the keys move it.
    MoveTo(TransformCoord(iVec2(300, 180), window, nullptr));
    Pump([] { return false; }, 50);
    // The popup opens on row 2, the selection so far; two steps down reach 4 and Return takes it.
    Press(XK_Down);
    Press(XK_Down);
    Press(XK_Return);
    ASSERT_TRUE(Pump([&] { return !combo->open; }));
    EXPECT_EQ(combo->GetSelectedItem(), 4);
    // The row taken by mouse closes the popup without a close event, while the one taken with
    // Return is followed by one.
    EXPECT_EQ(recorder->seen, (std::vector<std::pair<int, int>>{{EVENT_WIDGETOPEN, 0},
                                                                {EVENT_WIDGETSELECT, 2},
                                                                {EVENT_WIDGETOPEN, 0},
                                                                {EVENT_WIDGETSELECT, 4},
                                                                {EVENT_WIDGETCLOSE, 0}}));
}
