// A world drawn through World::Render on the software driver under the validation layers, in a window of the X
// server: the render thread runs the culling thread once a frame, takes the visibility lists it posts and draws
// each camera's visible batches; the presented frame is captured and read at known pixels.

#include "GpuFixture.h"

#include "../support/EngineRenderState.h"

#include "core/Paths.h"
#include "culling/CullingThreadManager.h"
#include "gui/Window.h"
#include "image/Framebuffer.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"
#include "scene/World.h"

#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <optional>
#include <thread>

using namespace Vornek;

namespace
{
    constexpr int Width = 64, Height = 64;

    struct Colour
    {
        int r = 0, g = 0, b = 0, a = 0;
    };

    // A window with its framebuffer and a world with one camera at (0, 0, -3) looking along +z, drawn by the
    // engine's render and culling threads.
    class WorldDrawDisplay : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The engine's shaders are found in its data folder.
            previousdir = CurrentDir();
            ASSERT_TRUE(ChangeDir(WString(VORNEK_DATA_DIR)));
            engine = Core::GetGameEngine();
            renderstate.emplace();
            manager = environment.Manager();
            manager->culling = engine->cullingthread;
            window = CreateWindow("draw", 0, 0, Width, Height, std::shared_ptr<Display>(), WINDOW_TITLEBAR);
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
            models.clear();
            camera.reset();
            world.reset();
            framebuffer.reset();
            window.reset();
            // The engine's default material and shaders go; their twins' releases run on the render thread.
            renderstate.reset();
            manager->AddCommand([m = manager.get()] { m->ClearFrameState(); });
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
            manager->releasedobjects.clear();
            manager->retiring.clear();
            manager->gpuretired.Clear();
            manager->mainthreadreleases.clear();
            manager->currentrenderbuffer.reset();
            manager->currentrenderworld.reset();
            manager->defaultmaterial.reset();
            manager->fullscreenquad.reset();
            manager->refraction.reset();
            manager->shaders = {};
            device->Shutdown();
            manager->device.reset();
            std::weak_ptr<Render::GPUDevice> watch = device;
            device.reset();
            EXPECT_TRUE(watch.expired()) << "something still holds the device";
            EXPECT_EQ(log->GetMessages(), std::vector<std::string>{});
        }

        // Renders frames until one has drawn the newest visibility list and is captured; empty after a minute.
        std::shared_ptr<Pixmap> CaptureDrawnFrame()
        {
            // Lists come from the culling thread some frames later; the capture asked for after they come shows them.
            bool drawn = false;
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            {
                world->Render(framebuffer);
                if (drawn)
                {
                    auto captures = framebuffer->GetCaptures();
                    if (!captures.empty())
                    {
                        Settle();
                        return captures.back();
                    }
                }
                else if (world->renderstats.instances > 0)
                {
                    drawn = true;
                    framebuffer->Capture();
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

        static Colour At(const Pixmap& pixmap, int x, int y)
        {
            const auto* bytes = reinterpret_cast<const uint8_t*>(pixmap.pixels->Data()) +
                                (size_t(y) * size_t(pixmap.size.x) + size_t(x)) * 4;
            // Captures of the window come as BGRA.
            return {bytes[2], bytes[1], bytes[0], bytes[3]};
        }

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
    };
}

TEST_F(WorldDrawDisplay, ARunningWorldFeedsTheCullingThreadOnceAFrame)
{
    for (int n = 0; n < 20; ++n)
    {
        models.push_back(CreateBox(world));
        models.back()->SetPosition(float(n % 5) - 2.0f, float(n / 5) - 2.0f, 4.0f);
    }
    // Turning boxes make their twins post culling commands every frame.
    int frames = 0, listed = 0;
    const auto start = std::chrono::steady_clock::now();
    while ((frames < 120 || listed < 60) && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
    {
        for (auto& model : models)
            model->Turn(0, 3, 0);
        world->Render(framebuffer);
        ++frames;
        if (world->renderstats.instances == int(models.size()))
            ++listed;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(listed, 60) << "visibility lists of this target did not keep reaching the render thread";
    // Once the render thread has run the frames, the culling commands of all but its last frame were handed over
    // and ran: what waits on the culling side is a frame's worth, not a run's.
    auto settles = [](Core::ThreadManager& thread, size_t most) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (thread.CountWaitingCommands() > most && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return thread.CountWaitingCommands() <= most;
    };
    EXPECT_TRUE(settles(*manager, 0));
    EXPECT_TRUE(settles(*engine->cullingthread, 10 * models.size()));
}

TEST_F(WorldDrawDisplay, BoxesAreDrawnWhereTheCameraSeesThemAndCounted)
{
    world->SetAmbientLight(1, 1, 1);
    struct Placed
    {
        float x, y;
        std::array<float, 3> colour;
    };
    const Placed placed[] = {{-1.0f, 0.0f, {1, 0, 0}}, {1.0f, 0.0f, {0, 1, 0}}};
    for (const Placed& box : placed)
    {
        models.push_back(CreateBox(world, 0.5f));
        models.back()->SetPosition(box.x, box.y, 0.0f);
        models.back()->SetColor(box.colour[0], box.colour[1], box.colour[2]);
    }
    const auto picture = CaptureDrawnFrame();
    ASSERT_TRUE(picture) << "no drawn frame was captured";
    ASSERT_EQ(picture->size, iVec2(Width, Height));
    const Colour background = At(*picture, 2, 2), middle = At(*picture, Width / 2, Height / 2);
    EXPECT_EQ(background.b, 255);
    EXPECT_EQ(middle.b, 255) << "nothing between the boxes";
    // Zoom 1 (90 degrees): x = -1 at distance 3 lies a third of the half-width left of the centre.
    const Colour left = At(*picture, Width / 2 - Width / 6, Height / 2);
    const Colour right = At(*picture, Width / 2 + Width / 6, Height / 2);
    EXPECT_GT(left.r, 0);
    EXPECT_EQ(left.g, 0);
    EXPECT_EQ(left.b, 0);
    EXPECT_GT(right.g, 0);
    EXPECT_EQ(right.r, 0);
    EXPECT_EQ(right.b, 0);

    EXPECT_EQ(world->renderstats.instances, 2);
    EXPECT_EQ(world->renderstats.polygons, 24);
    // Each box has a mesh of its own.
    EXPECT_EQ(world->renderstats.meshbatches, 2);
}
