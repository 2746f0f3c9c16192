// A render camera's projection for its target and its part of the instance record: where the frustum's edges, the
// near and far planes land in clip space for perspective and orthographic cameras, viewports, a custom matrix, a
// target without area, and the constant words the shaders read.

#include "../support/RecordingRenderThread.h"

#include "render/RenderCamera.h"
#include "render/RenderWorld.h"
#include "render/frame/RenderBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Vornek;

namespace
{
    // A target of a given size, without images.
    class SizedTarget : public Render::RenderBuffer
    {
    public:
        SizedTarget(int w, int h) { size = iVec2(w, h); }
    };

    // Where a world point lands on the picture: x and y from -1 to 1 (y down the picture), depth 0 to 1.
    Vec3 OnPicture(const Render::RenderCamera& camera, const Vec3& point)
    {
        const Vec4 clip = camera.GetMatrix().Transform(Vec4(point, 1.0f));
        return Vec3(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w);
    }

    int32_t Int(const Render::RenderCamera& camera, size_t word)
    {
        int32_t value;
        std::memcpy(&value, &camera.GetInstanceData().at(word), 4);
        return value;
    }
}

TEST(RenderCameraRecord, FrustumEdgesAndPlanesLandOnThePicturesEdgesAndDepths)
{
    Testing::RecordingRenderThread renderthread;
    struct Case
    {
        const char* name;
        int mode;
        float zoom;
        iVec2 target;
        iVec4 viewport;
        Vec3 point, expected;
    };
    // Perspective at zoom 1: half-height 0.1 at the near distance 0.1, so y = z at the top edge, and x = z times
    // the aspect at the right edge, and depth f / (f - n) x (1 - n / z). Orthographic at zoom 2: half the
    // target's pixels over 2 units, depth linear from the near to the far plane.
    const Case cases[] = {
        {"right edge, 800 x 600", 2, 1.0f, {800, 600}, {}, {13.3333f, 0, 10}, {1, 0, 0.990099f}},
        {"top edge, 800 x 600", 2, 1.0f, {800, 600}, {}, {0, 10, 10}, {0, -1, 0.990099f}},
        {"near plane", 2, 1.0f, {800, 600}, {}, {0, 0, 0.1f}, {0, 0, 0}},
        {"far plane", 2, 1.0f, {800, 600}, {}, {0, 0, 1000}, {0, 0, 1}},
        {"square viewport's right edge", 2, 1.0f, {800, 600}, {0, 0, 400, 400}, {10, 0, 10}, {1, 0, 0.990099f}},
        {"zoom 2 halves the view", 2, 2.0f, {800, 600}, {}, {0, 5, 10}, {0, -1, 0.990099f}},
        {"orthographic right edge", 1, 2.0f, {1024, 768}, {}, {256, 0, 5}, {1, 0, 0.0049f}},
        {"orthographic top edge", 1, 2.0f, {1024, 768}, {}, {0, 192, 5}, {0, -1, 0.0049f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto camera = std::make_shared<Render::RenderCamera>();
        camera->SetProjectionMode(c.mode);
        camera->SetZoom(c.zoom);
        camera->SetRange(0.1f, 1000.0f);
        camera->SetViewport(c.viewport.x, c.viewport.y, c.viewport.z, c.viewport.w);
        camera->UpdateProjection(SizedTarget(c.target.x, c.target.y));
        const Vec3 seen = OnPicture(*camera, c.point);
        EXPECT_NEAR(seen.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(seen.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(seen.z, c.expected.z, 1e-4f);
    }
}

// A target without area or a zero zoom leaves the last good matrix; a custom matrix is the camera's matrix from the
// command on: the frame's projection update changes neither it nor the previous frame's matrix, whatever the target,
// and a projection mode sent again keeps it.
TEST(RenderCameraRecord, NoAreaOrZoomKeepsTheLastMatrixAndACustomOneStaysAsItWasGiven)
{
    Testing::RecordingRenderThread renderthread;
    auto camera = std::make_shared<Render::RenderCamera>();
    camera->UpdateProjection(SizedTarget(800, 600));
    const Mat4 good = camera->GetMatrix();
    for (const iVec2 size : {iVec2(800, 0), iVec2(0, 600)})
    {
        camera->UpdateProjection(SizedTarget(size.x, size.y));
        EXPECT_EQ(std::memcmp(&camera->GetMatrix(), &good, sizeof(Mat4)), 0);
    }
    camera->SetZoom(0.0f);
    camera->UpdateProjection(SizedTarget(800, 600));
    EXPECT_EQ(std::memcmp(&camera->GetMatrix(), &good, sizeof(Mat4)), 0);
    camera->SetZoom(1.0f);
    camera->UpdateProjection(SizedTarget(640, 480));
    // The 640 x 480 update kept the 800 x 600 matrix as the previous one.

    Mat4 custom;
    custom.t = Vec4(1, 2, 3, 1);
    camera->SetCustomMatrix(custom);
    EXPECT_EQ(camera->GetMatrix().t.xyz(), Vec3(1, 2, 3)) << "taken by the command itself";
    for (const int mode : {2, 1})
    {
        camera->SetProjectionMode(mode);
        camera->UpdateProjection(SizedTarget(800, 600));
        camera->UpdateProjection(SizedTarget(320, 200));
    }
    EXPECT_EQ(std::memcmp(&camera->GetMatrix(), &custom, sizeof(Mat4)), 0);
    camera->BuildInstanceData();
    EXPECT_EQ(camera->GetInstanceData().at(80 + 12), 1.0f) << "the custom matrix in words 80-95";
    EXPECT_EQ(std::memcmp(&camera->GetInstanceData().at(112), &good, sizeof(Mat4)), 0)
        << "the previous matrix in words 112-127 is still the one before the last projection";
}

TEST(RenderCameraRecord, ConstantWordsViewportRangeZoomAndGammaSitWhereTheShadersReadThem)
{
    Testing::RecordingRenderThread renderthread;
    auto camera = std::make_shared<Render::RenderCamera>();
    camera->SetViewport(10, 20, 300, 200);
    camera->SetRange(0.5f, 250.0f);
    camera->SetZoom(1.5f);
    camera->SetGamma(2.2f);
    camera->BuildInstanceData();
    ASSERT_EQ(camera->GetInstanceData().size(), 144u) << "nine blocks of 16 words";
    for (size_t word : {16u, 17u, 18u, 43u})
        EXPECT_EQ(Int(*camera, word), -1) << word;
    EXPECT_EQ(camera->GetInstanceData()[19], 0.125f);
    EXPECT_EQ(Int(*camera, 29), 0);
    EXPECT_EQ(Int(*camera, 44), 1);
    EXPECT_EQ(Int(*camera, 46), 500);
    EXPECT_EQ(Int(*camera, 47), 0) << "no world";
    const std::vector<float> expected = {10, 20, 300, 200, 0.5f, 250, 1.5f, 2.2f};
    EXPECT_EQ(std::vector<float>(camera->GetInstanceData().begin() + 20, camera->GetInstanceData().begin() + 28),
              expected);
}

TEST(RenderCameraRecord, TheCameraFlagIsBitSixOfTheFlagByte)
{
    Testing::RecordingRenderThread renderthread;
    auto camera = std::make_shared<Render::RenderCamera>();
    for (const bool on : {true, false})
    {
        camera->SetFlagBit6(on);
        camera->BuildInstanceData();
        uint32_t word15;
        std::memcpy(&word15, &camera->GetInstanceData().at(15), 4);
        EXPECT_EQ(word15 >> 24 & 0x40u, on ? 0x40u : 0u) << on;
    }
}

namespace
{
    // A camera whose count limit override and time stamp a test chooses.
    class StampedCamera : public Render::RenderCamera
    {
    public:
        StampedCamera(int override, uint64_t stamp)
        {
            countlimitoverride = override;
            timestamp = stamp;
        }
    };
}

TEST(RenderCameraRecord, WordFortySixIsTheLargerCountLimitAndFortySevenTheStampLessTheWorldsStart)
{
    Testing::RecordingRenderThread renderthread;
    const auto world = std::make_shared<Render::RenderWorld>();
    world->starttime = 1234.75;
    struct Case
    {
        int override;
        uint64_t stamp;
        int32_t limit;
        int32_t since;
    };
    for (const Case& entry : {Case{0, 0, 500, -1234}, Case{800, 2000, 800, 765}, Case{499, 1234, 500, 0}})
    {
        const auto camera = std::make_shared<StampedCamera>(entry.override, entry.stamp);
        camera->Initialize(world, {});
        camera->BuildInstanceData();
        EXPECT_EQ(camera->GetCountLimit(), entry.limit);
        EXPECT_EQ(Int(*camera, 46), entry.limit);
        EXPECT_EQ(Int(*camera, 47), entry.since) << "truncated toward zero";
    }
}
