// A script's window on the X server: its world's camera clears the window, and a capture brings the presented image
// back to the script, through the engine's own render thread.

#include "GpuFixture.h"

#include "../support/EngineRenderState.h"

#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

#include <gmock/gmock.h>

#include <optional>

using namespace Vornek;

TEST(FrameWindowDisplay, AScriptsWindowShowsItsCameraClearColourAndCapturesIt)
{
    Testing::GpuEnvironment environment;
    // The frames draw from the engine's culling thread's lists.
    environment.Manager()->culling = Core::GetGameEngine()->cullingthread;
    // The engine's default material and shaders made for this device go with it.
    std::optional<Testing::EngineRenderState> renderstate;
    renderstate.emplace();
    sol::state& lua = *Core::GetLuaState();
    lua.script(R"(
        local window = CreateWindow("frames", 0, 0, 64, 48, GetDisplays()[1], WINDOW_TITLEBAR)
        local framebuffer = CreateFramebuffer(window)
        local world = CreateWorld()
        local camera = CreateCamera(world)
        camera:SetClearColor(0.2, 0.4, 0.6, 1)
        local box = CreateBox(world)
        captured = nil
        framebuffer:Capture()
        local start = Millisecs()
        while captured == nil and Millisecs() - start < 60000 do
            world:Render(framebuffer)
            local captures = framebuffer:GetCaptures()
            if #captures > 0 then captured = captures[1] end
            Sleep(5)
        end
        box = nil
        camera = nil
        world = nil
        framebuffer = nil
        window = nil
    )");
    std::shared_ptr<Pixmap> captured = lua["captured"];
    lua["captured"] = sol::lua_nil;
    lua.collect_garbage();
    ASSERT_TRUE(captured) << "no capture came back";
    EXPECT_EQ(captured->size, iVec2(64, 48));
    const auto* bytes = reinterpret_cast<const uint8_t*>(captured->pixels->Data());
    // BGRA of (0.2, 0.4, 0.6, 1).
    EXPECT_THAT(std::vector<int>(bytes + (24 * 64 + 32) * 4, bytes + (24 * 64 + 32) * 4 + 4),
                testing::ElementsAre(153, 102, 51, 255));

    // The render thread stops drawing before the engine's state is put back, lets go of everything, then the device
    // goes; nothing for the layers to report.
    environment.StopFrames();
    renderstate.reset();
    auto manager = environment.Manager();
    manager->Submit();
    manager->Finish();
    std::vector<std::shared_ptr<Object>> results;
    manager->GetResults(results);
    results.clear();
    auto device = manager->device;
    ASSERT_TRUE(device);
    auto log = device->GetValidationLog();
    environment.DropFrameState();
    manager->defaultmaterial.reset();
    manager->fullscreenquad.reset();
    manager->refraction.reset();
    manager->gammaeffect.reset();
    manager->shaders = {};
    device->Shutdown();
    manager->device.reset();
    device.reset();
    EXPECT_EQ(log->GetMessages(), std::vector<std::string>{});
}
