// A script run that ends while the engine's render thread is still drawing. The Vulkan driver, its compiler and the
// validation layer are loaded with the first device, after the engine was made, and tear down their own state in exit
// handlers that run before the engine's: the engine must be shut down before the process starts to exit, and the
// device torn down then, with the window, world and box still held by the run. Each case runs in a child process of
// its own, so that the libraries load there after the engine, as they do in a game; under the leak checker the
// child's end is checked for leaks too.

#include "assets/GameEngine.h"
#include "core/Paths.h"
#include "culling/CullingThreadManager.h"
#include "gui/Window.h"
#include "image/Framebuffer.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/ValidationLog.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"
#include "scene/World.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

using namespace Vornek;

namespace
{
    constexpr int ThreadsStillRunning = 5;
    constexpr int DeviceNotTornDown = 6;

    // The run's device and its validation log, taken while frames are drawn.
    std::weak_ptr<Render::GPUDevice> rundevice;
    std::shared_ptr<Render::ValidationLog> runlog;

    // Registered once the driver is loaded, so it runs before the driver's own exit handlers would: ends the process
    // with ThreadsStillRunning when the engine's render or culling thread could still call into the driver, and with
    // DeviceNotTornDown when the device outlived the engine's shutdown or the validation layer named anything.
    void CheckEngineShutDown()
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (!engine->renderingthread->IsStopped() || !engine->cullingthread->IsStopped())
            _exit(ThreadsStillRunning);
        const auto device = rundevice.lock();
        if (!device || !device->IsTornDown() || device->instance || engine->renderingthread->device)
            _exit(DeviceNotTornDown);
        if (const auto messages = runlog->GetMessages(); !messages.empty())
        {
            for (const std::string& message : messages)
                std::fprintf(stderr, "validation: %s\n", message.c_str());
            _exit(DeviceNotTornDown);
        }
    }

    // Draws a turning box for some frames under the validation layer and ends the run at once, with frames in
    // flight: the way the console ends a script with `code`, or by the Lua code `ending` when there is one.
    [[noreturn]] void DrawAndEnd(int frames, int code, const char* ending)
    {
        if (!ChangeDir(WString(VORNEK_DATA_DIR)))
            std::exit(3);
        Core::GetGameEngine()->validationlayers = {"VK_LAYER_KHRONOS_validation"};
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
        // The device is the render thread's, made by the framebuffer's first command: taken there.
        std::atomic<bool> taken{false};
        Core::RenderingThreadManager* manager = Core::GetGameEngine()->renderingthread.get();
        manager->AddCommand([manager, &taken] {
            rundevice = manager->device;
            runlog = manager->device ? manager->device->GetValidationLog() : nullptr;
            taken = true;
        });
        manager->Submit();
        for (int wait = 0; wait < 6000 && !taken; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!taken || !runlog)
            std::exit(8);
        std::atexit(CheckEngineShutDown);
        if (ending)
            Core::GetLuaState()->script(ending);
        Core::EndScriptProcess(code);
    }
}

TEST(EngineExitDisplay, AScriptRunThatEndsWhileFramesAreDrawnStopsTheEngineAndTearsItsDeviceDown)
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
