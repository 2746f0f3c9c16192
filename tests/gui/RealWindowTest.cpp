// Windows on the X server: opening, painting to the screen, resizing, and synthetic pointer and key input.

#include "core/Events.h"
#include "gui/ComboBox.h"
#include "gui/Display.h"
#include "gui/Interface.h"
#include "gui/Panel.h"
#include "gui/TextField.h"
#include "gui/Window.h"
#include "core/MessageBoxes.h"
#include "platform/CustomCursor.h"
#include "platform/HeldInput.h"
#include "platform/MessageBox.h"

// gtest comes before the X11 headers, whose macros would clash with it.
#include <gtest/gtest.h>

#include "../support/SetUpByScript.h"

#include "SyntheticInput.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <atomic>
#include <thread>

using namespace Vornek;
using Vornek::Tests::SyntheticInput;

namespace
{
    struct Recorder : Object
    {
        std::vector<Event> events;
        static bool Record(const Event& event, std::shared_ptr<Object> extra)
        {
            static_cast<Recorder*>(extra.get())->events.push_back(event);
            return true;
        }
        bool Has(EventId id, int data) const
        {
            return std::any_of(events.begin(), events.end(),
                               [&](const Event& e) { return e.id == id && e.data == data; });
        }
    };

    bool PaintTeal(const Event& event, std::shared_ptr<Object>)
    {
        auto window = std::dynamic_pointer_cast<Vornek::Window>(event.source);
        window->SetColor(0, 128, 128);
        window->DrawRect(0, 0, window->ClientSize().x, window->ClientSize().y, 0, 0);
        window->SetColor(255, 128, 0);
        window->DrawRect(10, 10, 20, 10, 0, 0);
        return true;
    }

    class RealWindowDisplay : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            x = XOpenDisplay(nullptr);
            ASSERT_NE(x, nullptr);
            // Low on the right, away from where popups of tests running beside this one open.
            window = CreateWindow("real", 860, 700, 160, 120, std::shared_ptr<Vornek::Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
            ASSERT_NE(window, nullptr);
            recorder = std::make_shared<Recorder>();
            ListenEvent(EVENT_NONE, window, &Recorder::Record, recorder);
            // The server's first exposure is painted before a test starts.
            Pump([&] { return recorder->Has(EVENT_WINDOWPAINT, 0); });
            Pump([] { return false; }, 100);
            recorder->events.clear();
        }

        void TearDown() override
        {
            window.reset();
            FlushEvents();
            if (x)
                XCloseDisplay(x);
        }

        // Pumps messages until the condition holds or the time is up.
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

        unsigned long ScreenPixel(int cx, int cy)
        {
            XImage* image = XGetImage(x, ::Window(window->GetHandle()), cx, cy, 1, 1, AllPlanes, ZPixmap);
            if (!image)
                return 0;
            const unsigned long pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            return pixel;
        }

        ::Display* x = nullptr;
        std::shared_ptr<Vornek::Window> window;
        std::shared_ptr<Recorder> recorder;
    };
}

TEST_F(RealWindowDisplay, OpensWithTheClientSizeAndPaintsTheBackBufferToTheScreen)
{
    EXPECT_EQ(window->ClientSize(), iVec2(160, 120));
    EXPECT_FALSE(GetDisplays().empty());
    EXPECT_FLOAT_EQ(GetDisplays().front()->GetScale(), 1.0f) << "Xvfb reports no density: scale 1";
    ListenEvent(EVENT_WINDOWPAINT, window, &PaintTeal, nullptr);
    window->Invalidate(0, 0, 160, 120);
    ASSERT_TRUE(Pump([&] { return ScreenPixel(50, 50) == 0x008080; })) << std::hex << ScreenPixel(50, 50);
    EXPECT_EQ(ScreenPixel(15, 15), 0xFF8000u);
    EXPECT_EQ(ScreenPixel(30, 15), 0x008080u);
}

TEST_F(RealWindowDisplay, InvalidationsJoinIntoOnePaint)
{
    recorder->events.clear();
    window->Invalidate(10, 10, 5, 5);
    window->Invalidate(40, 30, 10, 10);
    ASSERT_TRUE(Pump([&] { return recorder->Has(EVENT_WINDOWPAINT, 0); }));
    Pump([] { return false; }, 100);
    int paints = 0;
    for (const auto& event : recorder->events)
    {
        if (event.id != EVENT_WINDOWPAINT)
            continue;
        ++paints;
        EXPECT_EQ(event.position, iVec2(10, 10));
        EXPECT_EQ(event.size, iVec2(40, 30));
    }
    EXPECT_EQ(paints, 1);
}

TEST_F(RealWindowDisplay, ResizingAndMovingFollowTheServer)
{
    window->SetShape(30, 40, 200, 150);
    ASSERT_TRUE(Pump([&] { return window->ClientSize() == iVec2(200, 150); }));
    EXPECT_EQ(window->GetPosition(), iVec2(30, 40));
    window->SetHidden(true);
    EXPECT_TRUE(window->GetHidden());
    window->SetHidden(false);
    EXPECT_FALSE(window->GetHidden());
}

TEST_F(RealWindowDisplay, ResizingLaysOutAndRepaintsEveryWidgetOnTheScreen)
{
    const auto ui = CreateInterface(window);
    ui->root->SetColor(0.0f, 0.0f, 0.0f, 1.0f);
    // A page as the client's: a list stretched across, a view over it, a button kept at the bottom right corner.
    const auto page = CreatePanel(0, 0, 160, 120, ui->root);
    page->SetLayout(1, 1, 1, 1);
    page->SetColor(0.0f, 0.0f, 0.0f, 1.0f);
    const auto combo = CreateComboBox(10, 10, 140, 20, page);
    combo->SetLayout(1, 1, 1, 0);
    combo->AddItem(u"stable", true);
    const auto view = CreatePanel(0, 0, 160, 120, page);
    view->SetLayout(1, 1, 1, 1);
    view->SetColor(0.0f, 0.0f, 1.0f, 1.0f);
    const auto corner = CreatePanel(130, 100, 20, 10, view);
    corner->SetLayout(0, 1, 0, 1);
    corner->SetColor(1.0f, 0.0f, 0.0f, 1.0f);
    // The pointer came to rest on the list before the view covered it (as on "Install" before the install's status
    // view): the list's layout asks for the hover anew, before the view is laid out.
    static const SyntheticInput input;
    if (input.Ready())
    {
        view->SetHidden(true);
        const iVec2 origin = TransformCoord(iVec2(0, 0), window, nullptr);
        input.motion(x, -1, origin.x + 20, origin.y + 20, 0);
        XSync(x, False);
        ASSERT_TRUE(Pump([&] { return ui->GetHoverWidget() == combo; }));
        view->SetHidden(false);
    }
    ASSERT_TRUE(Pump([&] { return ScreenPixel(140, 105) == 0xFF0000; }));

    XResizeWindow(x, ::Window(window->GetHandle()), 260, 200);
    XSync(x, False);
    ASSERT_TRUE(Pump([&] { return window->ClientSize() == iVec2(260, 200); }));
    EXPECT_TRUE(Pump([&] { return ScreenPixel(240, 185) == 0xFF0000; }, 3000))
        << "the corner's new place, " << std::hex << ScreenPixel(240, 185);
    EXPECT_TRUE(Pump([&] { return ScreenPixel(140, 105) == 0x0000FF && ScreenPixel(230, 20) == 0x0000FF; }, 3000))
        << "its old place and the view's new part, " << std::hex << ScreenPixel(140, 105) << " " << ScreenPixel(230, 20);
}

TEST_F(RealWindowDisplay, LayingOutAHoveredWidgetHandlesNoWaitingMessage)
{
    const auto ui = CreateInterface(window);
    const auto page = CreatePanel(0, 0, 160, 120, ui->root);
    const auto list = CreateComboBox(10, 10, 140, 20, page);
    list->SetLayout(1, 1, 1, 0);
    ui->ProcessEvent(EVENT_MOUSEMOVE, window, 0, 20, 20, 0, 0);
    ASSERT_EQ(ui->GetHoverWidget(), list);
    Pump([] { return false; }, 100);
    recorder->events.clear();
    // A paint is waiting when the list is laid out and asks for the hover anew: it must wait until the layout is done.
    window->Invalidate(0, 0, 160, 120);
    page->SetShape(0, 0, 200, 150);
    EXPECT_EQ(list->GetSize().x, 180);
    EXPECT_FALSE(recorder->Has(EVENT_WINDOWPAINT, 0)) << "a message was handled in the middle of the layout";
    EXPECT_TRUE(Pump([&] { return recorder->Has(EVENT_WINDOWPAINT, 0); }));
}

TEST_F(RealWindowDisplay, TheMinimumSizeHoldsWithoutAWindowManager)
{
    window->SetMinSize(150, 100);
    // Another program (or the user, through some tool) makes the window smaller; no window manager stops it.
    XResizeWindow(x, ::Window(window->GetHandle()), 60, 300);
    XSync(x, False);
    ASSERT_TRUE(Pump([&] { return window->GetSize() == iVec2(150, 300); })) << window->GetSize().x << " x " << window->GetSize().y;
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, ::Window(window->GetHandle()), &attributes);
    EXPECT_EQ(attributes.width, 150);
    EXPECT_EQ(attributes.height, 300);
    // A size at or above the minimum stays as it is.
    XResizeWindow(x, ::Window(window->GetHandle()), 170, 100);
    XSync(x, False);
    EXPECT_TRUE(Pump([&] { return window->GetSize() == iVec2(170, 100); }));
}

TEST_F(RealWindowDisplay, SyntheticPointerAndKeysArriveAsEngineEvents)
{
    static const SyntheticInput input;
    if (!input.Ready())
        VORNEK_SKIP_UNLESS_SET_UP("the X test extension library is missing");
    const iVec2 origin = TransformCoord(iVec2(0, 0), window, nullptr);
    // From elsewhere first: an earlier test may have left the pointer on that very point, and a move that goes
    // nowhere makes no event.
    input.motion(x, -1, origin.x + 5, origin.y + 5, 0);
    input.motion(x, -1, origin.x + 20, origin.y + 30, 0);
    XFlush(x);
    ASSERT_TRUE(Pump([&] {
        return std::any_of(recorder->events.begin(), recorder->events.end(), [](const Event& e) {
            return e.id == EVENT_MOUSEMOVE && e.position == iVec2(20, 30);
        });
    }));
    input.button(x, 1, True, 0);
    input.button(x, 1, False, 0);
    XFlush(x);
    ASSERT_TRUE(Pump([&] { return recorder->Has(EVENT_MOUSEUP, MOUSE_LEFT); }));
    EXPECT_TRUE(recorder->Has(EVENT_MOUSEDOWN, MOUSE_LEFT));

    window->Activate();
    Pump([] { return false; }, 100);
    const auto press = [&](KeySym symbol, bool down) {
        input.key(x, XKeysymToKeycode(x, symbol), down ? True : False, 0);
        XFlush(x);
    };
    press(XK_a, true);
    press(XK_a, false);
    press(XK_Control_L, true);
    press(XK_c, true);
    press(XK_c, false);
    press(XK_Control_L, false);
    press(XK_Return, true);
    press(XK_Return, false);
    ASSERT_TRUE(Pump([&] { return recorder->Has(EVENT_KEYUP, KEY_ENTER); }));
    EXPECT_TRUE(recorder->Has(EVENT_KEYDOWN, KEY_A));
    EXPECT_TRUE(recorder->Has(EVENT_KEYCHAR, 'a'));
    EXPECT_TRUE(recorder->Has(EVENT_KEYDOWN, KEY_CONTROL));
    EXPECT_TRUE(recorder->Has(EVENT_KEYCHAR, 3)) << "Ctrl+C types the copy character";
    EXPECT_FALSE(recorder->Has(EVENT_KEYCHAR, 13)) << "Enter types no character";
}

TEST_F(RealWindowDisplay, ClicksAndKeysMadeWhileAMessageBoxIsUpNeverReachTheWindow)
{
    static const SyntheticInput input;
    if (!input.Ready())
        VORNEK_SKIP_UNLESS_SET_UP("the X test extension library is missing");
    window->Activate();
    Pump([] { return false; }, 100);
    const iVec2 origin = TransformCoord(iVec2(0, 0), window, nullptr);
    const auto click = [&] {
        input.motion(x, -1, origin.x + 20, origin.y + 30, 0);
        input.button(x, 1, True, 0);
        input.button(x, 1, False, 0);
    };
    const auto type = [&](bool down) { input.key(x, XKeysymToKeycode(x, XK_a), down ? True : False, 0); };
    // A click and a key press made before the box was shown, and not yet handled, go too.
    click();
    type(true);
    XSync(x, False);
    const auto previous = Platform::SetMessageBoxHandler([&](const Platform::MessageBoxRequest&) {
        // The user clicks the window behind the box, types, and lets go of the key.
        click();
        type(true);
        type(false);
        XSync(x, False);
        return Platform::MessageBoxAnswer::Ok;
    });
    recorder->events.clear();
    Notify(u"Download complete.", u"Vornek Client", false);
    Platform::SetMessageBoxHandler(previous);
    Pump([] { return false; }, 300);
    for (const EventId id : {EVENT_MOUSEDOWN, EVENT_MOUSEUP, EVENT_KEYDOWN, EVENT_KEYCHAR})
        EXPECT_FALSE(std::any_of(recorder->events.begin(), recorder->events.end(),
                                 [id](const Event& e) { return e.id == id; }))
            << "event " << int(id);

    // After the box the window hears the user again.
    click();
    XFlush(x);
    EXPECT_TRUE(Pump([&] { return recorder->Has(EVENT_MOUSEUP, MOUSE_LEFT); }));
    EXPECT_TRUE(recorder->Has(EVENT_MOUSEDOWN, MOUSE_LEFT));
}

namespace
{
    // A viewable top-level window of the X server with this title, or 0.
    ::Window TopLevelTitled(::Display* display, const char* title)
    {
        ::Window root = 0, parent = 0, *kids = nullptr, found = 0;
        unsigned int count = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &kids, &count))
            return 0;
        for (unsigned int i = 0; i < count && !found; ++i)
        {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(display, kids[i], &name) && name && std::string(name) == title &&
                XGetWindowAttributes(display, kids[i], &attributes) && attributes.map_state == IsViewable)
                found = kids[i];
            if (name)
                XFree(name);
        }
        if (kids)
            XFree(kids);
        return found;
    }
}

// The system's own message box, answered by the user with Enter: when it closes, the window that opened it takes
// the keys again, into the field that had them (no window manager here hands the focus back). A window made
// active again after another (as a window manager does) also gives the keys back to its field.
TEST_F(RealWindowDisplay, AWindowThatOpenedAMessageBoxTakesTheKeysAgainWhenItCloses)
{
    static const SyntheticInput input;
    if (!input.Ready())
        VORNEK_SKIP_UNLESS_SET_UP("the X test extension library is missing");
    const auto ui = CreateInterface(window);
    const auto field = CreateTextField(10, 10, 140, 24, ui->root, TEXTFIELD_DEFAULT);
    window->Activate();
    field->Activate();
    ASSERT_TRUE(Pump([&] { return ActiveWindow() == window; }));
    const auto type = [&](KeySym symbol) {
        input.key(x, XKeysymToKeycode(x, symbol), True, 0);
        input.key(x, XKeysymToKeycode(x, symbol), False, 0);
        XFlush(x);
    };
    type(XK_a);
    ASSERT_TRUE(Pump([&] { return field->GetText() == "a"; })) << field->GetText().ToUtf8String();

    // The user's connection is opened, and its key looked up, here: the box's process is forked from this one, and a
    // thread inside the library's connection set-up at that moment would leave its lock held in the box's process.
    ::Display* own = XOpenDisplay(nullptr);
    ASSERT_NE(own, nullptr);
    const ::KeyCode enter = XKeysymToKeycode(own, XK_Return);
    std::atomic<bool> answered = false;
    std::thread user([&] {
        for (int i = 0; i < 1000 && !answered; ++i)
        {
            if (const ::Window box = TopLevelTitled(own, "Vornek focus"))
            {
                XSetInputFocus(own, box, RevertToPointerRoot, CurrentTime);
                input.key(own, enter, True, 0);
                input.key(own, enter, False, 0);
                XSync(own, False);
                answered = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto quiet = Platform::SetMessageBoxHandler({});
    Notify(u"Press Enter.", u"Vornek focus", false);
    Platform::SetMessageBoxHandler(quiet);
    user.join();
    XCloseDisplay(own);
    ASSERT_TRUE(answered) << "the box was never shown";
    ASSERT_TRUE(Pump([&] { return ActiveWindow() == window; })) << "the window has the keys again";
    type(XK_b);
    EXPECT_TRUE(Pump([&] { return field->GetText() == "b"; })) << field->GetText().ToUtf8String();

    const auto other = CreateWindow("other", 700, 600, 120, 80, std::shared_ptr<Vornek::Display>(), WINDOW_TITLEBAR);
    other->Activate();
    EXPECT_TRUE(Pump([&] { return !ui->GetFocus(); })) << "an inactive window's widgets have no focus";
    window->Activate();
    EXPECT_TRUE(Pump([&] { return ui->GetFocus() == field; }));
    type(XK_c);
    EXPECT_TRUE(Pump([&] { return field->GetText() == "c"; })) << field->GetText().ToUtf8String();
}

TEST_F(RealWindowDisplay, InputMadeWhileTheMainThreadWaitedIsDroppedAndLaterInputArrives)
{
    static const SyntheticInput input;
    if (!input.Ready())
        VORNEK_SKIP_UNLESS_SET_UP("the X test extension library is missing");
    window->Activate();
    Pump([] { return false; }, 100);
    const iVec2 origin = TransformCoord(iVec2(0, 0), window, nullptr);
    const auto click = [&] {
        input.motion(x, -1, origin.x + 25, origin.y + 35, 0);
        input.button(x, 1, True, 0);
        input.button(x, 1, False, 0);
    };
    // The main thread waits (as for an install script) while the user clicks and types.
    recorder->events.clear();
    click();
    input.key(x, XKeysymToKeycode(x, XK_a), True, 0);
    input.key(x, XKeysymToKeycode(x, XK_a), False, 0);
    XSync(x, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Platform::DropInputMadeMeanwhile();
    Pump([] { return false; }, 300);
    for (const EventId id : {EVENT_MOUSEDOWN, EVENT_MOUSEUP, EVENT_KEYDOWN, EVENT_KEYCHAR})
        EXPECT_FALSE(std::any_of(recorder->events.begin(), recorder->events.end(),
                                 [id](const Event& e) { return e.id == id; }))
            << "event " << int(id);
    click();
    XFlush(x);
    EXPECT_TRUE(Pump([&] { return recorder->Has(EVENT_MOUSEUP, MOUSE_LEFT); }));
    EXPECT_TRUE(recorder->Has(EVENT_MOUSEDOWN, MOUSE_LEFT));
}

TEST_F(RealWindowDisplay, AProgramCursorShowsItsImageAndHotSpotOverTheWindow)
{
    static const SyntheticInput input;
    if (!input.Ready())
        VORNEK_SKIP_UNLESS_SET_UP("the X test extension library is missing");
    const struct
    {
        const char* what;
        int width, height, hotx, hoty;
    } refused[] = {{"empty", 0, 8, 0, 0}, {"hot spot right of the image", 8, 8, 8, 0}, {"hot spot above", 8, 8, 0, -1}};
    const std::vector<uint8_t> red(16 * 16 * 4, 0);
    for (const auto& c : refused)
        EXPECT_EQ(Platform::CustomCursor::Create(c.width, c.height, red.data(), c.hotx, c.hoty), nullptr) << c.what;

    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        pixels[i] = 255;
        pixels[i + 3] = 255;
    }
    const auto cursor = Platform::CustomCursor::Create(16, 16, pixels.data(), 3, 5);
    ASSERT_NE(cursor, nullptr);
    window->SetCursor(cursor);
    const iVec2 origin = TransformCoord(iVec2(0, 0), window, nullptr);
    input.motion(x, -1, origin.x + 40, origin.y + 40, 0);
    XFlush(x);
    const auto shown = [&](auto&& check) {
        return Pump([&] {
            XFixesCursorImage* image = XFixesGetCursorImage(x);
            const bool matches = image && check(*image);
            if (image)
                XFree(image);
            return matches;
        });
    };
    EXPECT_TRUE(shown([](const XFixesCursorImage& image) {
        return image.width == 16 && image.height == 16 && image.xhot == 3 && image.yhot == 5 &&
               (image.pixels[0] & 0xffffffff) == 0xffff0000;
    })) << "the red 16x16 cursor with its hot spot";

    window->SetCursor(CURSOR_DEFAULT);
    EXPECT_TRUE(shown([](const XFixesCursorImage& image) {
        return !(image.width == 16 && image.height == 16 && (image.pixels[0] & 0xffffffff) == 0xffff0000);
    })) << "back to the arrow";
}
