// A world drawn through World::Render on the software driver under the validation layers: a box that moved is drawn
// between its two places by the frame's clock, and comes to rest at its newest place without another update; a
// sub-world's camera draws the sub-world over the world in the same frame. The pictures are checked against the box
// corners projected here through the camera (position (0, 0, -3) looking along +z, 90 degrees, square window).

#include "WorldDrawFixture.h"

#include "render/RenderWorld.h"
#include "render/frame/RenderBuffer.h"
#include "render/RenderingThreadManager.h"
#include "scene/ModelPrimitives.h"

#include <algorithm>
#include <cmath>

using namespace Vornek;
using Testing::Colour;
using Testing::Height;
using Testing::Width;

namespace
{
    // The columns a unit box centred at (x, 0, 0) covers on the middle row: its eight corners through the camera.
    struct Span
    {
        float left, right;
    };

    Span ProjectedBox(float x)
    {
        Span span{1e9f, -1e9f};
        for (const float cx : {x - 0.5f, x + 0.5f})
            for (const float cz : {-0.5f, 0.5f})
            {
                const float ndc = cx / (cz + 3.0f);
                const float column = (ndc + 1.0f) * 0.5f * float(Width);
                span.left = std::min(span.left, column);
                span.right = std::max(span.right, column);
            }
        return span;
    }

    bool IsRed(const Colour& c) { return c.r > 90 && c.g < 40 && c.b < 40; }
    bool IsGreen(const Colour& c) { return c.g > 90 && c.r < 40 && c.b < 40; }
    bool IsBackground(const Colour& c) { return c.b > 200 && c.r < 32 && c.g < 32; }

    class WorldMotionDisplay : public Testing::WorldDrawFixture
    {
    protected:
        void SetUp() override
        {
            WorldDrawFixture::SetUp();
            // Frames run inside World::Render on this thread, and one runs without a batch when the test asks: the
            // frames and the clock they read are the test's alone. The engine counts as multithreaded, so frames
            // draw moving nodes between their transforms.
            manager->SetInline(true);
            engine->multithreaded = true;
            world->SetAmbientLight(1, 1, 1);
        }

        void TearDown() override
        {
            engine->multithreaded = false;
            WorldDrawFixture::TearDown();
        }

        // A frame without a batch (the render thread's next update when nothing was submitted), captured.
        std::shared_ptr<Pixmap> CaptureFrameWithoutBatch()
        {
            framebuffer->renderbuffer->Capture(0, nullptr);
            manager->Update(false);
            World::CollectRenderResults();
            auto captures = framebuffer->GetCaptures();
            return captures.empty() ? nullptr : captures.back();
        }

        // Checks the middle row: the box covers the span (a column well inside it is the colour), and two columns
        // beyond each edge are the background.
        void ExpectBoxAt(const Pixmap& picture, float x, bool (*colour)(const Colour&), const char* what)
        {
            const Span span = ProjectedBox(x);
            const int middle = int(std::floor((span.left + span.right) * 0.5f));
            const Colour seen = At(picture, middle, Height / 2);
            EXPECT_TRUE(colour(seen)) << what << ": column " << middle << " is " << seen.r << " " << seen.g << " "
                                      << seen.b;
            for (const int column : {int(std::floor(span.left)) - 2, int(std::ceil(span.right)) + 2})
            {
                if (column >= 0 && column < Width)
                {
                    EXPECT_TRUE(IsBackground(At(picture, column, Height / 2))) << what << ": column " << column;
                }
            }
        }
    };
}

TEST_F(WorldMotionDisplay, AMovedBoxStandsWhereTheFramesTweenPutsItAndComesToRestAtItsNewPlace)
{
    double now = 1000.0;
    world->renderworld->clock = [&now] { return now; };
    constexpr float From = -1.2f, To = 1.2f;
    models.push_back(CreateBox(world));
    models.back()->SetColor(1, 0, 0);
    models.back()->SetPosition(From, 0, 0);
    auto still = CaptureDrawnFrame();
    ASSERT_TRUE(still) << "no frame of the box was captured";
    ExpectBoxAt(*still, From, IsRed, "before the move");

    // The move and the capture go in one batch; its frame is drawn half a step from the reference time.
    Render::RenderWorld& twin = *world->renderworld;
    now = twin.tweenreference + 8.333;
    models.back()->SetPosition(To, 0, 0);
    framebuffer->Capture();
    world->Render(framebuffer);
    auto captures = framebuffer->GetCaptures();
    ASSERT_FALSE(captures.empty()) << "the frame of the move was not captured";
    const float tween = twin.tween;
    ASSERT_GT(tween, 0.3f);
    ASSERT_LT(tween, 0.7f);
    ExpectBoxAt(*captures.back(), From + (To - From) * tween, IsRed, "between the two places");
    EXPECT_TRUE(IsBackground(At(*captures.back(), int(ProjectedBox(To).right) - 2, Height / 2)))
        << "not yet at its new place";

    // No update follows; once a step has passed the frame shows it at its new place.
    now += 40.0;
    auto rest = CaptureFrameWithoutBatch();
    ASSERT_TRUE(rest) << "the frame without a batch was not captured";
    EXPECT_EQ(twin.tween, 1.0f);
    ExpectBoxAt(*rest, To, IsRed, "at rest");
}

// An overlay world added as a sub-world: its camera draws after the world's (a higher order), clears only depth, and
// draws its green box over the world's red one in the same frame.
TEST_F(WorldMotionDisplay, ASubWorldsCameraDrawsItOverTheWorldInTheSameFrame)
{
    engine->multithreaded = false;
    models.push_back(CreateBox(world));
    models.back()->SetColor(1, 0, 0);
    models.back()->SetPosition(-1.2f, 0, 0);

    auto overlay = CreateWorld();
    overlay->SetAmbientLight(1, 1, 1);
    auto overlaycamera = CreateCamera(overlay);
    overlaycamera->SetPosition(0, 0, -3);
    overlaycamera->SetClearMode(2);
    overlaycamera->SetOrder(1);
    auto overlaybox = CreateBox(overlay);
    overlaybox->SetColor(0, 1, 0);
    overlaybox->SetPosition(0.6f, 0, 0);
    world->AddSubWorld(overlay);
    // The sub-world is not rendered itself: its entities reach their twins as its own updates would send them.
    const auto sendoverlay = [&overlay] {
        overlay->FlushOctree();
        overlay->SyncMovedEntities();
    };
    sendoverlay();

    // Drawn once both cameras' lists carry their boxes.
    auto picture = CaptureDrawnFrame(0, sendoverlay);
    for (int attempt = 0; attempt < 200 && picture && !IsGreen(At(*picture, 39, Height / 2)); ++attempt)
        picture = CaptureDrawnFrame(0, sendoverlay);
    ASSERT_TRUE(picture) << "no frame was captured";
    ExpectBoxAt(*picture, -1.2f, IsRed, "the world's box");
    ExpectBoxAt(*picture, 0.6f, IsGreen, "the sub-world's box, over the world's picture");
    EXPECT_TRUE(IsBackground(At(*picture, 2, Height / 2))) << "the world camera's clear stays where nothing is drawn";

    overlaybox.reset();
    overlaycamera.reset();
    overlay.reset();
}
