#include "CullingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

using namespace Vornek;
using namespace Vornek::Culling;
using namespace Vornek::Testing;

namespace
{
    const iVec2 Target(800, 400);

    Vec3 WorldOf(const Mat4& pose, const Vec3& local)
    {
        return pose.t.xyz() + pose.i.xyz() * local.x + pose.j.xyz() * local.y + pose.k.xyz() * local.z;
    }

    // A camera whose light pass has taken its pose, mode, zoom and range: the space Project works in.
    struct PosedCamera
    {
        TestCamera camera;
        Mat4 pose;

        PosedCamera(int mode, float zoom, const Mat4& m, Vec2 range = Vec2(0.5f, 200.0f)) : pose(m)
        {
            CullingCamera& c = *camera.culled;
            c.SetProjectionMode(mode);
            c.SetZoom(zoom);
            c.SetRange(range.x, range.y);
            c.SetMatrix(m, false);
            VisibilityList visibility;
            CameraVisibilityList list;
            c.CullLights(visibility, list, std::make_shared<CullingBuffer>(Target.x, Target.y));
        }
    };

    void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance)
    {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
        EXPECT_NEAR(actual.z, expected.z, tolerance);
    }
}

// In front of the camera a point lands where the view's own formulas put it: perspective by its slope over the
// vertical half-size, orthographic by zoom pixels a unit, y upwards from the target's lower edge as camera-space y
// runs, depth a fraction of the far range.
TEST(CullingCameraProjection, PointsInFrontLandWhereTheViewFormulasPutThem)
{
    const float W = float(Target.x), H = float(Target.y), aspect = W / H;
    for (int mode : {1, 2})
        for (const Mat4& pose : {Mat4(), TurnedPose(35.0f, -20.0f, Vec3(7.0f, -3.0f, 12.0f)), TurnedPose(-120.0f, 60.0f, Vec3(-40.0f, 9.0f, 2.0f))})
        {
            SCOPED_TRACE(mode);
            const float zoom = mode == 2 ? 1.5f : 4.0f, far = 200.0f;
            PosedCamera view(mode, zoom, pose);
            for (const Vec3& local : {Vec3(1.0f, 2.0f, 10.0f), Vec3(-30.0f, -4.0f, 50.0f), Vec3(0.0f, 0.0f, 0.75f)})
            {
                const Vec3 world = WorldOf(pose, local);
                const Vec3 q = InPose(pose, world);
                Vec3 expected;
                if (mode == 2)
                    expected = Vec3((q.x / std::fabs(q.z) * 0.5f / aspect * zoom + 0.5f) * W,
                                    (q.y / std::fabs(q.z) * 0.5f * zoom + 0.5f) * H, q.z / far);
                else
                    expected = Vec3(W * 0.5f + q.x * zoom, H * 0.5f + q.y * zoom, q.z / far);
                ExpectNear(view.camera.culled->Project(world, Target), expected, 2e-3f);

                // UnProject takes fractions of the target and of the far range back to the same world point.
                const Vec3 p = view.camera.culled->Project(world, Target);
                ExpectNear(view.camera.culled->UnProject(Vec3(p.x / W, p.y / H, p.z), Target), world, 2e-3f);
                // Its own formulas, from fractions alone: (s - 0.5) times the view's extent at the depth.
                const Vec3 s(0.8f, 0.3f, 0.25f);
                const float depth = s.z * far;
                const Vec3 inview = mode == 2 ? Vec3((s.x - 0.5f) * (2.0f / zoom) * aspect * depth,
                                                     (s.y - 0.5f) * (2.0f / zoom) * depth, depth)
                                              : Vec3((s.x - 0.5f) * W / zoom, (s.y - 0.5f) * H / zoom, depth);
                ExpectNear(InPose(pose, view.camera.culled->UnProject(s, Target)), inview, 2e-3f);
            }
        }
}

// On or behind the camera plane a point goes to the target's edge on the side of its camera-space x and y (x the
// width when x >= 0, y the height when y >= 0, else 0) at depth 0, in either mode, and never raises.
TEST(CullingCameraProjection, PointsOnOrBehindTheCameraPlaneGoToTheEdgeOnTheirSide)
{
    struct Case
    {
        Vec3 local;
        Vec3 expected;
    };
    const float W = float(Target.x), H = float(Target.y);
    const Case cases[] = {
        {Vec3(3.0f, 2.0f, -5.0f), Vec3(W, H, 0.0f)},
        {Vec3(-3.0f, 2.0f, -5.0f), Vec3(0.0f, H, 0.0f)},
        {Vec3(3.0f, -2.0f, -0.001f), Vec3(W, 0.0f, 0.0f)},
        {Vec3(-3.0f, -2.0f, -900.0f), Vec3(0.0f, 0.0f, 0.0f)},
        {Vec3(0.0f, 0.0f, 0.0f), Vec3(W, H, 0.0f)},
        {Vec3(-1.0f, 4.0f, 0.0f), Vec3(0.0f, H, 0.0f)},
    };
    const Mat4 pose = TurnedPose(70.0f, 25.0f, Vec3(5.0f, 1.0f, -8.0f));
    for (int mode : {0, 1, 2, 7})
    {
        PosedCamera view(mode, 2.0f, pose);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(mode) + ": " + std::to_string(c.local.x) + " " + std::to_string(c.local.y) +
                         " " + std::to_string(c.local.z));
            ExpectNear(view.camera.culled->Project(WorldOf(pose, c.local), Target), c.expected, 1e-4f);
        }
    }
}

TEST(CullingCameraProjection, AModeWithoutProjectionRaisesForAPointInFront)
{
    for (int mode : {0, 3, -1})
    {
        SCOPED_TRACE(mode);
        PosedCamera view(mode, 1.0f, TurnedPose(10.0f, 0.0f, Vec3()));
        try
        {
            view.camera.culled->Project(Vec3(0.0f, 0.0f, 10.0f), Target);
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Invalid projection mode.");
        }
        // UnProject has no such error: the fractions stay camera-space x and y, the depth raised to the near range.
        const Vec3 back = view.camera.culled->UnProject(Vec3(0.25f, 0.75f, 0.0f), Target);
        ExpectNear(InPose(view.pose, back), Vec3(0.25f, 0.75f, 0.5f), 1e-4f);
    }
}

// UnProject raises a depth short of the near range to it, in both modes.
TEST(CullingCameraProjection, UnProjectRaisesDepthToTheNearRange)
{
    for (int mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        const Mat4 pose = TurnedPose(-45.0f, 10.0f, Vec3(1.0f, 2.0f, 3.0f));
        PosedCamera view(mode, 2.0f, pose, Vec2(4.0f, 100.0f));
        const Vec3 centre = InPose(pose, view.camera.culled->UnProject(Vec3(0.5f, 0.5f, 0.01f), Target));
        ExpectNear(centre, Vec3(0.0f, 0.0f, 4.0f), 1e-4f);
        const Vec3 deep = InPose(pose, view.camera.culled->UnProject(Vec3(0.5f, 0.5f, 0.5f), Target));
        ExpectNear(deep, Vec3(0.0f, 0.0f, 50.0f), 1e-3f);
    }
}
