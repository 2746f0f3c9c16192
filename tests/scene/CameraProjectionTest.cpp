/*
 * Checks the camera's projection, picking, frustum and culling against independent calculations.
 * GLM serves as the reference for projection: the engine's matrix is converted to GLM's convention
 * and the same point is projected by both. The frustum is compared with a simple inside test in
 * camera space over many random points. Picking and culling use box entities at known places, so
 * each expected answer follows from the coordinates. Random tests use fixed seeds and can be
 * repeated.
 */
#include "CameraTestSupport.h"

#include "math/Transform.h"
#include "scene/ConvexHull.h"

#include <gmock/gmock.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <random>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // GLM's view of a camera: the camera's global matrix as a column-major matrix, with GLM's eye looking down -z
    // where the engine's camera looks down +z.
    glm::mat4 ViewOf(const Mat4& global)
    {
        // GLM indexes a matrix by column, so each row of the engine's matrix goes into one GLM
        // column. The rows hold the camera's axes and then its position.
        glm::mat4 cameraToWorld(1.0f);
        for (int row = 0; row < 4; ++row)
            cameraToWorld[row] = glm::vec4(global[row].x, global[row].y, global[row].z, global[row].w);
        // The inverse takes world points into camera space, and the scale applied after it flips
        // z. A point 5 in front of the engine's camera ends at z = -5, where GLM expects it.
        return glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(cameraToWorld);
    }

    // Pixel x, y (origin top-left) and depth along the view of a world point, as GLM projects it.
    Vec3 GlmProject(const Camera& camera, const Vec3& point, int width, int height)
    {
        const glm::mat4 view = ViewOf(camera.GetMatrix(true));
        const glm::vec3 world(point.x, point.y, point.z);
        const glm::vec4 viewport(0, 0, float(width), float(height));
        const Vec2 range = camera.GetRange();
        glm::mat4 projection;
        if (camera.GetProjectionMode() == PROJECTION_ORTHOGRAPHIC)
        {
            // In orthographic mode zoom is the number of pixels per world unit: 800 pixels at zoom
            // 2 show 400 units, 200 to each side.
            const float halfwidth = float(width) * 0.5f / camera.GetZoom();
            const float halfheight = float(height) * 0.5f / camera.GetZoom();
            projection = glm::ortho(-halfwidth, halfwidth, -halfheight, halfheight, range.x, range.y);
        }
        else
        {
            // In perspective mode zoom is the inverse tangent ratio of half the vertical view
            // angle: zoom 1 gives 2 × atan(1), or 90 degrees. The angle stays in radians, as GLM
            // expects.
            const float fovy = 2.0f * std::atan(1.0f / camera.GetZoom());
            projection = glm::perspective(fovy, float(width) / float(height), range.x, range.y);
        }
        const glm::vec3 window = glm::project(world, view, projection, viewport);
        const glm::vec4 eye = view * glm::vec4(world, 1.0f);
        // GLM counts window y from the bottom, so it is flipped. The third value is the distance
        // along the view axis in world units, not GLM's depth-buffer value.
        return Vec3(window.x, float(height) - window.y, -eye.z);
    }

    class CameraProjectionTest : public CameraTest
    {
    protected:
        // An orthographic camera may see behind its own position, so its range can start below
        // zero. The perspective range has to start in front of the camera.
        std::shared_ptr<Camera> PlacedCamera(int mode, const Vec3& position, const Vec3& rotation)
        {
            auto camera = CreateCamera(world, mode);
            if (mode == PROJECTION_ORTHOGRAPHIC)
                camera->SetRange(-50.0f, 50.0f);
            else
                camera->SetRange(0.5f, 200.0f);
            camera->SetPosition(position);
            camera->SetRotation(rotation);
            return camera;
        }
    };

    TEST_F(CameraProjectionTest, TheWorkedExamplesProjectAsStated)
    {
        auto perspective = CreateCamera(world);
        // At distance 2 the offset of 1 gives a ratio of 1/2. Times the half height of 300 that is
        // 150 pixels: x = 400 + 150 and y = 300 - 150.
        EXPECT_TRUE(Near(perspective->Project(Vec3(1, 1, 2), FramebufferOf(800, 600)), Vec3(550, 150, 2)));
        auto ortho = CreateCamera(world, PROJECTION_ORTHOGRAPHIC);
        ortho->SetZoom(2.0f);
        // Zoom 2 turns 10 units into 20 pixels to the right and 5 units into 10 pixels up, from
        // the centre (400, 300).
        EXPECT_TRUE(Near(ortho->Project(Vec3(10, 5, 0), FramebufferOf(800, 600)), Vec3(420, 290, 0)));
        EXPECT_TRUE(Near(ortho->UnProject(Vec3(420, 290, 0), FramebufferOf(800, 600)), Vec3(10, 5, 0)));
        // The centre pixel stays on the view axis, so only the depth of 7 remains.
        EXPECT_TRUE(Near(perspective->UnProject(Vec3(400, 300, 7), FramebufferOf(800, 600)), Vec3(0, 0, 7)));
    }

    // Random placements and targets of several shapes: the engine's projection matches GLM's, and unprojecting a
    // projected point gives it back.
    TEST_F(CameraProjectionTest, ProjectionMatchesGlmAndRoundTrips)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
        std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
        // Besides a normal window, the shapes include a single pixel and very wide and very tall
        // targets, where a mix-up of width and height would show clearly.
        for (auto [width, height] : {std::pair{800, 600}, std::pair{1, 1}, std::pair{4096, 16}, std::pair{16, 4096}})
            for (int mode : {PROJECTION_PERSPECTIVE, PROJECTION_ORTHOGRAPHIC})
                for (int trial = 0; trial < 20; ++trial)
                {
                    auto camera = PlacedCamera(mode, Vec3(coordinate(random), coordinate(random), coordinate(random)),
                                               Vec3(angle(random), angle(random), angle(random)));
                    camera->SetZoom(mode == PROJECTION_ORTHOGRAPHIC ? 3.0f : 1.5f);
                    const auto framebuffer = FramebufferOf(width, height);
                    // A point in front of the camera, inside its range.
                    const Vec3 local(coordinate(random) * 0.2f, coordinate(random) * 0.2f, 5.0f + std::fabs(coordinate(random)));
                    // The point is chosen in camera space, with x and y up to 4 and z from 5 to
                    // 25, so it is in range for both modes wherever the camera is placed.
                    const Vec3 point = TransformPoint(local, camera->GetMatrix(true), Mat4());
                    const Vec3 projected = camera->Project(point, framebuffer);
                    const Vec3 expected = GlmProject(*camera, point, width, height);
                    // Float error grows with the pixel coordinate, so the tolerance does too:
                    // 0.002 near the origin, and 2 pixels for a coordinate of 1000.
                    const float tolerance = 2e-3f * std::max(1.0f, std::max(std::fabs(expected.x), std::fabs(expected.y)));
                    EXPECT_NEAR(projected.x, expected.x, tolerance) << width << "x" << height << " mode " << mode;
                    EXPECT_NEAR(projected.y, expected.y, tolerance) << width << "x" << height << " mode " << mode;
                    EXPECT_NEAR(projected.z, expected.z, 1e-3f);
                    EXPECT_TRUE(Near(camera->UnProject(projected, framebuffer), point, 2e-3f));
                }
    }

    // A minimised window: no NaN reaches the caller, and a pick hits nothing.
    TEST_F(CameraProjectionTest, ATargetWithoutPixelsGivesFiniteAnswersAndNoPick)
    {
        auto camera = PlacedCamera(PROJECTION_PERSPECTIVE, Vec3(0, 0, -10), Vec3(0, 0, 0));
        auto box = BoxEntity::Create(world, Aabb(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
        // The box is straight ahead of the camera, so a failed pick below comes from the target
        // and not from an empty scene.
        box->SetPickMode(PICK_COLLIDER);
        // The last entry is a null framebuffer, which must be handled like one without width or
        // height.
        for (auto framebuffer : {FramebufferOf(0, 600), FramebufferOf(800, 0), std::shared_ptr<Framebuffer>()})
        {
            const Vec3 p = camera->UnProject(Vec3(10, 10, 5), framebuffer);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            const Vec3 s = camera->Project(Vec3(0, 0, 0), framebuffer);
            EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
            EXPECT_FALSE(camera->Pick(framebuffer, 0.0f, 0.0f, 0.0f, true, nullptr, nullptr).success);
        }
    }

    TEST_F(CameraProjectionTest, UnProjectRefusesModeZero)
    {
        auto camera = CreateCamera(world);
        camera->SetProjectionMode(0);
        EXPECT_EQ(Testing::ErrorOf([&] { camera->UnProject(Vec3(1, 1, 1), FramebufferOf(8, 8)); }), "Invalid projection mode.");
    }

    TEST_F(CameraProjectionTest, APickThroughTheCentreHitsTheEntityOnTheAxis)
    {
        auto camera = PlacedCamera(PROJECTION_PERSPECTIVE, Vec3(0, 0, -10), Vec3(0, 0, 0));
        auto box = BoxEntity::Create(world, Aabb(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
        auto aside = BoxEntity::Create(world, Aabb(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
        // The second box is moved well off the view axis, so the ray through the centre can meet
        // just the first.
        aside->SetPosition(Vec3(30, 0, 0));
        const PickInfo hit = camera->Pick(FramebufferOf(800, 600), Vec2(400, 300), 0.0f, true, nullptr, nullptr);
        ASSERT_TRUE(hit.success);
        EXPECT_EQ(hit.entity, std::static_pointer_cast<Entity>(box));
        // A camera without a world has nothing to hit, and the pick must report that rather than
        // raise an error.
        auto nothing = CreateCamera(nullptr);
        EXPECT_FALSE(nothing->Pick(FramebufferOf(800, 600), Vec2(400, 300), 0.0f, true, nullptr, nullptr).success);
    }

    TEST_F(CameraProjectionTest, ScriptPicksTakeAPositionOrTwoNumbersAndAFilter)
    {
        auto camera = PlacedCamera(PROJECTION_PERSPECTIVE, Vec3(0, 0, -10), Vec3(0, 0, 0));
        auto box = BoxEntity::Create(world, Aabb(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
        lua->set("camera", camera);
        lua->set("framebuffer", FramebufferOf(800, 600));
        // Runs the same pick through ten call forms: five with a Vec2 and five with two numbers,
        // each adding one more optional argument. The trailing 5 is handed on to the filter as its
        // second parameter.
        lua->script(R"(
            hits = {}
            local function count(pick) hits[#hits + 1] = pick.entity ~= nil end
            count(camera:Pick(framebuffer, Vec2(400, 300)))
            count(camera:Pick(framebuffer, Vec2(400, 300), 0.1))
            count(camera:Pick(framebuffer, Vec2(400, 300), 0.1, true))
            count(camera:Pick(framebuffer, Vec2(400, 300), 0.1, true, function(e) return false end))
            count(camera:Pick(framebuffer, Vec2(400, 300), 0.1, true, function(e, x) return x == 5 end, 5))
            count(camera:Pick(framebuffer, 400, 300))
            count(camera:Pick(framebuffer, 400, 300, 0.1))
            count(camera:Pick(framebuffer, 400, 300, 0.1, true))
            count(camera:Pick(framebuffer, 400, 300, 0.1, true, function(e) return false end))
            count(camera:Pick(framebuffer, 400, 300, 0.1, true, function(e, x) return x == 5 end, 5))
        )");
        std::vector<bool> hits;
        sol::table table = lua->get<sol::table>("hits");
        // Lua tables start at 1, so the results are read from 1 to 10.
        for (int i = 1; i <= 10; ++i)
            hits.push_back(table.get<bool>(i));
        // The two misses are the fourth and ninth calls, whose filters refuse the entity. The
        // filters that compare the extra value with 5 accept it.
        EXPECT_EQ(hits, (std::vector<bool>{true, true, true, false, true, true, true, true, false, true}));
    }

    // The frustum hull against an independent inside test in camera space, for random placements, both modes and
    // a mirrored scale.
    TEST_F(CameraProjectionTest, TheFrustumHullHoldsExactlyThePointsInsideTheViewVolume)
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
        std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
        // The fractions reach 1.3 while the volume ends at 1, so samples fall on both sides of its
        // walls.
        std::uniform_real_distribution<float> unit(-1.3f, 1.3f);
        for (int mode : {PROJECTION_PERSPECTIVE, PROJECTION_ORTHOGRAPHIC})
            for (const Vec3& scale : {Vec3(1, 1, 1), Vec3(1, 1, -1), Vec3(-1, 1, 1)})
                for (int trial = 0; trial < 10; ++trial)
                {
                    auto camera = PlacedCamera(mode, Vec3(coordinate(random), coordinate(random), coordinate(random)),
                                               Vec3(angle(random), angle(random), angle(random)));
                    // Replaces the range set by PlacedCamera. The orthographic volume begins 4
                    // units behind the camera, so points behind it can count as inside.
                    camera->SetRange(mode == PROJECTION_ORTHOGRAPHIC ? -4.0f : 1.0f, 30.0f);
                    camera->SetZoom(mode == PROJECTION_ORTHOGRAPHIC ? 6.0f : 1.3f);
                    // A negative scale mirrors the volume and with it the winding of the hull's
                    // faces. If their planes then looked inwards, inside and outside would be
                    // swapped.
                    camera->SetScale(scale);
                    const Vec2 range = camera->GetRange();
                    for (int sample = 0; sample < 200; ++sample)
                    {
                        // A camera-space point around the volume (fractions of its half-sizes), carried to the world.
                        const float z = range.x + (range.y - range.x) * (unit(random) * 0.6f + 0.5f);
                        // The half-size is the same for x and y, as no framebuffer shapes this
                        // hull. In orthographic mode it is 6 × 0.5 = 3 at each depth. In
                        // perspective it grows with distance: at z = 13 it is 13 / 1.3 = 10.
                        const float half = mode == PROJECTION_ORTHOGRAPHIC ? camera->GetZoom() * 0.5f
                                                                           : std::fabs(z) / camera->GetZoom();
                        const float fx = unit(random);
                        const float fy = unit(random);
                        // Points within 2 percent of a side wall are skipped, because rounding in
                        // the matrices could put them on either side.
                        if (std::fabs(std::fabs(fx) - 1.0f) < 0.02f || std::fabs(std::fabs(fy) - 1.0f) < 0.02f)
                            continue;
                        const Vec3 local(fx * half, fy * half, z);
                        const bool inside = z >= range.x && z <= range.y && std::fabs(fx) <= 1.0f && std::fabs(fy) <= 1.0f &&
                                            (mode == PROJECTION_ORTHOGRAPHIC || z > 0.0f);
                        // Camera space goes through the whole global matrix, mirror included.
                        const Vec3 point = TransformPoint(local, camera->GetMatrix(true), Mat4());
                        EXPECT_EQ(camera->GetFrustum()->IntersectsPoint(point, 0.0f), inside)
                            << "mode " << mode << " scale " << scale.x << "," << scale.z << " local " << local.x << ","
                            << local.y << "," << local.z;
                    }
                }
    }

    TEST_F(CameraProjectionTest, CullingFollowsTheFrustumAndTheFarRange)
    {
        auto camera = PlacedCamera(PROJECTION_PERSPECTIVE, Vec3(0, 0, 0), Vec3(0, 0, 0));
        camera->SetRange(0.1f, 100.0f);
        // One box placement with the culling answer expected for it. The boxes are cubes, so one
        // half-size is enough.
        struct Case
        {
            Vec3 position;
            float halfsize;
            int viewrange;
            bool culled;
        };
        // The far range is 100. A box of half-size 2 at z = 99 reaches back to 97 and is kept; at
        // 103 it starts at 101 and is culled. With view range 0 the limit is nearer: a box at 50
        // is culled, one at 10 is not.
        for (const Case& c : {Case{Vec3(0, 0, 50), 1, 3, false}, Case{Vec3(0, 0, -50), 1, 3, true},
                              Case{Vec3(500, 0, 50), 1, 3, true},
                              // Inside the hull's box corner region but past far + radius.
                              Case{Vec3(0, 0, 103), 2, 3, true}, Case{Vec3(0, 0, 99), 2, 3, false},
                              Case{Vec3(0, 0, 50), 1, 0, true}, Case{Vec3(0, 0, 10), 1, 0, false},
                              Case{Vec3(0, 0, 90), 1, 2, false}, Case{Vec3(0, 0, 90), 1, 4, false},
                              Case{Vec3(0, 0, 90), 1, 9, false}})
        {
            auto box = BoxEntity::Create(world, Aabb(Vec3(-c.halfsize), Vec3(c.halfsize)));
            box->SetPosition(c.position);
            box->SetViewRange(c.viewrange);
            EXPECT_EQ(camera->IsCulled(box), c.culled)
                << c.position.x << "," << c.position.y << "," << c.position.z << " class " << c.viewrange;
        }
        // Each of the ten cases above counts as one test, whether or not the box was culled.
        EXPECT_EQ(camera->CountCullingTests(), 10);
        EXPECT_EQ(Testing::ErrorOf([&] { camera->IsCulled(nullptr); }), "Assert failed.");
    }

    // After the frustum and distance tests a camera with occlusion culling on asks the entity whether it is
    // occluded: a plain entity never is; one that says so is culled only while the camera's switch is on.
    TEST_F(CameraProjectionTest, CullingAsksTheEntityWhetherItIsOccluded)
    {
        // Claims to be occluded whenever it is asked and records who asked. The recursive flag
        // starts as true, so finding it false later proves that the camera passed false.
        struct HiddenBox : Testing::BoxEntity
        {
            bool IsOccluded(std::shared_ptr<Camera> asker, bool recursive) override
            {
                asked = asker;
                askedRecursive = recursive;
                return true;
            }
            std::shared_ptr<Camera> asked;
            bool askedRecursive = true;
        };
        auto camera = PlacedCamera(PROJECTION_PERSPECTIVE, Vec3(0, 0, 0), Vec3(0, 0, 0));
        camera->SetRange(0.1f, 100.0f);
        EXPECT_TRUE(camera->GetOcclusionCulling()) << "on by default for a camera";
        auto plain = Testing::BoxEntity::Create(world, Aabb(Vec3(-1), Vec3(1)));
        plain->SetPosition(Vec3(0, 0, 50));
        EXPECT_FALSE(plain->IsOccluded(camera, false));
        EXPECT_FALSE(camera->IsCulled(plain));
        // This entity is made directly, so its render side, its bounds and its place in the world
        // are set up by hand, in that order.
        auto hidden = std::make_shared<HiddenBox>();
        hidden->InitRender();
        hidden->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
        Testing::BoxEntity::AddToWorld(hidden, world);
        hidden->SetPosition(Vec3(0, 0, 50));
        EXPECT_TRUE(camera->IsCulled(hidden));
        EXPECT_EQ(hidden->asked, camera);
        EXPECT_FALSE(hidden->askedRecursive);
        // Forgets the first call, so that a pointer found below could only come from the second.
        hidden->asked.reset();
        hidden->SetPosition(Vec3(0, 0, -50));
        EXPECT_TRUE(camera->IsCulled(hidden));
        EXPECT_EQ(hidden->asked, nullptr) << "an entity behind the camera is culled before it is asked";
        hidden->SetPosition(Vec3(0, 0, 50));
        // With the switch off the camera keeps the box although the entity would still say it is
        // hidden.
        camera->SetOcclusionCulling(false);
        EXPECT_FALSE(camera->IsCulled(hidden));
    }
}
