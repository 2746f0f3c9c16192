#pragma once

// What the benchmarks that draw a world through World::Render share: a window with its framebuffer, a world and a
// camera, run by the engine's own render and culling threads with the engine's data folder as the current folder;
// and probes that read, on the render and culling threads themselves, how many frames were drawn and how much
// processor time each thread used.

#include "assets/GameEngine.h"
#include "bench/CpuClock.h"
#include "core/Paths.h"
#include "culling/CullingThreadManager.h"
#include "gui/Display.h"
#include "gui/Window.h"
#include "image/Framebuffer.h"
#include "render/RenderCommands.h"
#include "render/RenderingThreadManager.h"
#include "scene/Camera.h"
#include "scene/World.h"

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>

namespace Vornek::Bench
{
    // The reference scenes' frames: their size, the frames drawn before timing (so the culling thread's lists, shadow
    // maps, effect targets and filtered maps are in place) and a repetition long enough for some 40 frames of the
    // slowest scene.
    constexpr int SceneWidth = 1280;
    constexpr int SceneHeight = 720;
    constexpr int SceneWarmFrames = 60;
    constexpr double SceneRepetitionSeconds = 4.0;

    // The processor time of every thread of the process (the driver's own threads included).
    inline double ProcessSeconds()
    {
        return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    }

    // The processor time of the children that have ended and were waited for.
    inline double ChildrenSeconds()
    {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        auto seconds = [](const timeval& value) { return double(value.tv_sec) + double(value.tv_usec) * 1e-6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

    inline clockid_t CurrentThreadClock()
    {
        clockid_t clock{};
        pthread_getcpuclockid(pthread_self(), &clock);
        return clock;
    }

    // One reading taken on the render thread between two of its frames, and the culling thread's clock.
    struct FrameReading
    {
        uint64_t frames = 0;
        std::chrono::steady_clock::time_point time;
        double renderseconds = 0;
        double cullingseconds = 0;
        double processseconds = 0;
    };

    // A window of the given size and a world with one camera, drawn by the engine's threads.
    class WindowWorld
    {
    public:
        WindowWorld(int width, int height) : engine(Core::GetGameEngine())
        {
            previousdir = CurrentDir();
            ChangeDir(WString(VORNEK_DATA_DIR));
            window = CreateWindow("bench", 0, 0, width, height, GetDisplays().at(0), WINDOW_TITLEBAR);
            if (window)
                framebuffer = CreateFramebuffer(window);
            world = CreateWorld();
            world->RecordStats(true);
            camera = CreateCamera(world);
            // The threads' clocks are read from this thread; each thread tells its own once.
            Render::AddRenderCommand([this] { renderclock = CurrentThreadClock(); });
            engine->cullingthread->AddCommand([this] {
                cullingclock = CurrentThreadClock();
                cullingknown = true;
            });
        }

        ~WindowWorld()
        {
            world.reset();
            camera.reset();
            framebuffer.reset();
            window.reset();
            ChangeDir(previousdir);
        }

        WindowWorld(const WindowWorld&) = delete;
        WindowWorld& operator=(const WindowWorld&) = delete;

        bool Ready() const { return framebuffer != nullptr; }

        // One frame of the main thread; it returns once the render thread has taken the frame's batch, so the
        // next frame is posted while this one is drawn and the main thread never runs ahead of the render thread.
        // The batch's first command says when it is taken: the main thread wakes once a frame, and leaves the
        // driver's threads the cores in between.
        void Render()
        {
            Render::AddRenderCommand([taken = batchtaken] { taken->release(); });
            world->Render(framebuffer, false);
            batchtaken->acquire();
        }

        // Renders frames until the render thread has run the reading it was given.
        FrameReading Read()
        {
            auto reading = std::make_shared<FrameReading>();
            auto taken = std::make_shared<std::atomic<bool>>(false);
            Render::AddRenderCommand([this, reading, taken] {
                reading->frames = engine->renderingthread->framecount;
                reading->time = std::chrono::steady_clock::now();
                reading->renderseconds = ClockSeconds(renderclock);
                reading->cullingseconds = cullingknown ? ClockSeconds(cullingclock) : 0.0;
                reading->processseconds = ProcessSeconds();
                taken->store(true);
            });
            while (!taken->load())
                Render();
            return *reading;
        }

        Core::GameEngine* engine;
        WString previousdir;
        std::shared_ptr<Window> window;
        std::shared_ptr<Framebuffer> framebuffer;
        std::shared_ptr<World> world;
        std::shared_ptr<Camera> camera;

    private:
        std::shared_ptr<std::binary_semaphore> batchtaken = std::make_shared<std::binary_semaphore>(0);
        clockid_t renderclock{};
        clockid_t cullingclock{};
        std::atomic<bool> cullingknown{false};
    };
}
