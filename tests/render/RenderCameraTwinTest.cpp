// What a render camera keeps of its commands and hands its culling twin: creation numbers and draw order, the
// target's face, the released camera's empty target, a viewport switched off by four zeros, refraction refused by a
// device without it, the record rewritten after a change of gamma, zoom or range, and the render mode it starts with.

#include "../culling/CullingTestSupport.h"
#include "../support/RecordingRenderThread.h"

#include "culling/CullingCamera.h"
#include "io/Buffer.h"
#include "render/RenderCamera.h"
#include "render/RenderLight.h"
#include "render/RenderPostEffect.h"
#include "render/RenderWorld.h"
#include "render/frame/RenderBuffer.h"
#include "render/frame/RenderContext.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace Vornek;
using Render::RenderCamera;

TEST(RenderCameraTwin, CamerasOfOneOrderDrawInCreationOrder)
{
    Testing::RecordingRenderThread renderthread;
    const auto world = std::make_shared<Render::RenderWorld>();
    std::vector<std::shared_ptr<RenderCamera>> cameras;
    for (int n = 0; n < 3; ++n)
        cameras.push_back(std::make_shared<RenderCamera>());
    // The serial is given out at construction, before any world is involved, so joining the world
    // in another order cannot change it.
    EXPECT_EQ(cameras[1]->serial, cameras[0]->serial + 1);
    EXPECT_EQ(cameras[2]->serial, cameras[1]->serial + 1);
    // Joined to the world last first: the world lists them so; the third is drawn first by its order.
    for (auto camera = cameras.rbegin(); camera != cameras.rend(); ++camera)
        (*camera)->Initialize(world, {});
    // The other two cameras keep the order they were made with, so they tie and only their serials
    // can part them.
    cameras[2]->SetOrder(-1);
    auto drawn = world->GetCameras();
    // GetCameras lists the cameras in the order they joined; SetOrder does not move a camera
    // within that list.
    EXPECT_EQ(drawn, (std::vector<std::shared_ptr<RenderCamera>>{cameras[2], cameras[1], cameras[0]}));
    // std::sort does not keep equal elements in place, so DrawsBefore has to settle ties itself.
    // Camera 2 comes first by its order of -1, then serials put camera 0 before camera 1, the
    // reverse of how the list held them.
    std::sort(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) { return RenderCamera::DrawsBefore(*a, *b); });
    EXPECT_EQ(drawn, (std::vector<std::shared_ptr<RenderCamera>>{cameras[2], cameras[0], cameras[1]}));
}

TEST(RenderCameraTwin, AReleasedCameraEmptiesItsTargetOnBothSides)
{
    Testing::RecordingRenderThread renderthread;
    Testing::InlineCullingThread culling;
    const auto camera = std::make_shared<RenderCamera>();
    camera->Initialize(nullptr, {});
    camera->SetRenderTarget(std::make_shared<Render::RenderBuffer>(), 2);
    // The render side has its new target at once, but the culling twin gets it only when the
    // queued commands run in Pass.
    culling.Pass();
    EXPECT_EQ(camera->GetRenderTargetFace(), 2);
    // Checked so that the null target found after the release is a real change and not the state
    // the twin began with.
    ASSERT_NE(camera->GetCullingCamera()->rendertarget, nullptr);

    camera->Release();
    // Release reaches the twin through the same queue, so its target is looked at only after this
    // pass.
    culling.Pass();
    EXPECT_EQ(camera->GetRenderTarget(), nullptr);
    // The face does not keep the 2 it was given; a released camera reports 5.
    EXPECT_EQ(camera->GetRenderTargetFace(), 5);
    EXPECT_EQ(camera->GetCullingCamera()->rendertarget, nullptr);
    EXPECT_TRUE(camera->IsReleased());
}

TEST(RenderCameraTwin, FourZerosSwitchTheViewportOffAndTheRecordKeepsTheLastOne)
{
    Testing::RecordingRenderThread renderthread;
    const auto camera = std::make_shared<RenderCamera>();
    camera->Initialize(nullptr, {});
    camera->SetViewport(10, 20, 300, 200);
    EXPECT_TRUE(camera->HasViewport());
    EXPECT_EQ(camera->GetViewport(), iVec4(10, 20, 300, 200));

    // Four zeros are a command of their own, not a viewport without area: HasViewport turns false
    // and GetViewport returns zeros.
    camera->SetViewport(0, 0, 0, 0);
    EXPECT_FALSE(camera->HasViewport());
    EXPECT_EQ(camera->GetViewport(), iVec4());
    camera->BuildInstanceData();
    const std::vector<float> expected = {10.0f, 20.0f, 300.0f, 200.0f};
    // Words 20 to 23 of the record hold the viewport. They still carry the rectangle of the first
    // call, so the record alone does not tell whether the viewport is on.
    EXPECT_EQ(std::vector<float>(camera->GetInstanceData().begin() + 20, camera->GetInstanceData().begin() + 24),
              expected);
}

TEST(RenderCameraTwin, FogSwitchedOffZeroesItsColourAndKeepsItsRange)
{
    Testing::RecordingRenderThread renderthread;
    const auto camera = std::make_shared<RenderCamera>();
    camera->SetFog(true, Vec2(5.0f, 50.0f), Vec4(0.5f, 0.25f, 1.0f, 1.0f), Vec2(10.0f, 20.0f));
    // Each value differs from the first call, so the record shows which of the two calls it came
    // from.
    camera->SetFog(false, Vec2(1.0f, 2.0f), Vec4(1.0f, 1.0f, 1.0f, 1.0f), Vec2(3.0f, 4.0f));
    EXPECT_FALSE(camera->HasFog());
    camera->BuildInstanceData();
    const auto& words = camera->GetInstanceData();
    // Words 32 to 35 are the colour, 36 and 37 the range, 38 and 39 the last pair. The colour is
    // zeroed, while 5, 50, 10 and 20 remain from the first call; the 1, 2, 3 and 4 given with the
    // switch-off are dropped.
    EXPECT_EQ(std::vector<float>(words.begin() + 32, words.begin() + 40),
              (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, 5.0f, 50.0f, 10.0f, 20.0f}));
}

TEST(RenderCameraTwin, ALightTakesNoPostEffects)
{
    Testing::RecordingRenderThread renderthread;
    const auto light = std::make_shared<Render::RenderLight>();
    // The light has the same command as the camera but drops the list. The camera below serves as
    // the comparison: the same kind of list is kept there.
    light->SetPostEffects({std::make_shared<Render::RenderPostEffect>()});
    EXPECT_TRUE(light->GetPostEffects().empty());
    const auto camera = std::make_shared<RenderCamera>();
    camera->SetPostEffects({std::make_shared<Render::RenderPostEffect>()});
    EXPECT_EQ(camera->GetPostEffects().size(), 1u);
}

TEST(RenderCameraTwin, ADeviceWithoutRefractionRefusesItAndOneWithItOrNoDeviceYetTakesIt)
{
    Testing::RecordingRenderThread renderthread;
    Testing::InlineCullingThread culling;
    auto& manager = *Core::GetGameEngine()->renderingthread;
    struct Case
    {
        const char* name;
        bool device;
        bool support;
        bool taken;
    };
    const Case cases[] = {
        {"device without refraction", true, false, false},
        {"device with refraction", true, true, true},
        {"no device yet", false, false, true},
    };
    for (const Case& entry : cases)
    {
        // The last case skips this block and so runs with an empty device pointer, in which case
        // the request is accepted.
        if (entry.device)
        {
            manager.device = std::make_shared<Render::GPUDevice>();
            // Support has to be set before SetRefraction is called, since the camera decides then
            // whether to take the request.
            manager.device->refractionsupport = entry.support;
        }
        const auto camera = std::make_shared<RenderCamera>();
        camera->SetRefraction(true);
        culling.Pass();
        EXPECT_EQ(camera->GetRefraction(), entry.taken) << entry.name;
        // A refused request must not reach the twin either, or the two sides would disagree about
        // refraction.
        EXPECT_EQ(camera->GetCullingCamera()->refraction, entry.taken) << entry.name;
        // Drops the device so that it does not leak into the next case; the case without a device
        // depends on this.
        manager.device.reset();
    }
}

TEST(RenderCameraTwin, GammaZoomAndRangeRewriteTheRecordWithTheNextUpload)
{
    Testing::RecordingRenderThread renderthread;
    Testing::InlineCullingThread culling;
    const auto world = std::make_shared<Render::RenderWorld>();
    const auto camera = std::make_shared<RenderCamera>();
    camera->Initialize(world, {});
    // The id is cast to an unsigned number for the byte offset below, where a negative one would
    // turn into a huge offset.
    ASSERT_GE(camera->GetId(), 0);
    Render::GPUBuffer records{nullptr, true};
    // Flushes the world's pending updates into the buffer, then reads one word of the camera's
    // record from its CPU mirror. The id counts blocks of 64 bytes, or 16 words: for id 2 and word
    // 27 the offset is 2 x 64 + 27 x 4 = 236. If the mirror is missing or too short the result is
    // -1, which no check expects.
    const auto uploadedword = [&](size_t word) {
        world->FlushNodeUpdates(&records);
        float value = -1.0f;
        const uint64_t at = uint64_t(camera->GetId()) * 64 + word * 4;
        if (records.GetMirror() && records.GetSize() >= at + 4)
            std::memcpy(&value, records.GetMirror()->Data() + at, 4);
        return value;
    };
    // Queues the record for a first upload, so that the later checks compare against values that
    // are already in the buffer.
    camera->Invalidate();
    EXPECT_EQ(uploadedword(27), 1.0f) << "gamma as made";
    EXPECT_EQ(uploadedword(26), 1.0f) << "zoom as made";
    // This second flush finds no change, and the word uploaded before must still be there.
    EXPECT_EQ(uploadedword(27), 1.0f) << "nothing new to upload";
    struct Case
    {
        const char* name;
        std::function<void()> change;
        size_t word;
        float value;
    };
    const Case cases[] = {
        {"gamma", [&] { camera->SetGamma(2.2f); }, 27, 2.2f},
        {"zoom", [&] { camera->SetZoom(3.0f); }, 26, 3.0f},
        {"near range", [&] { camera->SetRange(0.5f, 250.0f); }, 24, 0.5f},
        {"far range", [&] { camera->SetRange(0.25f, 400.0f); }, 25, 400.0f},
    };
    // The cases run one after another on the same camera, so each change is made on top of the
    // earlier ones.
    for (const Case& entry : cases)
    {
        entry.change();
        // Invalidate is not called here. Each setter has to mark the record as changed itself, or
        // the flush would leave the old value in the mirror.
        EXPECT_EQ(uploadedword(entry.word), entry.value) << entry.name;
    }
}

TEST(RenderCameraTwin, ANewCameraHasRenderModeFifteenOnBothSidesAndNoFog)
{
    Testing::RecordingRenderThread renderthread;
    const auto camera = std::make_shared<RenderCamera>();
    EXPECT_EQ(camera->GetRenderMode(), 15);
    // No culling pass has run, so the twin must have this mode from its construction and not from
    // a queued command.
    EXPECT_EQ(camera->GetCullingCamera()->rendermode, 15);
    EXPECT_FALSE(camera->HasFog());
    camera->BuildInstanceData();
    const auto& words = camera->GetInstanceData();
    // These are the fog words again: a zero colour, then the pairs 0 to 1000 and 0 to 15, which a
    // new camera holds even though its fog is off.
    EXPECT_EQ(std::vector<float>(words.begin() + 32, words.begin() + 40),
              (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1000.0f, 0.0f, 15.0f}));
}

TEST(RenderCameraTwin, ShadowRenderingIsKeptAndReachesTheCullingTwinInOrder)
{
    Testing::RecordingRenderThread renderthread;
    Testing::InlineCullingThread culling;
    const auto camera = std::make_shared<RenderCamera>();
    ASSERT_TRUE(camera->GetCullingCamera()->GetShadowRendering()) << "both sides start with shadows";
    camera->SetShadowRendering(false);
    EXPECT_FALSE(camera->GetShadowRendering());
    // Between the command and the next pass the two sides differ. Code on the culling side must
    // not expect the render side's newest value before then.
    EXPECT_TRUE(camera->GetCullingCamera()->GetShadowRendering()) << "the twin changes on the culling thread";
    culling.Pass();
    EXPECT_FALSE(camera->GetCullingCamera()->GetShadowRendering());
    // Two changes in one batch: the twin ends with the last.
    camera->SetShadowRendering(true);
    camera->SetShadowRendering(false);
    // The twin stands at false before this batch of true, false, true. Dropping the last command
    // or running them out of order could leave it at false.
    camera->SetShadowRendering(true);
    culling.Pass();
    EXPECT_TRUE(camera->GetShadowRendering());
    EXPECT_TRUE(camera->GetCullingCamera()->GetShadowRendering());
}

namespace
{
    // What the reserved operations keep, which nothing else reads.
    class ReservedCamera : public RenderCamera
    {
    public:
        using RenderCamera::reservedflag;
        using RenderCamera::reservedsettingflag;
        using RenderCamera::reservedsettingvalue;
        using RenderCamera::reservedslots;
        using RenderCamera::reservedvectors;
    };
}

TEST(RenderCameraTwin, TheReservedOperationsKeepWhatTheyAreGivenOrRefuseToRun)
{
    Testing::RecordingRenderThread renderthread;
    Testing::InlineCullingThread culling;
    const auto camera = std::make_shared<ReservedCamera>();
    camera->Initialize(nullptr, {});

    camera->ReservedFlag(true);
    EXPECT_TRUE(camera->reservedflag);
    camera->ReservedSetting(true, 2.5f);
    EXPECT_TRUE(camera->reservedsettingflag);
    EXPECT_EQ(camera->reservedsettingvalue, 2.5f);

    // Each index its own slot and its own vector; indexes outside 0 to 7 change nothing.
    std::array<std::shared_ptr<Object>, 8> objects;
    // Index n gets its own object and a vector of n + 1 numbers, each equal to n; index 3 holds
    // four threes. Since both length and content differ, a mix-up between two indexes would show.
    for (int index = 0; index < 8; ++index)
    {
        objects[size_t(index)] = std::make_shared<Render::RenderBuffer>();
        camera->ReservedSlot(objects[size_t(index)], index);
        camera->ReservedVector(std::vector<float>(size_t(index + 1), float(index)), index);
    }
    for (const int outside : {-1, 8})
    {
        camera->ReservedSlot(std::make_shared<Render::RenderBuffer>(), outside);
        camera->ReservedVector({99.0f}, outside);
    }
    // Read only after the two calls with outside indexes, so an index that was clamped or wrapped
    // into the range would be seen as an overwritten entry.
    for (size_t index = 0; index < 8; ++index)
    {
        EXPECT_EQ(camera->reservedslots[index], objects[index]) << index;
        EXPECT_EQ(camera->reservedvectors[index], std::vector<float>(index + 1, float(index))) << index;
    }
    // The new vector is shorter than the four numbers held there, so any that were left over would
    // be noticed.
    camera->ReservedVector({1.0f, 2.0f}, 3);
    EXPECT_EQ(camera->reservedvectors[3], (std::vector<float>{1.0f, 2.0f})) << "a vector is replaced whole";
    // Null is a valid value for a slot and empties it.
    camera->ReservedSlot(nullptr, 5);
    EXPECT_EQ(camera->reservedslots[5], nullptr);

    // The asserting three raise the engine's assertion error; the rest leave the camera's record as it was.
    for (const auto& call : std::vector<std::function<void()>>{[&] { camera->ReservedAssertA(); },
                                                               [&] { camera->ReservedAssertB(); },
                                                               [&] { camera->ReservedAssertC(); }})
    {
        try
        {
            call();
            // Reached only when the call returns normally. It records a failure and lets the loop
            // go on to the remaining calls.
            ADD_FAILURE() << "no error raised";
        }
        catch (const std::exception& error)
        {
            EXPECT_STREQ(error.what(), "Assert failed.");
        }
    }
    camera->BuildInstanceData();
    // A copy is needed, because the next BuildInstanceData writes the camera's record anew and a
    // reference would compare it with itself.
    const std::vector<float> before = camera->GetInstanceData();
    camera->ReservedOptions(true, 1, 2.0f, 3, 4);
    // Without a device no texture is made; with one it is dropped before the call returns (WorldLayeredTargetDisplay).
    camera->ReservedTexture(iVec2(16, 16), 97, 1);
    camera->BuildInstanceData();
    // Compared as bits: the record's integer words read as floats are not numbers.
    ASSERT_EQ(camera->GetInstanceData().size(), before.size());
    EXPECT_EQ(std::memcmp(camera->GetInstanceData().data(), before.data(), before.size() * sizeof(float)), 0);
    // The texture request must not leave pass targets behind on the camera either.
    EXPECT_EQ(camera->GetPassTargets(), nullptr);
    culling.Pass();
}

// A face is checked against the target's layers only where there are layers to choose from: a window's context and a
// buffer not yet given its attachments take any face without a word (the frame draws a window's camera whatever its
// face; WorldLayeredTargetDisplay checks the faces of a layered buffer).
TEST(RenderCameraTwin, AFaceIsNotCheckedAgainstAWindowOrABufferWithoutAttachments)
{
    Testing::RecordingRenderThread renderthread;
    Testing::InlineCullingThread culling;
    const auto camera = std::make_shared<RenderCamera>();
    camera->Initialize(nullptr, {});
    // Whatever is printed from here on is collected, so a warning about the face would be noticed
    // even though the face itself is kept.
    testing::internal::CaptureStdout();
    camera->SetRenderTarget(std::make_shared<Render::RenderContext>(), 3);
    EXPECT_EQ(camera->GetRenderTargetFace(), 3);
    camera->SetRenderTarget(std::make_shared<Render::RenderBuffer>(), 7);
    // The face is stored as given, neither clamped nor reset, although this buffer has no
    // attachments.
    EXPECT_EQ(camera->GetRenderTargetFace(), 7);
    // This also ends the capture, so the release and the pass that follow are outside the check.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    camera->Release();
    culling.Pass();
}
