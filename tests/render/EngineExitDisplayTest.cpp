// A script run that ends while the engine's render thread is still drawing. The Vulkan driver, its compiler and the
// validation layer are loaded with the first device, after the engine was made, and tear down their own state in exit
// handlers that run before the engine's: the engine must be shut down before the process starts to exit. Each case
// runs in a child process of its own, so that the libraries load there after the engine, as they do in a game.

#include "assets/GameEngine.h"
#include "core/Paths.h"
#include "culling/CullingThreadManager.h"
#include "gui/Window.h"
#include "image/Framebuffer.h"
#include "render/RenderingThreadManager.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"
#include "scene/World.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace Vornek;

namespace
{
    constexpr int ThreadsStillRunning = 5;

    // Set in a child that ends with its device alive, as a script run does: the engine leaves the device to the
    // process's end, and the software driver keeps some of what it made for it where the leak checker does not look.
    bool deviceleftalive = false;

    // Registered once the driver is loaded, so it runs before the driver's own exit handlers would: ends the process
    // with ThreadsStillRunning when the engine's render or culling thread could still call into the driver.
    void CheckThreadsStopped()
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (!engine->renderingthread->IsStopped() || !engine->cullingthread->IsStopped())
            _exit(ThreadsStillRunning);
    }

    // Draws a turning box for some frames and ends the run at once, with frames in flight: the way the console ends a
    // script with `code`, or by the Lua code `ending` when there is one.
    [[noreturn]] void DrawAndEnd(int frames, int code, const char* ending)
    {
        deviceleftalive = true;
        if (!ChangeDir(WString(VORNEK_DATA_DIR)))
            std::exit(3);
        auto window = CreateWindow("exit", 0, 0, 64, 64, std::shared_ptr<Display>(), WINDOW_TITLEBAR);
        auto framebuffer = window ? CreateFramebuffer(window) : nullptr;
        if (!framebuffer)
            std::exit(4);
        auto world = CreateWorld();
        auto camera = CreateCamera(world);
        camera->SetPosition(0, 0, -3);
        auto box = CreateBox(world);
        for (int frame = 0; frame < frames; ++frame)
        {
            box->Turn(0, 3, 0);
            world->Update();
            world->Render(framebuffer);
        }
        std::atexit(CheckThreadsStopped);
        if (ending)
            Core::GetLuaState()->script(ending);
        Core::EndScriptProcess(code);
    }
}

// Read by the leak checker when the process ends (a plain build never calls it).
extern "C" int __lsan_is_turned_off()
{
    return deviceleftalive ? 1 : 0;
}

TEST(EngineExitDisplay, AScriptRunThatEndsWhileFramesAreDrawnStopsTheEngineFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        int frames, code;
        const char* ending;
    };
    // The console's own end after a script ran or failed, and a script's os.exit with its kinds of code.
    for (const Case& run : {Case{1, 0, nullptr}, Case{30, 0, nullptr}, Case{30, 1, nullptr}, Case{30, 7, "os.exit(7)"},
                            Case{30, 0, "os.exit()"}, Case{30, 0, "os.exit(true)"}, Case{30, 1, "os.exit(false)"}})
        EXPECT_EXIT(DrawAndEnd(run.frames, run.code, run.ending), ::testing::ExitedWithCode(run.code), "")
            << run.frames << " frames, " << (run.ending ? run.ending : "the console's end") << ", code " << run.code;
}
