#pragma once

// A world drawn through World::Render on the software driver under the validation layers, in a window of the X
// server, by the engine's render and culling threads; frames are captured once they show the newest visibility list
// and read at pixels.

#include "GpuFixture.h"

#include "../support/EngineRenderState.h"

#include "core/Paths.h"
#include "culling/CullingThreadManager.h"
#include "gui/Window.h"
#include "image/Framebuffer.h"
#include "image/Pixmap.h"
#include "image/TextureBuffer.h"
#include "io/Buffer.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/World.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace Vornek::Testing
{
    // The window's client size unless a test asks for another.
    constexpr int Width = 64, Height = 64;

    struct Colour
    {
        int r = 0, g = 0, b = 0, a = 0;
    };

    inline Colour PixelAt(const Pixmap& pixmap, int x, int y)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(pixmap.pixels->Data()) +
                            (size_t(y) * size_t(pixmap.size.x) + size_t(x)) * 4;
        // Captures of the window come as BGRA.
        return {bytes[2], bytes[1], bytes[0], bytes[3]};
    }

    // A window of the given size with its framebuffer and a world with one camera at (0, 0, -3) looking along +z
    // that clears to blue, drawn by the engine's render and culling threads; tear-down checks that the device goes
    // and the validation layers said nothing.
    class WorldDrawFixture : public ::testing::Test
    {
    protected:
        explicit WorldDrawFixture(int width = Width, int height = Height) : width(width), height(height) {}

        void SetUp() override
        {
            // The engine's shaders are found in its data folder.
            previousdir = CurrentDir();
            ASSERT_TRUE(ChangeDir(WString(VORNEK_DATA_DIR)));
            engine = Core::GetGameEngine();
            renderstate.emplace();
            manager = environment.Manager();
            manager->culling = engine->cullingthread;
            window = CreateWindow("draw", 0, 0, width, height, std::shared_ptr<Display>(), WINDOW_TITLEBAR);
            ASSERT_TRUE(window);
            framebuffer = CreateFramebuffer(window);
            ASSERT_TRUE(framebuffer);
            world = CreateWorld();
            world->RecordStats(true);
            camera = CreateCamera(world);
            camera->SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
            camera->SetPosition(0, 0, -3);
        }

        void TearDown() override
        {
            entities.clear();
            models.clear();
            held.clear();
            camera.reset();
            world.reset();
            framebuffer.reset();
            window.reset();
            environment.StopFrames();
            // The engine's default material and shaders go; their twins' releases run on the render thread.
            renderstate.reset();
            manager->Submit();
            manager->Finish();
            // The culling thread stops its passes and lets go of the world's twins; its lists are dropped.
            std::atomic<bool> reached{false};
            engine->cullingthread->AddCommand([culling = engine->cullingthread.get(), &reached] {
                culling->SetTarget(0, nullptr, nullptr);
                reached = true;
            });
            engine->cullingthread->Submit();
            while (!reached)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::vector<std::shared_ptr<Object>> results;
            manager->GetResults(results);
            engine->cullingthread->GetResults(results);
            results.clear();
            auto device = manager->device;
            ChangeDir(previousdir);
            if (!device)
                return;
            auto log = device->GetValidationLog();
            environment.DropFrameState();
            manager->defaultmaterial.reset();
            manager->fullscreenquad.reset();
            manager->refraction.reset();
            manager->gammaeffect.reset();
            manager->shaders = {};
            device->Shutdown();
            manager->device.reset();
            std::weak_ptr<Render::GPUDevice> watch = device;
            device.reset();
            EXPECT_TRUE(watch.expired()) << "something still holds the device";
            EXPECT_EQ(log->GetMessages(), std::vector<std::string>{});
        }

        // Renders frames until one has drawn a visibility list with instances, then `settle` frames more (after a
        // change of the scene they let it reach the culling thread's lists and the maps drawn from them), and
        // captures the next; empty after a minute. `eachframe` runs after every frame is posted.
        std::shared_ptr<Pixmap> CaptureDrawnFrame(int settle = 0, const std::function<void()>& eachframe = {})
        {
            // Lists come from the culling thread some frames later; the capture asked for after they come shows them.
            bool drawn = false, asked = false;
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            {
                world->Render(framebuffer);
                if (eachframe)
                    eachframe();
                if (asked)
                {
                    auto captures = framebuffer->GetCaptures();
                    if (!captures.empty())
                    {
                        Settle();
                        return captures.back();
                    }
                }
                else if (drawn || world->renderstats.instances > 0)
                {
                    drawn = true;
                    if (settle-- <= 0)
                    {
                        Settle();
                        framebuffer->Capture();
                        asked = true;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return nullptr;
        }

        // A camera like the fixture's (place, zoom, range, clear colour) drawing into a texture buffer of the
        // window's size; its first colour attachment is read back by CaptureTarget.
        std::shared_ptr<Camera> HeadlessTwinCamera(const std::shared_ptr<TextureBuffer>& target)
        {
            auto twin = CreateCamera(world);
            twin->SetPosition(camera->GetPosition(true), true);
            twin->SetRotation(camera->GetRotation(true), true);
            twin->SetZoom(camera->GetZoom());
            twin->SetRange(camera->GetRange());
            twin->SetClearColor(camera->GetClearColor());
            twin->SetRenderTarget(target);
            return twin;
        }

        // Renders `settle` frames (so that the cameras drawing into the buffer have their lists), asks for a
        // capture of the buffer and renders until it arrives; empty after a minute.
        std::shared_ptr<Pixmap> CaptureTarget(const std::shared_ptr<TextureBuffer>& target, int settle = 30)
        {
            for (int frame = 0; frame < settle; ++frame)
            {
                world->Render(framebuffer);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            target->Capture();
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            {
                world->Render(framebuffer);
                if (auto captures = target->GetCaptures(); !captures.empty())
                {
                    Settle();
                    return captures.back();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return nullptr;
        }

        // Lets the render thread run everything posted so far.
        void Settle()
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (manager->CountWaitingCommands() > 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }

        // Runs the work on the render thread between its frames and waits for it.
        void RunOnRenderThread(std::function<void()> work) { environment.RunOnRenderThread(std::move(work)); }

        static Colour At(const Pixmap& pixmap, int x, int y) { return PixelAt(pixmap, x, y); }

        // How far the ray of the camera through pixel (x, y) passes from the origin, and, where it meets the unit
        // sphere there, the sphere's normal at that point.
        float UnitSphereRay(int x, int y, Vec3& normal)
        {
            const Vec3 near = camera->UnProject(Vec3(float(x) + 0.5f, float(y) + 0.5f, 1.0f), framebuffer);
            const Vec3 far = camera->UnProject(Vec3(float(x) + 0.5f, float(y) + 0.5f, 2.0f), framebuffer);
            const Vec3 direction = (far - near).Normalize();
            const float b = near.Dot(direction), c = near.Dot(near) - 1.0f;
            if (b * b - c >= 0.0f)
                normal = (near + direction * (-b - std::sqrt(b * b - c))).Normalize();
            return std::sqrt(std::max(near.Dot(near) - b * b, 0.0f));
        }

        int width, height;
        Testing::GpuEnvironment environment;
        WString previousdir;
        std::optional<Testing::EngineRenderState> renderstate;
        Core::GameEngine* engine = nullptr;
        std::shared_ptr<Core::RenderingThreadManager> manager;
        std::shared_ptr<Window> window;
        std::shared_ptr<Framebuffer> framebuffer;
        std::shared_ptr<World> world;
        std::shared_ptr<Camera> camera;
        std::vector<std::shared_ptr<Model>> models;
        std::vector<std::shared_ptr<Entity>> entities;
        // Textures, materials and other objects a test keeps while its world draws.
        std::vector<std::shared_ptr<Object>> held;
    };
}
