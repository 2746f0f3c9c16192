// A world drawn through World::Render on the software driver under the validation layers, in a window of the X
// server: the render thread runs the culling thread once a frame, takes the visibility lists it posts and draws
// each camera's visible batches; the presented frame is captured and read at known pixels.

#include "WorldDrawFixture.h"

#include "culling/CameraVisibilityList.h"
#include "culling/ShaderBatch.h"
#include "culling/VisibilityList.h"
#include "render/RenderCamera.h"
#include "render/RenderCommands.h"
#include "render/RenderWorld.h"
#include "scene/ModelPrimitives.h"

#include <Imath/half.h>

#include <algorithm>
#include <array>
#include <cstring>

using namespace Vornek;
using Testing::Colour;
using Testing::Height;
using Testing::Width;

namespace
{
    class WorldDrawDisplay : public Testing::WorldDrawFixture
    {
    protected:
        // A red box under white ambient light before a camera drawing into a texture buffer of the window's size,
        // both kept by the fixture; null when the buffer could not be made.
        std::shared_ptr<TextureBuffer> RedBoxSeenByABufferCamera(std::shared_ptr<Camera>& offscreen)
        {
            world->SetAmbientLight(1, 1, 1);
            models.push_back(CreateBox(world));
            models.back()->SetColor(1, 0, 0);
            auto target = CreateTextureBuffer(Width, Height);
            if (!target)
                return nullptr;
            held.push_back(target);
            offscreen = HeadlessTwinCamera(target);
            entities.push_back(offscreen);
            return target;
        }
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

TEST_F(WorldDrawDisplay, ACameraDrawingIntoATextureBufferLeavesTheWindowAloneAndItsCapturesComeInOrder)
{
    // A red box before the texture buffer's camera, which clears to green; the window's camera looks away.
    std::shared_ptr<Camera> offscreen;
    const auto target = RedBoxSeenByABufferCamera(offscreen);
    ASSERT_TRUE(target);
    offscreen->SetClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    camera->SetRotation(0.0f, 180.0f, 0.0f);

    const auto shown = CaptureDrawnFrame(30);
    ASSERT_TRUE(shown) << "no drawn frame was captured";
    for (const iVec2 at : {iVec2(2, 2), iVec2(Width / 2, Height / 2)})
    {
        const Colour c = At(*shown, at.x, at.y);
        EXPECT_EQ(c.r, 0);
        EXPECT_EQ(c.g, 0);
        EXPECT_EQ(c.b, 255) << "the window shows only its own camera";
    }

    // Two requests give two pictures on consecutive frames, to the buffer and not to the window.
    target->Capture();
    target->Capture();
    std::vector<std::shared_ptr<Pixmap>> pictures;
    const auto start = std::chrono::steady_clock::now();
    while (pictures.size() < 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
    {
        world->Render(framebuffer);
        for (auto& picture : target->GetCaptures())
            pictures.push_back(picture);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Settle();
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_TRUE(framebuffer->GetCaptures().empty());
    for (const auto& picture : pictures)
    {
        ASSERT_EQ(picture->size, iVec2(Width, Height));
        ASSERT_EQ(int(picture->format), int(TEXTURE_RGBA16));
        // Half floats: 1 is 0x3C00, 0 is 0.
        auto channels = [&](int x, int y) {
            std::array<uint16_t, 4> halves;
            std::memcpy(halves.data(),
                        reinterpret_cast<const uint8_t*>(picture->pixels->Data()) + (size_t(y) * Width + size_t(x)) * 8,
                        8);
            return halves;
        };
        EXPECT_EQ(channels(2, 2), (std::array<uint16_t, 4>{0, 0x3C00, 0, 0x3C00})) << "the buffer's clear colour";
        // The box, lit red.
        const auto middle = channels(Width / 2, Height / 2);
        EXPECT_GT(float(Imath::half(Imath::half::FromBits, middle[0])), 0.2f);
        EXPECT_EQ(middle[1], 0);
        EXPECT_EQ(middle[2], 0);
    }
}

// A texture buffer's camera that is not drawn every frame keeps the picture it drew, however the scene changes,
// until it is asked to draw again; its buffer is captured meanwhile.
TEST_F(WorldDrawDisplay, ACameraNotDrawnEveryFrameKeepsItsPictureUntilAskedToDrawAgain)
{
    std::shared_ptr<Camera> offscreen;
    const auto target = RedBoxSeenByABufferCamera(offscreen);
    ASSERT_TRUE(target);
    // The box's channel at the buffer's middle, as a float.
    auto middle = [&](const Pixmap& picture, int channel) {
        uint16_t half;
        std::memcpy(&half,
                    reinterpret_cast<const uint8_t*>(picture.pixels->Data()) +
                        (size_t(Height / 2) * Width + size_t(Width / 2)) * 8 + size_t(channel) * 2,
                    2);
        return float(Imath::half(Imath::half::FromBits, half));
    };

    ASSERT_TRUE(CaptureDrawnFrame(30)) << "no drawn frame was captured";
    const auto first = CaptureTarget(target);
    ASSERT_TRUE(first);
    EXPECT_GT(middle(*first, 0), 0.2f) << "drawn while real-time";
    offscreen->SetRealtime(false);
    models.back()->SetColor(0, 1, 0);
    const auto once = CaptureTarget(target);
    ASSERT_TRUE(once);
    // Drawn once more after the switch: the colour change may or may not have reached that one drawing, so only
    // the pictures after it are compared.
    const auto kept = CaptureTarget(target);
    ASSERT_TRUE(kept);
    EXPECT_GT(middle(*kept, 1), 0.2f) << "the drawing after the switch shows the scene";
    models.back()->SetColor(1, 0, 0);
    const auto still = CaptureTarget(target);
    ASSERT_TRUE(still);
    EXPECT_GT(middle(*still, 1), 0.2f) << "not drawn again: the green box stays";
    EXPECT_EQ(middle(*still, 0), 0.0f);

    offscreen->Render();
    const auto again = CaptureTarget(target);
    ASSERT_TRUE(again);
    EXPECT_GT(middle(*again, 0), 0.2f) << "drawn on request with the red box";
    EXPECT_EQ(middle(*again, 1), 0.0f);
}

// Two window cameras of one order, each clearing the whole window: the one made later is drawn later, though it
// joined the world first, so its clear colour is what the window shows around the box.
TEST_F(WorldDrawDisplay, OfTwoCamerasOfOneOrderTheOneMadeLaterIsDrawnLaterWhateverOrderTheyJoinedIn)
{
    models.push_back(CreateBox(world));
    // Made first but joining the world only after the next camera: the render twin of a camera not yet set up.
    auto early = std::make_shared<Render::RenderCamera>();
    auto late = CreateCamera(world);
    late->SetPosition(0, 0, -3);
    late->SetClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    ASSERT_LT(early->serial, late->GetRenderCamera()->serial);
    Render::AddRenderCommand([early, renderworld = world->renderworld] {
        early->Initialize(renderworld, {});
        early->SetClearColor(Vec4(1.0f, 0.0f, 0.0f, 1.0f));
    });
    const auto picture = CaptureDrawnFrame(3);
    ASSERT_TRUE(picture);
    const Colour corner = At(*picture, 1, 1);
    EXPECT_TRUE(corner.r < 8 && corner.g > 247 && corner.b < 8) << corner.r << " " << corner.g << " " << corner.b;
    Render::AddRenderCommand([early] { early->Release(); });
    entities.push_back(late);
}

// Where the device takes fewer draw records in one indirect draw than a batch has, or one at a time, the batches
// are drawn record by record, and the picture is the same as with one indirect draw a batch.
TEST_F(WorldDrawDisplay, BatchesDrawnRecordByRecordShowTheSamePictureAsIndirectDraws)
{
    world->SetAmbientLight(1, 1, 1);
    // Three boxes of one material: one batch of three records.
    for (int n = 0; n < 3; ++n)
    {
        models.push_back(CreateBox(world, 0.5f));
        models.back()->SetPosition(float(n) - 1.0f, 0.0f, 0.0f);
        models.back()->SetColor(1, 0.5f, 0.25f);
    }
    const auto indirect = CaptureDrawnFrame();
    ASSERT_TRUE(indirect);
    const Colour middle = At(*indirect, Width / 2, Height / 2);
    ASSERT_GT(middle.r, 0) << "the middle box is drawn";
    uint32_t limit = 0;
    int32_t most = 0;
    RunOnRenderThread([&] {
        limit = manager->device->limits.maxDrawIndirectCount;
        for (const auto& [key, list] : world->renderworld->visibilitylist->cameralists)
            for (const auto& [settings, batch] : list->shaderbatches[0])
                most = std::max(most, batch.drawcount);
    });
    ASSERT_EQ(most, 3) << "one batch of three records";
    for (const uint32_t most : {2u, 1u})
    {
        SCOPED_TRACE(most);
        RunOnRenderThread([&] { manager->device->limits.maxDrawIndirectCount = most; });
        const auto direct = CaptureDrawnFrame(2);
        ASSERT_TRUE(direct);
        EXPECT_EQ(std::memcmp(direct->pixels->Data(), indirect->pixels->Data(), size_t(Width) * Height * 4), 0);
    }
    RunOnRenderThread([&] { manager->device->limits.maxDrawIndirectCount = limit; });
    EXPECT_EQ(world->renderstats.instances, 3);
}

// A wireframe camera draws the surfaces' triangle edges only: inside a face, off its diagonal, the background shows;
// the lines cover far fewer pixels than the filled box, and turning it off gives the filled picture back.
TEST_F(WorldDrawDisplay, AWireframeCameraDrawsOnlyTheTrianglesEdges)
{
    world->SetAmbientLight(1, 1, 1);
    // Its front face, two units wide at two units' distance, covers the middle half of the picture.
    models.push_back(CreateBox(world, 2.0f));
    models.back()->SetColor(1, 0, 0);
    const auto count = [](const Pixmap& picture) {
        int covered = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                covered += At(picture, x, y).r > 0 ? 1 : 0;
        return covered;
    };
    const auto filled = CaptureDrawnFrame();
    ASSERT_TRUE(filled);
    const iVec2 inside(Width / 2 + 6, Height / 2 + 1);
    ASSERT_GT(At(*filled, inside.x, inside.y).r, 0) << "the box covers the middle";

    camera->SetWireframe(true);
    const auto lines = CaptureDrawnFrame(2);
    ASSERT_TRUE(lines);
    const Colour between = At(*lines, inside.x, inside.y);
    EXPECT_EQ(between.r, 0);
    EXPECT_EQ(between.b, 255) << "the background between the edges";
    EXPECT_GT(count(*lines), 0);
    EXPECT_LT(count(*lines), count(*filled) / 2);

    camera->SetWireframe(false);
    const auto again = CaptureDrawnFrame(2);
    ASSERT_TRUE(again);
    EXPECT_EQ(std::memcmp(again->pixels->Data(), filled->pixels->Data(), size_t(Width) * Height * 4), 0);
}

// Frames take turns with the records they read: a box moved before one frame is drawn where it went by that frame
// and by the frames after it, whichever frame slot records them, with no move in between.
TEST_F(WorldDrawDisplay, ABoxMovedBeforeAFrameIsDrawnThereByThatFrameAndEveryFrameAfter)
{
    world->SetAmbientLight(1, 1, 1);
    models.push_back(CreateBox(world, 0.5f));
    models.back()->SetPosition(-1.0f, 0.0f, 0.0f);
    models.back()->SetColor(1, 0, 0);
    ASSERT_TRUE(CaptureDrawnFrame());
    // One captured frame each, drawn one after another: moved right, kept for two frames, moved back, kept.
    const float places[] = {1.0f, 1.0f, 1.0f, -1.0f, -1.0f};
    for (const float x : places)
    {
        models.back()->SetPosition(x, 0.0f, 0.0f);
        framebuffer->Capture();
        world->Render(framebuffer);
        Settle();
    }
    std::vector<std::shared_ptr<Pixmap>> pictures;
    const auto start = std::chrono::steady_clock::now();
    while (pictures.size() < std::size(places) && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
    {
        world->Render(framebuffer);
        for (auto& picture : framebuffer->GetCaptures())
            pictures.push_back(picture);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Settle();
    ASSERT_EQ(pictures.size(), std::size(places));
    // Zoom 1 (90 degrees): x = ±1 at distance 3 lies a third of the half-width beside the centre.
    const int left = Width / 2 - Width / 6, right = Width / 2 + Width / 6;
    for (size_t n = 0; n < pictures.size(); ++n)
    {
        SCOPED_TRACE(n);
        const bool onright = places[n] > 0.0f;
        EXPECT_GT(At(*pictures[n], onright ? right : left, Height / 2).r, 0) << "the box where it was put";
        EXPECT_EQ(At(*pictures[n], onright ? left : right, Height / 2).r, 0) << "nothing where it was before";
    }
}
