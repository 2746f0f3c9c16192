#pragma once

// A render world with one camera drawn into a window's context by the render thread, frame by frame, and the colours
// that tell its frames apart in what they show.

#include "GpuFixture.h"

#include "gui/Window.h"
#include "image/Framebuffer.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "platform/VulkanSurface.h"
#include "culling/CameraVisibilityList.h"
#include "culling/VisibilityList.h"
#include "render/RenderCamera.h"
#include "render/RenderThreadResult.h"
#include "render/RenderWorld.h"
#include "render/frame/RenderContext.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace Vornek::Testing
{
    // The colour that encodes a frame counter: red the low byte, green the high byte.
    inline Vec4 CounterColor(int counter)
    {
        return Vec4(float(counter & 0xFF) / 255.0f, float((counter >> 8) & 0xFF) / 255.0f, 0.5f, 1.0f);
    }

    // The counter a captured image shows at a pixel (BGRA bytes), or -1 when blue is not the marker.
    inline int CounterAt(const Pixmap& pixmap, int x, int y)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(pixmap.pixels->Data()) +
                            (size_t(y) * size_t(pixmap.size.x) + size_t(x)) * 4;
        if (bytes[0] < 126 || bytes[0] > 129 || bytes[3] != 255)
            return -1;
        return int(bytes[2]) | (int(bytes[1]) << 8);
    }

    // A render world with one camera, a headless window context and its main-thread owner, driven frame by frame
    // as the world's render step drives the render thread.
    class FrameHarness
    {
    public:
        explicit FrameHarness(bool inlineframes = true, bool synchronization = true)
        {
            // Plain validation for the long runs: synchronization validation makes every frame slow here.
            if (!synchronization)
                Core::GetGameEngine()->validationfeatures.clear();
            manager = environment.Manager();
            manager->SetInline(inlineframes);
            renderworld = std::make_shared<Render::RenderWorld>();
            camera = std::make_shared<Render::RenderCamera>();
            camera->Initialize(renderworld, {});
            owner = std::make_shared<Framebuffer>();
            context = std::make_shared<Render::RenderContext>();
            context->owner = owner;
        }

        ~FrameHarness() { Close(); }

        // Opens the context for the window, or a headless one (and with it the device).
        bool Open(iVec2 size, std::shared_ptr<Window> window = nullptr) { return Open(context, size, window); }

        // Opens another context of the harness's device (the first one opened it).
        bool Open(const std::shared_ptr<Render::RenderContext>& target, iVec2 size,
                  std::shared_ptr<Window> window = nullptr)
        {
            if (window)
                target->surfacewindow = Platform::SurfaceWindowOf(window->GetHandle());
            opened = 0;
            manager->AddCommand([this, target, size, window] {
                opened = target->Initialize(window, 0, size.x, size.y, false) ? 1 : 2;
            });
            manager->Submit();
            while (opened == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return opened == 1;
        }

        // Posts one frame's commands as the world does and submits them.
        void Post(iVec2 size, const Vec4& color, bool capture, bool vsync = false, int framerate = 0,
                  std::shared_ptr<Render::RenderContext> target = nullptr)
        {
            auto world = renderworld;
            if (!target)
                target = context;
            auto view = camera;
            if (view)
                manager->AddCommand([view, color] { view->SetClearColor(color); });
            if (capture)
                manager->AddCommand([target] { target->Capture(0, nullptr); });
            // No culling thread here: the frame draws from a list made for its target that names every camera of
            // the world, each with nothing to draw, as a culling pass of an empty scene would make it.
            manager->AddCommand([world, target] {
                auto list = std::make_shared<Culling::VisibilityList>();
                list->buffer = target->cullingbuffer;
                uint64_t serial = 0;
                for (const auto& each : world->GetCameras())
                    list->cameralists[{++serial, each}] = std::make_shared<Culling::CameraVisibilityList>();
                world->visibilitylist = std::move(list);
            });
            manager->AddCommand([m = manager.get(), world] { m->SetFrameState({}, {}, world); });
            manager->AddCommand([m = manager.get(), target] { m->SetRenderBuffer(target); });
            manager->AddCommand([m = manager.get(), size, framerate, n = ++posted] {
                m->SetFrameParameters(framerate, size, n);
            });
            manager->AddCommand([target, vsync] { target->SetVSync(vsync); });
            manager->Submit();
        }

        std::vector<std::shared_ptr<Render::RenderThreadResult>> Collect()
        {
            std::vector<std::shared_ptr<Object>> taken;
            manager->GetResults(taken);
            std::vector<std::shared_ptr<Render::RenderThreadResult>> results;
            for (auto& each : taken)
                if (auto result = std::dynamic_pointer_cast<Render::RenderThreadResult>(each))
                    results.push_back(result);
            return results;
        }

        // Lets the render thread release what it holds, then shuts the device down; the validation log and the
        // device's fate are checked.
        void Close()
        {
            if (closed)
                return;
            closed = true;
            manager->AddCommand([target = context] { target->Release(); });
            manager->AddCommand([m = manager.get()] { m->ClearFrameState(); });
            manager->Submit();
            manager->Finish();
            Collect();
            camera.reset();
            context.reset();
            renderworld.reset();
            auto device = manager->device;
            if (!device)
                return;
            auto log = device->GetValidationLog();
            std::weak_ptr<Render::GPUDevice> watch = device;
            manager->releasedobjects.clear();
            manager->retiring.clear();
            manager->gpuretired.Clear();
            manager->mainthreadreleases.clear();
            device->Shutdown();
            manager->device.reset();
            device.reset();
            EXPECT_TRUE(watch.expired()) << "something still holds the device";
            EXPECT_EQ(log->GetMessages(), std::vector<std::string>{});
        }

        Testing::GpuEnvironment environment;
        std::shared_ptr<Core::RenderingThreadManager> manager;
        std::shared_ptr<Render::RenderWorld> renderworld;
        std::shared_ptr<Render::RenderCamera> camera;
        std::shared_ptr<Framebuffer> owner;
        std::shared_ptr<Render::RenderContext> context;
        uint64_t posted = 0;
        std::atomic<int> opened{0};
        bool closed = false;
    };
}
