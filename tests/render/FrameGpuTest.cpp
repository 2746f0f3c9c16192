// The render thread's frame on the software driver under the validation layers: the window's swap chain, one clear
// pass per camera, captures of every presented image, presentation, results, pacing and teardown.

#include "FrameHarness.h"

#include "render/vulkan/BindlessTables.h"
#include "render/vulkan/GPUDevice.h"

#include "core/Events.h"
#include "gui/Display.h"
#include "gui/Window.h"
#include "image/Framebuffer.h"
#include "image/Pixmap.h"
#include "platform/VulkanSurface.h"
#include "io/Buffer.h"
#include "render/RenderCamera.h"
#include "render/frame/RenderContext.h"
#include "render/vulkan/RenderTexture.h"
#include "render/RenderThreadResult.h"
#include "render/RenderWorld.h"
#include "render/frame/VkRenderer.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <sstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace Vornek;
using Render::RenderThreadResult;
using Testing::CounterAt;
using Testing::CounterColor;
using Testing::FrameHarness;

TEST(FrameGpu, EveryFrameClearsToItsCameraColourAndIsCapturedInOrderUnderSynchronizationValidation)
{
    FrameHarness frames;
    ASSERT_TRUE(frames.Open(iVec2(48, 32)));
    std::vector<int> seen;
    int startevents = 0;
    for (int counter = 1; counter <= 24; ++counter)
    {
        frames.Post(iVec2(48, 32), CounterColor(counter), true);
        for (const auto& result : frames.Collect())
        {
            for (const Event& event : result->events)
                if (event.id == EVENT_STARTRENDERER)
                {
                    ++startevents;
                    EXPECT_EQ(event.data, 1);
                    EXPECT_EQ(event.text, frames.manager->device->name);
                }
            for (const auto& capture : result->captures)
            {
                ASSERT_TRUE(capture.pixmap);
                EXPECT_EQ(capture.owner, frames.owner);
                EXPECT_EQ(capture.pixmap->size, iVec2(48, 32));
                EXPECT_EQ(CounterAt(*capture.pixmap, 0, 0), CounterAt(*capture.pixmap, 47, 31));
                seen.push_back(CounterAt(*capture.pixmap, 20, 10));
            }
        }
    }
    std::vector<int> expected;
    for (int counter = 1; counter <= 24; ++counter)
        expected.push_back(counter);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(startevents, 1);
    EXPECT_GE(frames.context->CountImages(), 2u);
}

// The device a window's context opens takes the capacities of the 2D texture, 2D shadow-map and cube-map tables
// the rendering thread manager holds (set from the engine's start-up settings), and draws with them.
TEST(FrameGpu, TheDeviceIsMadeWithTheTableCapacitiesTheManagerHolds)
{
    FrameHarness frames;
    const Render::GPUDeviceSettings kept = frames.manager->devicesettings;
    frames.manager->devicesettings.textures2d = 300;
    frames.manager->devicesettings.shadowmaps2d = 100;
    frames.manager->devicesettings.texturescube = 50;
    const bool opened = frames.Open(iVec2(16, 16));
    frames.manager->devicesettings = kept;
    ASSERT_TRUE(opened);
    const Render::BindlessTables& tables = *frames.manager->device->bindless;
    EXPECT_EQ(tables.GetLimit(Render::BindlessKind::Texture2D), 300);
    EXPECT_EQ(tables.GetLimit(Render::BindlessKind::ShadowMap2D), 100);
    EXPECT_EQ(tables.GetLimit(Render::BindlessKind::TextureCube), 50);
    frames.Post(iVec2(16, 16), CounterColor(7), true);
    std::vector<int> seen;
    for (const auto& result : frames.Collect())
        for (const auto& capture : result->captures)
            seen.push_back(CounterAt(*capture.pixmap, 8, 8));
    EXPECT_EQ(seen, std::vector<int>{7});
}

// The long run: resizes, a minimised stretch and vsync switches, every presented image read back in order.
TEST(FrameGpu, ASoakOfAThousandFramesWithResizesAMinimiseAndVsyncTogglesPresentsEveryFrameInOrder)
{
    FrameHarness frames(true, false);
    ASSERT_TRUE(frames.Open(iVec2(64, 48)));
    const auto& modes = frames.manager->device->presentmodes;
    const bool tearing = std::count(modes.begin(), modes.end(), VK_PRESENT_MODE_IMMEDIATE_KHR) +
                             std::count(modes.begin(), modes.end(), VK_PRESENT_MODE_MAILBOX_KHR) >
                         0;
    std::vector<int> expected;
    std::vector<int> seen;
    std::vector<iVec2> sizes;
    const iVec2 shapes[] = {{64, 48}, {80, 40}, {33, 17}, {128, 96}, {1, 1}};
    int made = 0;
    for (int counter = 1; counter <= 1000; ++counter)
    {
        const bool minimised = counter >= 500 && counter < 510;
        const iVec2 size = minimised ? iVec2(0, 0) : shapes[(counter / 97) % std::size(shapes)];
        const bool vsync = (counter / 150) % 2 == 1;
        frames.Post(size, CounterColor(counter), !minimised, vsync);
        if (!minimised)
            expected.push_back(counter);
        for (const auto& result : frames.Collect())
            for (const auto& capture : result->captures)
            {
                seen.push_back(CounterAt(*capture.pixmap, capture.pixmap->size.x / 2, capture.pixmap->size.y / 2));
                sizes.push_back(capture.pixmap->size);
            }
        if (!minimised)
        {
            ASSERT_FALSE(sizes.empty());
            EXPECT_EQ(sizes.back(), size) << "frame " << counter;
            EXPECT_EQ(frames.context->GetPresentMode() == VK_PRESENT_MODE_FIFO_KHR, vsync || !tearing)
                << "frame " << counter;
        }
        made = frames.context->CountSwapChainsMade();
    }
    EXPECT_EQ(seen, expected);
    // One swap chain per size or mode change, never one per frame.
    EXPECT_GT(made, 10);
    EXPECT_LT(made, 40);
}

namespace
{
    // A second camera of the harness's world, drawn after the first (now of order 0), clearing to the colour of
    // counter 700.
    std::shared_ptr<Render::RenderCamera> SecondCamera(FrameHarness& frames)
    {
        auto second = std::make_shared<Render::RenderCamera>();
        second->Initialize(frames.renderworld, {});
        second->SetOrder(1);
        second->SetClearColor(CounterColor(700));
        frames.camera->SetOrder(0);
        return second;
    }

    // The picture of a frame posted with the counter's colour and captured; null unless exactly one came.
    std::shared_ptr<Pixmap> CaptureFrame(FrameHarness& frames, iVec2 size, int counter)
    {
        frames.Post(size, CounterColor(counter), true);
        std::vector<std::shared_ptr<Pixmap>> captured;
        for (const auto& result : frames.Collect())
            for (const auto& capture : result->captures)
                captured.push_back(capture.pixmap);
        return captured.size() == 1 ? captured[0] : nullptr;
    }
}

// A camera with a viewport clears only its part; cameras draw in their order, later ones over earlier ones.
TEST(FrameGpu, CamerasClearTheirViewportsInTheirOrder)
{
    FrameHarness frames;
    ASSERT_TRUE(frames.Open(iVec2(40, 20)));
    auto second = SecondCamera(frames);
    second->SetViewport(20, 0, 20, 20);
    auto picture = CaptureFrame(frames, iVec2(40, 20), 5);
    ASSERT_TRUE(picture);
    EXPECT_EQ(CounterAt(*picture, 5, 10), 5);
    EXPECT_EQ(CounterAt(*picture, 30, 10), 700);
    // Swapped order: the full-window camera now clears over the other one.
    frames.camera->SetOrder(2);
    picture = CaptureFrame(frames, iVec2(40, 20), 6);
    ASSERT_TRUE(picture);
    EXPECT_EQ(CounterAt(*picture, 30, 10), 6);
    second.reset();
}

// A viewport reaching past the window's edges clears only the part of it inside the window: never the pixels
// beyond its own far edges, which belong to the camera drawn before it.
TEST(FrameGpu, AViewportPastTheWindowsEdgesClearsOnlyItsOwnPixels)
{
    struct Case
    {
        std::array<int, 4> viewport;
        iVec2 inside, outside;
    };
    const Case cases[] = {
        {{-10, 0, 20, 20}, {9, 10}, {10, 10}},  // left edge: 10 columns remain
        {{0, -5, 20, 10}, {5, 4}, {5, 5}},      // top edge: 5 rows remain
        {{-10, -5, 20, 10}, {9, 4}, {9, 5}},    // both
        {{30, 0, 20, 20}, {39, 10}, {29, 10}},  // right edge
        {{0, 15, 40, 20}, {5, 19}, {5, 14}},    // bottom edge
    };
    FrameHarness frames;
    ASSERT_TRUE(frames.Open(iVec2(40, 20)));
    auto second = SecondCamera(frames);
    int counter = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "viewport " << c.viewport[0] << " " << c.viewport[1] << " "
                                        << c.viewport[2] << " " << c.viewport[3]);
        second->SetViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
        const auto picture = CaptureFrame(frames, iVec2(40, 20), ++counter);
        ASSERT_TRUE(picture);
        EXPECT_EQ(CounterAt(*picture, c.inside.x, c.inside.y), 700);
        EXPECT_EQ(CounterAt(*picture, c.outside.x, c.outside.y), counter);
    }
    second.reset();
}

// A camera whose entity is gone draws nothing from the next frame on, though its twin is still held.
TEST(FrameGpu, AReleasedCameraDrawsNoMore)
{
    FrameHarness frames;
    ASSERT_TRUE(frames.Open(iVec2(40, 20)));
    auto second = SecondCamera(frames);
    second->SetViewport(20, 0, 20, 20);
    auto picture = CaptureFrame(frames, iVec2(40, 20), 5);
    ASSERT_TRUE(picture);
    EXPECT_EQ(CounterAt(*picture, 30, 10), 700);
    frames.manager->AddCommand([second] { second->Release(); });
    picture = CaptureFrame(frames, iVec2(40, 20), 6);
    ASSERT_TRUE(picture);
    EXPECT_EQ(CounterAt(*picture, 30, 10), 6);
    second.reset();
}

// Two requests in one frame come back on two consecutive frames, in order; a framebuffer gone by the read-back
// gets nothing.
TEST(FrameGpu, TwoCaptureRequestsArriveOnConsecutiveFramesAndAGoneOwnerGetsNone)
{
    FrameHarness frames;
    ASSERT_TRUE(frames.Open(iVec2(16, 16)));
    frames.manager->AddCommand([target = frames.context] { target->Capture(0, nullptr); });
    frames.Post(iVec2(16, 16), CounterColor(1), true);
    frames.Post(iVec2(16, 16), CounterColor(2), false);
    std::vector<int> seen;
    for (const auto& result : frames.Collect())
        for (const auto& capture : result->captures)
            seen.push_back(CounterAt(*capture.pixmap, 8, 8));
    EXPECT_THAT(seen, testing::ElementsAre(1, 2));

    frames.context->owner.reset();
    frames.Post(iVec2(16, 16), CounterColor(3), true);
    for (const auto& result : frames.Collect())
        EXPECT_TRUE(result->captures.empty());
}

// A texture uploaded by one frame and released while the next is being made goes only after the frames that used
// it: nothing for the layers to report, and the device is freed at the end.
TEST(FrameGpu, ATextureReleasedBetweenFramesIsFreedCleanlyAfterItsFrames)
{
    FrameHarness frames;
    ASSERT_TRUE(frames.Open(iVec2(16, 16)));
    auto texture = std::make_shared<Render::RenderTexture>();
    std::weak_ptr<Render::RenderTexture> watch = texture;
    frames.manager->AddCommand([texture] {
        texture->Initialize(TEXTURE_2D, TEXTURE_RGBA, 32, 32, 1, 0, true, 1, TEXTURE_DEFAULT, TEXTURE_LINEAR_FILTER, 0);
        texture->SetPixels(Testing::Bytes(Testing::Noise(32 * 32 * 4, 7)), 0, 0);
        texture->BuildMipmaps(0);
    });
    frames.Post(iVec2(16, 16), CounterColor(1), false);
    frames.manager->AddCommand([texture] { texture->Retire(); });
    texture.reset();
    frames.Post(iVec2(16, 16), CounterColor(2), false);
    EXPECT_FALSE(watch.expired()) << "the frame after the release keeps it";
    for (int counter = 3; counter < 6; ++counter)
        frames.Post(iVec2(16, 16), CounterColor(counter), false);
    EXPECT_TRUE(watch.expired());
}

// Transfer hooks run with each frame's transfers and render hooks as its drawing is recorded, each kind in the order
// added, with the frame's device, instance and the command buffer being recorded (one a frame, the transfers first): a kept hook every frame, a one-off once, one whose object is gone never again (the frames
// still in flight that hold it for its commands do not keep it registered).
TEST(FrameGpu, TransferAndRenderHooksRunInOrderWithTheFramesCommandBuffers)
{
    FrameHarness frames;
    ASSERT_TRUE(frames.Open(iVec2(16, 16)));
    struct Call
    {
        char hook;
        bool handles;
        bool extra;
        VkCommandBuffer commands;
    };
    auto calls = std::make_shared<std::vector<Call>>();
    auto hook = [calls](char name) {
        return [calls, name](const Render::VkRenderer& renderer, std::shared_ptr<Object> extra) {
            const bool handles = renderer.device && renderer.instance && renderer.commandbuffer;
            calls->push_back({name, handles, extra != nullptr, renderer.commandbuffer});
        };
    };
    auto once = std::make_shared<Object>();
    auto expiring = std::make_shared<Object>();
    frames.manager->AddCommand([world = frames.renderworld, hook, once, expiring] {
        world->AddHook(Render::RenderWorld::TransferHook, hook('k'), nullptr, true);
        world->AddHook(Render::RenderWorld::TransferHook, hook('o'), once, false);
        world->AddHook(Render::RenderWorld::TransferHook, hook('e'), expiring, true);
        world->AddHook(Render::RenderWorld::RenderHook, hook('r'), nullptr, true);
    });
    frames.Post(iVec2(16, 16), CounterColor(1), false);
    frames.manager->Finish();
    once.reset();
    expiring.reset();
    frames.Post(iVec2(16, 16), CounterColor(2), false);
    frames.Post(iVec2(16, 16), CounterColor(3), false);
    frames.manager->Finish();

    std::string order;
    for (const Call& call : *calls)
    {
        order += call.hook;
        EXPECT_TRUE(call.handles);
        EXPECT_EQ(call.extra, call.hook == 'o' || call.hook == 'e');
    }
    EXPECT_EQ(order, "koerkrkr") << "the one-off stays alive through its frame, the expired hook is dropped uncalled";
    ASSERT_EQ(calls->size(), 8u);
    EXPECT_EQ((*calls)[0].commands, (*calls)[3].commands) << "the transfers lead the frame's one command buffer";
    EXPECT_NE((*calls)[0].commands, (*calls)[4].commands) << "each frame in flight records its own";
}

// One result a frame, never more than the batches that were submitted; the start-up event in exactly one.
TEST(FrameGpu, OneResultPerFrameAndTheStartEventOnce)
{
    FrameHarness frames;
    ASSERT_TRUE(frames.Open(iVec2(16, 16)));
    int results = 0;
    int startevents = 0;
    for (int counter = 1; counter <= 10; ++counter)
    {
        frames.Post(iVec2(16, 16), CounterColor(counter), false);
        for (const auto& result : frames.Collect())
        {
            ++results;
            for (const Event& event : result->events)
                startevents += event.id == EVENT_STARTRENDERER;
        }
    }
    EXPECT_EQ(results, 10);
    EXPECT_EQ(startevents, 1);
}

namespace
{
    // CPU time (user and system, in clock ticks) a thread of this process has used.
    long ThreadTicks(long tid)
    {
        std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int index = 3; fields >> field; ++index)
        {
            if (index == 14)
                utime = std::stol(field);
            if (index == 15)
            {
                stime = std::stol(field);
                break;
            }
        }
        return utime + stime;
    }
}

// On its own thread: with nothing submitted, and with a world whose camera list is empty, the render thread sleeps
// (under 5 % of a core over two seconds) and posts no more results than batches arrive.
TEST(FrameGpu, AnIdleRenderThreadSleepsAndPostsNoMoreResultsThanBatches)
{
    FrameHarness frames(false, false);
    ASSERT_TRUE(frames.Open(iVec2(16, 16)));
    std::atomic<long> tid{0};
    frames.manager->AddCommand([&tid] { tid = long(syscall(SYS_gettid)); });
    frames.manager->Submit();
    while (tid == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double tickspersecond = double(sysconf(_SC_CLK_TCK));

    // No world at all.
    long before = ThreadTicks(tid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LT(double(ThreadTicks(tid) - before) / tickspersecond / 2.0, 0.05);

    // A world without cameras, rendered at 60 frames a second by the main thread.
    frames.camera.reset();
    int batches = 0;
    int results = 0;
    before = ThreadTicks(tid);
    for (int n = 0; n < 120; ++n)
    {
        frames.Post(iVec2(16, 16), CounterColor(n), false);
        ++batches;
        results += int(frames.Collect().size());
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    EXPECT_LT(double(ThreadTicks(tid) - before) / tickspersecond / 2.0, 0.05);
    // The frames of those batches are over once a batch submitted after them has run.
    for (int round = 0; round < 2; ++round)
    {
        std::atomic<bool> ran{false};
        frames.manager->AddCommand([&ran] { ran = true; });
        frames.manager->Submit();
        ++batches;
        while (!ran)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    results += int(frames.Collect().size());
    EXPECT_LE(results, batches);
    EXPECT_GT(results, 0);
}

// The same on a window of the X server: every frame captured in order, through a resize of the window and a vsync
// switch; the window goes back to the main thread with the context's release.
TEST(FrameWindowDisplay, AWindowsFramesAreCapturedInOrderThroughAResizeAndAVsyncSwitch)
{
    // Windows are resized in a single-threaded engine (CreateFramebuffer refuses resizable ones otherwise).
    auto* engine = Core::GetGameEngine();
    const bool threaded = engine->multithreaded;
    engine->multithreaded = false;
    auto window = CreateWindow("frames", 0, 0, 96, 64, GetDisplays().at(0), WINDOW_TITLEBAR | WINDOW_RESIZABLE);
    ASSERT_TRUE(window);
    std::weak_ptr<Window> watch = window;
    {
        FrameHarness frames;
        ASSERT_TRUE(frames.Open(iVec2(96, 64), window));
        std::vector<int> seen, expected;
        iVec2 last;
        for (int counter = 1; counter <= 120; ++counter)
        {
            if (counter == 40)
                window->SetShape(0, 0, 128, 80);
            frames.Post(window->ClientSize(), CounterColor(counter), true, counter > 80);
            expected.push_back(counter);
            for (const auto& result : frames.Collect())
                for (const auto& capture : result->captures)
                {
                    seen.push_back(CounterAt(*capture.pixmap, 10, 10));
                    last = capture.pixmap->size;
                }
        }
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(last, iVec2(128, 80));
        EXPECT_EQ(frames.context->GetPresentMode(), VK_PRESENT_MODE_FIFO_KHR);
        window.reset();
        EXPECT_FALSE(watch.expired()) << "the context holds its window";
        frames.Close();
    }
    FlushEvents(); // the window's own events name it as their source
    EXPECT_TRUE(watch.expired()) << "the release handed the window back";
    engine->multithreaded = threaded;
}
