// Creation, placement, state and ownership of windows against the recording window system.

#include "FakeWindowSystem.h"

#include "gui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    class WindowShape : public ::testing::Test
    {
    protected:
        // GoogleTest builds a new fixture object for each test, so the log, the display list and
        // the last native window start afresh.
        FakeWindowSystem system;
    };
}

TEST_F(WindowShape, PlacementFollowsTheStyleAndTheDisplay)
{
    struct Case
    {
        const char* name;
        int display;
        int x, width, style;
        int requestx;
    };
    // Centring halves the free width and drops the fraction: (1920 - 801) / 2 = 559.5 gives 559.
    // The second display begins at x 1920, so an x of 100 there is requested as 2020, and centring
    // adds that origin to (1920 - 1000) / 2 = 460.
    const Case cases[] = {
        {"centred, half truncated", 0, 0, 801, WINDOW_CENTER, 559},
        {"relative to the second display", 1, 100, 300, 0, 2020},
        {"centred on the second display", 1, 0, 1000, WINDOW_CENTER, 1920 + 460},
    };
    for (const auto& test : cases)
    {
        auto window = CreateWindow("w", test.x, 0, test.width, 200, GetDisplays()[size_t(test.display)], test.style);
        ASSERT_NE(window, nullptr) << test.name;
        // The request is what the native layer was asked for, in screen coordinates, after style
        // and display have been applied.
        EXPECT_EQ(system.last->request.x, test.requestx) << test.name;
    }
    auto window = CreateWindow("w", 100, 0, 300, 200, GetDisplays()[1], 0);
    // CreateWindow turned the same 100 into 2020 on this display. SetShape adds no display origin,
    // so the window moves to x 100 itself.
    window->SetShape(100, 5, 300, 200);
    EXPECT_EQ(window->GetPosition(), iVec2(100, 5)) << "SetShape takes screen coordinates";
}

TEST_F(WindowShape, ClientCoordinatesGrowTheOuterSizeByTheFrame)
{
    // With client coordinates the given size is the inner one and the frame is added: 800 + 8 by
    // 600 + 34. Without the flag the same numbers are the outer size, and the client area shrinks
    // to 792 by 566.
    auto window = CreateWindow("x", 0, 0, 800, 600, system.Primary(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->ClientSize(), iVec2(800, 600));
    EXPECT_EQ(window->GetSize(), iVec2(808, 634));
    auto plain = CreateWindow("y", 0, 0, 800, 600, system.Primary(), WINDOW_TITLEBAR);
    EXPECT_EQ(plain->GetSize(), iVec2(800, 600));
    EXPECT_EQ(plain->ClientSize(), iVec2(792, 566));
}

TEST_F(WindowShape, RefusedWindowsAreNull)
{
    // A child needs a window as its parent, and here it is given a display.
    EXPECT_EQ(CreateWindow("c", 0, 0, 10, 10, system.Primary(), WINDOW_CHILD), nullptr);
    // A full-screen size has to match one of the display's graphics modes, and 1000x700 does not.
    EXPECT_EQ(CreateWindow("f", 0, 0, 1000, 700, system.Primary(), WINDOW_FULLSCREEN), nullptr);
    EXPECT_EQ(CreateWindow("p", 0, 0, 1080, 1920, system.Primary(), WINDOW_FULLSCREEN), nullptr)
        << "portrait modes are not listed";
    system.displays.clear();
    GetDisplays();
    EXPECT_EQ(CreateWindow("none", 0, 0, 10, 10), nullptr);
    // With the displays still gone, a direct Create throws where CreateWindow returned null.
    auto window = std::make_shared<Window>();
    EXPECT_THROW(window->Create(nullptr, "x", 0, 0, 1, 1, 0, nullptr), std::exception);
}

TEST_F(WindowShape, FullScreenModesAreTheDisplaysOwnPixelsAndKeysAreHeldOnlyWithFocus)
{
    // The raised dpi must not scale the mode: the size passed to SetShape has to reach the system
    // as 1280x720.
    system.displays[0].dpi = 144;
    GetDisplays();
    auto window = CreateWindow("f", 0, 0, 1920, 1080, system.Primary(), WINDOW_FULLSCREEN);
    ASSERT_NE(window, nullptr);
    // The native window is kept here because system.last moves on to the next window created.
    auto* native = system.last;
    system.log.clear();
    window->SetShape(0, 0, 1280, 720);
    // The entry is searched for rather than compared with the whole log, since other entries may
    // stand beside the mode change.
    EXPECT_NE(std::find(system.log.begin(), system.log.end(), "mode 1280x720"), system.log.end());
    system.log.clear();
    Platform::WindowMessage focus;
    focus.kind = Platform::WindowMessageKind::FocusGained;
    native->Send(focus);
    focus.kind = Platform::WindowMessageKind::FocusLost;
    native->Send(focus);
    EXPECT_EQ(system.log, (std::vector<std::string>{"grab keyboard", "release keyboard"}));

    auto normal = CreateWindow("n", 0, 0, 100, 100, system.Primary(), WINDOW_TITLEBAR);
    system.log.clear();
    focus.kind = Platform::WindowMessageKind::FocusGained;
    system.last->Send(focus);
    EXPECT_TRUE(system.log.empty()) << "only a full-screen window holds the keyboard";
}

TEST_F(WindowShape, TitlesAndCursorsChangeOnlyWhenTheyDiffer)
{
    auto window = CreateWindow("same", 0, 0, 100, 100, system.Primary(), WINDOW_TITLEBAR);
    // Creation leaves its own entries in the log, so it is emptied before the calls under test.
    system.log.clear();
    window->SetText("same");
    EXPECT_TRUE(system.log.empty());
    window->SetText("other");
    window->SetCursor(CURSOR_NONE);
    window->SetCursor(CURSOR_NONE);
    window->SetCursor(CURSOR_DEFAULT);
    window->SetCursor(CURSOR_DRAG2);
    window->HideMouse();
    window->HideMouse();
    window->ShowMouse();
    // Eight calls leave seven entries, counting from SetText("other"). The second CURSOR_NONE and
    // the second HideMouse log nothing, while leaving CURSOR_NONE for the default logs two: the
    // cursor and the pointer shown again.
    EXPECT_EQ(system.log, (std::vector<std::string>{"title other", "hide pointer", "cursor 1", "show pointer",
                                                    "cursor 11", "hide pointer", "show pointer"}));
    EXPECT_EQ(window->GetText(), WString("other"));
}

TEST_F(WindowShape, AProgramCursorIsAppliedOnceUntilTheKindChanges)
{
    auto window = CreateWindow("custom", 0, 0, 100, 100, system.Primary(), WINDOW_TITLEBAR);
    system.log.clear();
    // The typed null pointer selects the overload for program cursors. Even a null one counts as a
    // kind of its own, so its first use is logged.
    const std::shared_ptr<Platform::CustomCursor> none;
    window->SetCursor(none);
    window->SetCursor(none);
    // Going back to a built-in cursor ends the program cursor, so the same null pointer is applied
    // again by the next call.
    window->SetCursor(CURSOR_DEFAULT);
    window->SetCursor(none);
    EXPECT_EQ(system.log, (std::vector<std::string>{"no custom cursor", "cursor 1", "no custom cursor"}));
}

TEST_F(WindowShape, ReleasedPopupsLeaveTheirParentsChildList)
{
    auto owner = CreateWindow("owner", 0, 0, 300, 300, system.Primary(), WINDOW_TITLEBAR);
    for (int i = 0; i < 5; ++i)
    {
        // The popup's handle goes out of scope at the end of each pass. If the owner kept its
        // children alive, five of them would be left in the list below.
        auto popup = CreateWindow("popup", 10, 10, 50, 50, owner, 0);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(system.last->request.kind, Platform::NativeWindowKind::Popup);
        EXPECT_EQ(popup->GetParent(), owner);
    }
    EXPECT_TRUE(owner->GetChildren().empty());

    auto other = CreateWindow("other", 0, 0, 300, 300, system.Primary(), WINDOW_TITLEBAR);
    auto dialog = CreateWindow("dialog", 0, 0, 50, 50, owner, WINDOW_TITLEBAR);
    // The dialog moves away, comes back and is then given the parent it already has. The owner
    // must list it once, without a duplicate from the repeated call.
    dialog->SetParent(other);
    dialog->SetParent(owner);
    dialog->SetParent(owner);
    EXPECT_EQ(owner->GetChildren(), (std::vector<std::shared_ptr<Window>>{dialog}));
    EXPECT_TRUE(other->GetChildren().empty());
    EXPECT_EQ(dialog->GetParent(), owner);
}

TEST_F(WindowShape, ChildrenArePlacedInTheParentsClientArea)
{
    auto owner = CreateWindow("owner", 0, 0, 400, 300, GetDisplays()[1], WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
    auto child = CreateWindow("child", 10, 20, 100, 50, owner, WINDOW_CHILD);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(system.last->request.kind, Platform::NativeWindowKind::Child);
    // The owner sits on the second display and has a frame, yet neither offset is added: a child's
    // position is passed on relative to the parent's client area.
    EXPECT_EQ(system.last->request.x, 10);
    EXPECT_EQ(system.last->request.y, 20);
}

TEST_F(WindowShape, TransformCoordMovesBetweenClientAreasAndTheScreen)
{
    auto a = CreateWindow("a", 100, 100, 200, 200, system.Primary(), 0);
    auto b = CreateWindow("b", 300, 50, 200, 200, system.Primary(), 0);
    EXPECT_EQ(TransformCoord(iVec2(5, 6), nullptr, nullptr), iVec2(5, 6));
    EXPECT_EQ(TransformCoord(5, 6, a, nullptr), iVec2(105, 106));
    EXPECT_EQ(TransformCoord(5, 6, a, b), iVec2(-195, 56));
}

TEST_F(WindowShape, ResizingRedrawsAndTellsTheInterfaces)
{
    auto window = CreateWindow("r", 0, 0, 200, 100, system.Primary(), 0);
    auto attached = std::make_shared<RecordingInterface>();
    window->interfaces.push_back(attached);
    // An unchanged size still causes a paint but no size event.
    window->SetShape(0, 0, 200, 100);
    EXPECT_EQ(attached->ids, (std::vector<int>{EVENT_WINDOWPAINT}));
    window->SetShape(0, 0, 300, 100);
    // The ids accumulate, so the first paint is from the call before. A real change of size
    // reports the new size first and then asks for the paint.
    EXPECT_EQ(attached->ids, (std::vector<int>{EVENT_WINDOWPAINT, EVENT_WINDOWSIZE, EVENT_WINDOWPAINT}));
    window->UpdateLayout();
    // A count of one also shows that neither SetShape call ran a layout.
    EXPECT_EQ(attached->layouts, 1);
    window->interfaces.clear();
}
