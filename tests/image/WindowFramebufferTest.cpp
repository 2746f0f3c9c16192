/*
 * Checks how a framebuffer, its window and its render twin are tied together, from C++ and from
 * Lua. Tests make a window, put a framebuffer on it and call Run(), which carries out the render
 * commands queued so far and returns the lines recorded. Window links, replacement, lifetimes and
 * the refusal of resizable windows are covered.
 */
#include "ImageAssetFixture.h"

#include "assets/GameEngine.h"
#include "gui/Window.h"
#include "image/Framebuffer.h"
#include "render/frame/RenderBuffer.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;
using testing::ElementsAre;

namespace
{
    // The engine's multithreading setting for as long as it lives.
    class Threading
    {
    public:
        explicit Threading(bool on) : kept(Core::GetGameEngine()->multithreaded)
        {
            Core::GetGameEngine()->multithreaded = on;
        }
        ~Threading() { Core::GetGameEngine()->multithreaded = kept; }
        Threading(const Threading&) = delete;
        Threading& operator=(const Threading&) = delete;

    private:
        // Initialised before the constructor's body writes the new value, so it holds the earlier
        // setting, which the destructor puts back even when an assertion leaves the test early.
        bool kept;
    };

    std::shared_ptr<Window> MakeWindow(int style)
    {
        return CreateWindow("framebuffer", 0, 0, 160, 120, std::shared_ptr<Vornek::Display>(), style);
    }

    class WindowFramebufferDisplay : public ImageLuaTest
    {
    };
}

TEST_F(WindowFramebufferDisplay, IsLinkedWithItsWindowAtItsClientSizeAndTellsTheTwin)
{
    EXPECT_EQ(CreateFramebuffer(nullptr), nullptr);
    auto window = MakeWindow(WINDOW_TITLEBAR);
    ASSERT_TRUE(window);
    auto framebuffer = CreateFramebuffer(window);
    ASSERT_TRUE(framebuffer);
    EXPECT_EQ(framebuffer->GetWindow(), window);
    EXPECT_EQ(window->GetFramebuffer(), framebuffer);
    const iVec2 client = window->ClientSize();
    EXPECT_EQ(framebuffer->GetSize(), client);
    EXPECT_TRUE(framebuffer->renderbuffer->owner.lock() == framebuffer);
    EXPECT_THAT(Run(), ElementsAre("RenderContext::Initialize " + Render::TwinText(window.get()) + " 0 " +
                                   std::to_string(client.x) + " " + std::to_string(client.y) + " false"));

    auto replacement = CreateFramebuffer(window);
    EXPECT_EQ(window->GetFramebuffer(), replacement) << "the newer framebuffer replaces the window's link";
    // The address is taken while the framebuffer still exists, because the twin's lines are looked
    // up by it afterwards. The window links to the replacement by now, so the reset lets the first
    // framebuffer go.
    const void* twin = framebuffer->renderbuffer.get();
    framebuffer.reset();
    Run();
    EXPECT_EQ(twins.LinesOf(twin).back(), "RenderContext::Release");
}

// The main thread owns windows: a framebuffer and window dropped before the render thread ran the twin's set-up
// are gone at once, never destroyed later on the render thread.
TEST_F(WindowFramebufferDisplay, TheTwinNeverKeepsTheWindowAlive)
{
    auto window = MakeWindow(WINDOW_TITLEBAR);
    ASSERT_TRUE(window);
    auto framebuffer = CreateFramebuffer(window);
    ASSERT_TRUE(framebuffer);
    // A weak pointer watches the window without owning it. Expiry before Run() shows that the
    // queued set-up holds no owning reference.
    const std::weak_ptr<Window> watched = window;
    framebuffer.reset();
    window.reset();
    EXPECT_TRUE(watched.expired());
    Run();
}

TEST_F(WindowFramebufferDisplay, AResizableWindowIsRefusedOnlyWhileRenderingRunsOnItsOwnThread)
{
    auto window = MakeWindow(WINDOW_TITLEBAR | WINDOW_RESIZABLE);
    ASSERT_TRUE(window);
    {
        // The block ends before the second Threading is made, so that one saves the engine's
        // earlier setting and not the true set here.
        Threading threaded(true);
        EXPECT_EQ(CreateFramebuffer(window), nullptr);
        EXPECT_TRUE(PrintedLines::Contains(
            "Error: Cannot create a framebuffer on a resizable window when multithreading is enabled."));
        EXPECT_EQ(window->GetFramebuffer(), nullptr);
    }
    Threading inline_(false);
    auto framebuffer = CreateFramebuffer(window);
    EXPECT_TRUE(framebuffer);
    EXPECT_EQ(window->GetFramebuffer(), framebuffer);
}

TEST_F(WindowFramebufferDisplay, ScriptsMakeFramebuffersAndMaps)
{
    auto window = MakeWindow(WINDOW_TITLEBAR);
    ASSERT_TRUE(window);
    (*lua)["win"] = window;
    EXPECT_TRUE(Result<bool>("local f = CreateFramebuffer(win) return f.window == win and f.size.x == f:GetSize().x and f.size.y > 0"));
    EXPECT_NE(ErrorOf("CreateFramebuffer()"), "");

    const std::string text = Result<std::string>("return tostring(MapClass.new())");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // prefix has 7 characters, so a size above 7 means something follows it.
    EXPECT_EQ(text.rfind("Map: 0x", 0), 0u) << text;
    EXPECT_GT(text.size(), 7u);
}
