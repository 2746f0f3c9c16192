// When the render thread presents a window's frames: a frame is held back until the next one is submitted (or
// presented at once, as the manager's timing says), and whatever comes between (captures, swap-chain rebuilds, a
// second window, the window's release, the device's teardown) every frame is presented once, in order, with nothing
// for the validation layers to report.

#include "FrameHarness.h"

#include "../support/TwinRecorder.h"

#include "gui/Display.h"
#include "render/RenderingThreadManager.h"
#include "render/frame/VkRenderer.h"
#include "render/vulkan/TwinTrace.h"

// gtest comes before the X11 headers, whose macros would clash with it.
#include <gmock/gmock.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

using namespace Vornek;
using Testing::CounterColor;
using Testing::FrameHarness;
using Timing = Core::RenderingThreadManager::PresentTiming;

namespace
{
    std::vector<int> Range(int first, int last)
    {
        std::vector<int> values;
        for (int value = first; value <= last; ++value)
            values.push_back(value);
        return values;
    }

    // The frames of the context queued for presentation so far (its own numbers, counted from 1), in their order.
    std::vector<int> PresentedFrames(const Testing::TwinRecorder& recorder, const void* context)
    {
        std::vector<int> frames;
        for (const std::string& line : recorder.LinesOf(context))
        {
            std::istringstream fields(line);
            std::string operation;
            int frame = 0;
            if (fields >> operation >> frame && operation == "RenderContext::QueuePresent")
                frames.push_back(frame);
        }
        return frames;
    }

    // The context's recordings and presentations in their order: "R" a frame recorded, "P<n>" frame n presented,
    // "F" the held frame presented because no image was free for the next.
    std::string FrameSequence(const Testing::TwinRecorder& recorder, const void* context)
    {
        std::string sequence;
        for (const std::string& line : recorder.LinesOf(context))
        {
            std::istringstream fields(line);
            std::string operation, frame;
            fields >> operation >> frame;
            if (operation == "RenderContext::RecordFrame")
                sequence += "R ";
            else if (operation == "RenderContext::QueuePresent")
                sequence += "P" + frame + " ";
            else if (operation == "RenderContext::PresentHeldForImage")
                sequence += "F ";
        }
        return sequence;
    }

    // How the context's swap chains end, in order: "P<n>" frame n presented, "W<n>" the wait for the presentations
    // up to frame n (present fences), "S<n>" the closing wait until frame n's image came back, "D" a swap chain
    // destroyed; a wait that ran out of time is marked "?".
    std::string EndingSequence(const Testing::TwinRecorder& recorder, const void* context)
    {
        std::string sequence;
        for (const std::string& line : recorder.LinesOf(context))
        {
            std::istringstream fields(line);
            std::string operation, frame, done;
            fields >> operation >> frame >> done;
            const std::string outcome = done == "false" ? "?" : "";
            if (operation == "RenderContext::QueuePresent")
                sequence += "P" + frame + " ";
            else if (operation == "RenderContext::WaitForPresentations")
                sequence += "W" + frame + outcome + " ";
            else if (operation == "RenderContext::ShowLastFrame")
                sequence += "S" + frame + outcome + " ";
            else if (operation == "RenderContext::DestroySwapChain")
                sequence += "D ";
        }
        return sequence;
    }

    // The ending sequence expected, its "W<n>" waits left out on a device without present fences.
    std::string ExpectedEnding(std::string sequence, bool fenced)
    {
        if (!fenced)
            for (size_t at; (at = sequence.find('W')) != std::string::npos;)
                sequence.erase(at, sequence.find(' ', at) + 1 - at);
        return sequence;
    }

    // The frames whose image could not be had at once with the frame before held (each "F" names the frame recorded
    // next), as the sequence shows them.
    std::vector<int> FramesWithoutAFreeImage(const std::string& sequence)
    {
        std::vector<int> frames;
        std::istringstream tokens(sequence);
        int recorded = 0;
        for (std::string token; tokens >> token;)
        {
            if (token == "R")
                ++recorded;
            else if (token == "F")
                frames.push_back(recorded + 1);
        }
        return frames;
    }

    // The counters the captures of the results show.
    void TakeCaptures(FrameHarness& frames, std::vector<int>& seen)
    {
        for (const auto& result : frames.Collect())
            for (const auto& capture : result->captures)
                seen.push_back(Testing::CounterAt(*capture.pixmap, capture.pixmap->size.x / 2,
                                                  capture.pixmap->size.y / 2));
    }

    // Opens the harness's window context with that presentation timing.
    bool Open(FrameHarness& frames, Timing timing, iVec2 size)
    {
        frames.manager->presenttiming = timing;
        return frames.Open(size);
    }

    bool WaitFor(const std::function<bool()>& done, int milliseconds = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
}

// Held back, a frame goes to the screen as the next one is submitted; at once, with its own frame. Either way every
// frame is presented, in order, and the captures show the same frames as before.
TEST(FramePresentationGpu, EachFrameIsPresentedInOrderAsItsTimingSaysAndItsCaptureIsUnchanged)
{
    struct Case
    {
        const char* name;
        Timing timing;
        int held; // frames waiting for presentation after each frame
    };
    const Case cases[] = {
        {"deferred", Timing::Deferred, 1},
        {"at once", Timing::AtOnce, 0},
        {"overlapped, inline: nothing queued behind a frame", Timing::Overlapped, 0},
    };
    constexpr int Frames = 8;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Testing::TwinRecorder recorder;
        FrameHarness frames;
        ASSERT_TRUE(Open(frames, c.timing, iVec2(48, 32)));
        std::vector<int> seen;
        for (int counter = 1; counter <= Frames; ++counter)
        {
            frames.Post(iVec2(48, 32), CounterColor(counter), true);
            TakeCaptures(frames, seen);
            EXPECT_EQ(PresentedFrames(recorder, frames.context.get()), Range(1, counter - c.held))
                << "frame " << counter;
            EXPECT_EQ(frames.context->HoldsFrame(), c.held == 1);
        }
        // A window no longer drawn shows its last frame.
        frames.environment.StopFrames();
        EXPECT_EQ(PresentedFrames(recorder, frames.context.get()), Range(1, Frames));
        EXPECT_FALSE(frames.context->HoldsFrame());
        EXPECT_EQ(seen, Range(1, Frames));
    }
}

// A swap chain rebuilt (a new size, a vsync switch) or dropped (minimised) presents the frame it holds first, into
// the swap chain its image belongs to; the frames after it go on in order.
TEST(FramePresentationGpu, AHeldFrameIsPresentedBeforeItsSwapChainIsRebuiltOrDropped)
{
    struct Case
    {
        const char* name;
        iVec2 size;
        bool vsync;
        bool drawn; // the changed frame is drawn (and held)
    };
    const Case cases[] = {
        {"resized", iVec2(64, 40), false, true},
        {"vsync switched", iVec2(48, 32), true, true},
        {"minimised", iVec2(0, 0), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Testing::TwinRecorder recorder;
        FrameHarness frames;
        ASSERT_TRUE(Open(frames, Timing::Deferred, iVec2(48, 32)));
        frames.Post(iVec2(48, 32), CounterColor(1), false);
        frames.Post(iVec2(48, 32), CounterColor(2), false);
        const int made = frames.context->CountSwapChainsMade();
        ASSERT_EQ(PresentedFrames(recorder, frames.context.get()), Range(1, 1));

        frames.Post(c.size, CounterColor(3), false, c.vsync);
        EXPECT_EQ(PresentedFrames(recorder, frames.context.get()), Range(1, 2));
        EXPECT_EQ(frames.context->CountSwapChainsMade(), made + (c.drawn ? 1 : 0));
        EXPECT_EQ(frames.context->HoldsFrame(), c.drawn);

        frames.Post(iVec2(48, 32), CounterColor(4), false);
        frames.environment.StopFrames();
        EXPECT_EQ(PresentedFrames(recorder, frames.context.get()), Range(1, c.drawn ? 4 : 3));
    }
}

// Each window's context holds its own frame back; the render thread turning to another window presents the one it
// leaves, so no window waits for another's frames to show its own.
TEST(FramePresentationGpu, EachWindowPresentsItsOwnFramesAndTurningToAnotherPresentsTheOneLeft)
{
    Testing::TwinRecorder recorder;
    FrameHarness frames;
    ASSERT_TRUE(Open(frames, Timing::Deferred, iVec2(32, 24)));
    auto second = std::make_shared<Render::RenderContext>();
    ASSERT_TRUE(frames.Open(second, iVec2(40, 20)));
    const std::shared_ptr<Render::RenderContext> windows[] = {frames.context, second};
    for (int counter = 1; counter <= 6; ++counter)
    {
        const auto& drawn = windows[counter % 2];
        const auto& left = windows[1 - counter % 2];
        frames.Post(drawn == second ? iVec2(40, 20) : iVec2(32, 24), CounterColor(counter), false, false, 0, drawn);
        EXPECT_TRUE(drawn->HoldsFrame()) << "frame " << counter;
        EXPECT_FALSE(left->HoldsFrame()) << "frame " << counter;
    }
    frames.environment.StopFrames();
    for (const auto& window : windows)
    {
        EXPECT_EQ(PresentedFrames(recorder, window.get()), Range(1, 3));
        EXPECT_FALSE(window->HoldsFrame());
    }
    frames.environment.RunOnRenderThread([&second] { second->Release(); });
}

// The engine's shutdown tears the device down with a frame still held: it is presented before its swap chain goes.
TEST(FramePresentationGpu, TheDeviceTornDownWithAHeldFramePresentsItBeforeTheSwapChainGoes)
{
    Testing::TwinRecorder recorder;
    FrameHarness frames;
    ASSERT_TRUE(Open(frames, Timing::Deferred, iVec2(32, 24)));
    for (int counter = 1; counter <= 3; ++counter)
        frames.Post(iVec2(32, 24), CounterColor(counter), false);
    ASSERT_TRUE(frames.context->HoldsFrame());
    const auto log = frames.manager->device->GetValidationLog();
    frames.environment.RunOnRenderThread([m = frames.manager.get()] { m->ReleaseDevice(); });
    EXPECT_EQ(PresentedFrames(recorder, frames.context.get()), Range(1, 3));
    EXPECT_FALSE(frames.context->HoldsFrame());
    EXPECT_EQ(frames.context->GetSwapChain(), VK_NULL_HANDLE);
    frames.Close();
    EXPECT_EQ(log->GetMessages(), std::vector<std::string>{});
}

// A swap chain goes only once the presentations queued to it were carried out (its present fences, on a device with
// them), and a closing window's context waits as well until the presentation engine gives the image of its last frame
// back, which it does only once that frame reached the window: an engine with a presentation thread of its own drops
// what that thread has not taken yet. A rebuild does not wait for the image: the next frame follows at once. The
// fences are reused, so their count stays within the swap chain's images.
TEST(FramePresentationGpu, ASwapChainGoesAfterItsPresentationsAndAClosingWindowOnceItsLastFrameCameBack)
{
    struct Case
    {
        const char* name;
        Timing timing;
        iVec2 third; // the size of frame 3
        // With "W<n>" where the device has present fences.
        const char* expected;
    };
    const Case cases[] = {
        {"held frame presented as the window closes", Timing::Deferred, iVec2(48, 32), "P1 P2 P3 S3 W3 D "},
        {"each frame presented with its own", Timing::AtOnce, iVec2(48, 32), "P1 P2 P3 S3 W3 D "},
        {"rebuilt for a new size, then closed", Timing::Deferred, iVec2(64, 40), "P1 P2 W2 D P3 S3 W3 D "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Testing::TwinRecorder recorder;
        FrameHarness frames;
        ASSERT_TRUE(Open(frames, c.timing, iVec2(48, 32)));
        const bool fenced = frames.manager->device->presentfences;
        frames.Post(iVec2(48, 32), CounterColor(1), false);
        frames.Post(iVec2(48, 32), CounterColor(2), false);
        frames.Post(c.third, CounterColor(3), false);
        const void* twin = frames.context.get();
        frames.Close();
        EXPECT_EQ(EndingSequence(recorder, twin), ExpectedEnding(c.expected, fenced));
    }
}

TEST(FramePresentationGpu, PresentFencesAreReusedOnceTheirPresentationsWereCarriedOut)
{
    FrameHarness frames;
    ASSERT_TRUE(Open(frames, Timing::Deferred, iVec2(32, 24)));
    constexpr int Frames = 24;
    for (int counter = 1; counter <= Frames; ++counter)
        frames.Post(iVec2(32, 24), CounterColor(counter), false);
    frames.environment.RunOnRenderThread([] {});
    if (!frames.manager->device->presentfences)
        EXPECT_EQ(frames.context->CountPresentFences(), 0u);
    else
    {
        EXPECT_GE(frames.context->CountPresentFences(), 1u);
        EXPECT_LE(frames.context->CountPresentFences(), size_t(frames.context->CountImages()) + 1);
    }
}

namespace
{
    // A window of the X server as its server holds it, read through a connection of the test's own.
    class ScreenReader
    {
    public:
        ScreenReader() : display(XOpenDisplay(nullptr)) {}
        ~ScreenReader()
        {
            if (display)
                XCloseDisplay(display);
        }
        ScreenReader(const ScreenReader&) = delete;
        ScreenReader& operator=(const ScreenReader&) = delete;

        bool Ready() const { return display != nullptr; }

        // The frame counter the window shows at a pixel (red the low byte, green the high byte), -1 for no frame's.
        int CounterAt(const Vornek::Window& window, int x, int y) const
        {
            XImage* image = XGetImage(display, ::Window(window.GetHandle()), x, y, 1, 1, AllPlanes, ZPixmap);
            if (!image)
                return -1;
            const unsigned long pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            const int red = int((pixel >> 16) & 0xFF), green = int((pixel >> 8) & 0xFF), blue = int(pixel & 0xFF);
            return blue < 126 || blue > 129 ? -1 : red | (green << 8);
        }

    private:
        ::Display* display;
    };

    std::shared_ptr<Vornek::Window> OpenWindow()
    {
        return CreateWindow("presentation", 0, 0, 64, 48, GetDisplays().at(0), WINDOW_TITLEBAR);
    }
}

// On the screen: a window shows a frame once the next one is submitted, and the window closed with a frame held
// shows that one.
TEST(FramePresentationDisplay, AWindowShowsEachFrameOnceTheNextIsSubmittedAndItsLastOneAsItCloses)
{
    ScreenReader screen;
    ASSERT_TRUE(screen.Ready());
    auto window = OpenWindow();
    ASSERT_TRUE(window);
    Testing::TwinRecorder recorder;
    {
        FrameHarness frames;
        frames.manager->presenttiming = Timing::Deferred;
        ASSERT_TRUE(frames.Open(iVec2(64, 48), window));
        for (int counter = 1; counter <= 5; ++counter)
        {
            frames.Post(iVec2(64, 48), CounterColor(counter), false);
            if (counter > 1)
            {
                EXPECT_TRUE(WaitFor([&] { return screen.CounterAt(*window, 32, 24) == counter - 1; }))
                    << "frame " << counter - 1 << " is not shown; the window shows "
                    << screen.CounterAt(*window, 32, 24);
            }
            EXPECT_EQ(PresentedFrames(recorder, frames.context.get()), Range(1, counter - 1));
        }
        const void* twin = frames.context.get();
        const bool fenced = frames.manager->device->presentfences;
        frames.Close();
        EXPECT_EQ(PresentedFrames(recorder, twin), Range(1, 5));
        // The swap chain went only once the presentation engine gave frame 5's image back.
        EXPECT_THAT(EndingSequence(recorder, twin), testing::EndsWith(ExpectedEnding("P5 S5 W5 D ", fenced)));
    }
    EXPECT_TRUE(WaitFor([&] { return screen.CounterAt(*window, 32, 24) == 5; }))
        << "the window shows " << screen.CounterAt(*window, 32, 24);
}

// The manager's own timing on its worker: a frame is held back only while the next one is on its way (here the next
// frame's batch is always queued before the frame ends) and nothing else paces the frames; with vertical
// synchronisation or a frame-rate limit each frame is presented with its own. The last batch's frame is presented
// once no batch follows it, the frames drawn after it from the same list are each presented at once, and the
// captures come back in order.
TEST(FramePresentationDisplay, OnTheWorkerAFrameIsHeldOnlyWhileTheNextIsQueuedAndNothingElsePacesTheFrames)
{
    struct Case
    {
        const char* name;
        bool vsync;
        int framerate;
        bool held;
    };
    const Case cases[] = {
        {"free running", false, 0, true},
        {"vertical synchronisation", true, 0, false},
        {"frame-rate limit", false, 500, false},
    };
    constexpr int Frames = 6;
    ScreenReader screen;
    ASSERT_TRUE(screen.Ready());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto window = OpenWindow();
        ASSERT_TRUE(window);
        Testing::TwinRecorder recorder;
        FrameHarness frames(false);
        ASSERT_TRUE(frames.Open(iVec2(64, 48), window));
        // Each frame but the last is recorded only once the next frame's batch has been submitted.
        std::atomic<int> submitted{0};
        auto recorded = std::make_shared<std::atomic<int>>(0);
        frames.manager->AddCommand([world = frames.renderworld, recorded, &submitted] {
            world->AddHook(
                Render::RenderWorld::RenderHook,
                [recorded, &submitted](const Render::VkRenderer&, std::shared_ptr<Object>) {
                    const int frame = ++*recorded;
                    if (frame < Frames)
                        WaitFor([&] { return submitted.load() > frame; });
                },
                nullptr, true);
        });
        std::vector<int> seen;
        for (int counter = 1; counter <= Frames; ++counter)
        {
            frames.Post(iVec2(64, 48), CounterColor(counter), true, c.vsync, c.framerate);
            submitted = counter;
            // One batch a frame: the next is posted once the worker has taken this one.
            ASSERT_TRUE(WaitFor([&] { return frames.manager->CountWaitingCommands() == 0; }));
            TakeCaptures(frames, seen);
        }
        ASSERT_TRUE(WaitFor([&] {
            TakeCaptures(frames, seen);
            return seen.size() >= size_t(Frames);
        }));
        // With no batch to come the worker draws on from the last list, and presents each of those frames at once.
        ASSERT_TRUE(WaitFor([&] { return PresentedFrames(recorder, frames.context.get()).size() >= Frames + 3; }));
        // A held frame goes with the next one, or just before the next is recorded when the presentation engine
        // has not given back an image yet (how soon it does is the X server's business, so either may happen).
        const std::string sequence = FrameSequence(recorder, frames.context.get());
        const std::vector<int> early = FramesWithoutAFreeImage(sequence);
        std::string expected;
        for (int frame = 1; frame <= Frames; ++frame)
        {
            const std::string before = "P" + std::to_string(frame - 1) + " ";
            if (!c.held)
                expected += "R P" + std::to_string(frame) + " ";
            else if (frame == 1)
                expected += "R ";
            else
                expected += std::count(early.begin(), early.end(), frame) ? "F " + before + "R " : "R " + before;
        }
        if (c.held)
            expected += "P" + std::to_string(Frames) + " ";
        ASSERT_GE(sequence.size(), expected.size());
        EXPECT_EQ(sequence.substr(0, expected.size()), expected);
        // After the last batch no frame is held: each is presented as soon as it is recorded.
        EXPECT_THAT(sequence.substr(expected.size()), testing::MatchesRegex("(R P[0-9]+ )*(R )?"));
        EXPECT_EQ(seen, Range(1, Frames));
        EXPECT_TRUE(WaitFor([&] { return screen.CounterAt(*window, 32, 24) == Frames; }))
            << "the window shows " << screen.CounterAt(*window, 32, 24);
        frames.Close();
    }
}

// Between batches the worker draws one frame after another from the list it has; a frame that draws nothing (here
// one without a world) is not repeated until the next batch comes.
TEST(FramePresentationGpu, FramesFollowWithoutABatchOnlyWhileTheyDrawSomething)
{
    FrameHarness frames(false);
    ASSERT_TRUE(frames.Open(iVec2(32, 32)));
    // The frame counter belongs to the render thread: it is read there, by a command of a batch of its own (whose
    // frame counts once).
    auto framecount = [&frames] {
        auto seen = std::make_shared<std::atomic<int64_t>>(-1);
        frames.manager->AddCommand([m = frames.manager.get(), seen] { *seen = int64_t(m->framecount); });
        frames.manager->Submit();
        EXPECT_TRUE(WaitFor([&] { return *seen >= 0; }));
        return seen->load();
    };
    frames.manager->AddCommand([m = frames.manager.get(), target = frames.context] {
        m->SetFrameState({}, {}, nullptr);
        m->SetRenderBuffer(target);
    });
    frames.manager->Submit();
    const int64_t idle = framecount();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The reading batch's own frame, and at most one more when the worker wakes to a batch it had already run
    // with the one before.
    EXPECT_LE(framecount(), idle + 2) << "frames without a world ran between batches";

    // With a world and a list, frames go on: a hook of the frame's recording counts them.
    auto drawn = std::make_shared<std::atomic<int>>(0);
    frames.manager->AddCommand([world = frames.renderworld, drawn] {
        world->AddHook(
            Render::RenderWorld::RenderHook,
            [drawn](const Render::VkRenderer&, std::shared_ptr<Object>) { ++*drawn; }, nullptr, true);
    });
    frames.Post(iVec2(32, 32), CounterColor(1), false);
    EXPECT_TRUE(WaitFor([&] { return *drawn >= 10; })) << "frames drawn after one batch: " << *drawn;
}
