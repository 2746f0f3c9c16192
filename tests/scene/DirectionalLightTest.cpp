/*
 * Follows a directional light through the tree of lights built under it: one light for each camera
 * that qualifies, and below that four box lights, the cascades, covering successive slices of the
 * camera's view. Most tests create a light and a camera, call UpdateDirectionalLights to build the
 * tree, then change something and look at what reached the cascades. Changes to the light pass
 * down at once through its setters, while a moved or destroyed camera is dealt with at the next
 * update.
 */
#include "LightTestSupport.h"

#include "math/Transform.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;

namespace
{
    class DirectionalLightTest : public LightTest
    {
    protected:
        // Returns null when the camera has no entry and adds none itself, so asking does not
        // change the light.
        std::shared_ptr<DirectionalLight> CameraLightOf(const std::shared_ptr<DirectionalLight>& light,
                                                        const std::shared_ptr<Camera>& camera)
        {
            auto found = light->GetCameraLights().find(camera);
            return found == light->GetCameraLights().end() ? nullptr : found->second;
        }

        std::shared_ptr<Framebuffer> frame = FramebufferOf(800, 600);
    };

    TEST_F(DirectionalLightTest, ANewLightHasItsCascadeTablesAndNothingElse)
    {
        auto light = CreateDirectionalLight(world);
        EXPECT_EQ(light->GetShadowMapSize(), 2048);
        EXPECT_EQ(light->GetRange(), Vec2(-500, 500));
        EXPECT_EQ(light->CountCascades(), 4);
        for (auto [cascade, filter] : {std::pair{0, 4}, std::pair{1, 3}, std::pair{2, 2}, std::pair{3, 2}})
        {
            EXPECT_EQ(light->GetCascadeShadowFilter(cascade), filter);
            EXPECT_EQ(light->GetCascadeBias(cascade), Vec2(400, 3));
        }
        EXPECT_TRUE(light->GetCameraLights().empty());
        EXPECT_TRUE(light->GetSubLights().empty());
        // The point is a million units out, far past the range of -500 to 500, and still counts as
        // reached.
        EXPECT_TRUE(light->IntersectsPoint(Vec3(1e6f, 0, 0), 0.0f));
    }

    TEST_F(DirectionalLightTest, TheFirstRenderGivesEachShownCameraAPerCameraLightWithFourCascades)
    {
        auto light = CreateDirectionalLight(world);
        auto camera = CreateCamera(world);
        auto hidden = CreateCamera(world);
        hidden->SetHidden(true);
        auto noshadows = CreateCamera(world);
        noshadows->SetShadowRendering(false);
        world->UpdateDirectionalLights(frame);
        ASSERT_EQ(light->GetCameraLights().size(), 1u);
        auto cameralight = CameraLightOf(light, camera);
        ASSERT_NE(cameralight, nullptr);
        ASSERT_EQ(cameralight->GetSubLights().size(), 4u);
        for (auto [cascade, filter] : {std::pair{0, 4}, std::pair{1, 3}, std::pair{2, 2}, std::pair{3, 2}})
        {
            EXPECT_EQ(cameralight->GetSubLights()[size_t(cascade)]->GetShadowFilter(), filter);
            EXPECT_EQ(cameralight->GetSubLights()[size_t(cascade)]->GetShadowBias(), Vec2(400, 3));
        }
        // The tree stops here: a per-camera light has cascades but no cameras of its own, and the
        // world's list still holds only the light the test made.
        EXPECT_TRUE(cameralight->GetCameraLights().empty());
        EXPECT_EQ(world->directionallights.size(), 1u);
        // The per-camera light's twin knows its camera's twin and its four cascades.
        EXPECT_EQ(cameralight->GetRenderLight()->lightcamera.lock(), camera->GetRenderCamera());
        EXPECT_EQ(LightLines(cameralight, "RenderLight::SetLinkedLight").size(), 4u);
    }

    TEST_F(DirectionalLightTest, CascadesAreCentredOnConsecutiveSlicesOfTheView)
    {
        auto light = CreateDirectionalLight(world);
        auto camera = CreateCamera(world);
        camera->SetPosition(Vec3(3, 1, -2));
        camera->SetRotation(0, 30, 0);
        world->UpdateDirectionalLights(frame);
        auto cameralight = CameraLightOf(light, camera);
        ASSERT_NE(cameralight, nullptr);
        int cascade = 0;
        // Each pair is a slice's middle and far depth. The slices double in length and meet end to
        // end: 0.1 to 10.1 has its middle at 5.1, 10.1 to 30.1 at 20.1, 30.1 to 70.1 at 50.1, and
        // 70.1 to 150.1 at 110.1.
        for (auto [depth, end] : {std::pair{5.1f, 10.1f}, std::pair{20.1f, 30.1f}, std::pair{50.1f, 70.1f}, std::pair{110.1f, 150.1f}})
        {
            const auto& box = cameralight->GetSubLights()[size_t(cascade++)];
            const Vec3 centre = TransformPoint(Vec3(0, 0, depth), camera->GetMatrix(true), Mat4());
            // The screen corner at the far end is the point of the slice farthest from its middle.
            // A box twice that distance wide holds the slice whichever way the camera turns, so
            // its size need not change with the rotation.
            const Vec3 corner = camera->UnProject(Vec3(0, 0, end), frame);
            const float diameter = 2.0f * (corner - centre).Length();
            // One step is two shadow texels. Half a step on each of three axes adds up to at most
            // 0.866 of a step in length, so the check below allows one whole step.
            const float step = 2.0f * diameter / 2048.0f;
            // Snapping moves the centre by at most half a step on each axis.
            EXPECT_LE((box->GetPosition(true) - centre).Length(), step) << depth;
            EXPECT_NEAR(std::static_pointer_cast<BoxLight>(box)->GetArea().x, diameter, 1e-3f * diameter) << depth;
        }
    }

    TEST_F(DirectionalLightTest, ACascadeMovesOnlyWhenItIsOffByMoreThanEightSteps)
    {
        auto light = CreateDirectionalLight(world);
        auto camera = CreateCamera(world);
        world->UpdateDirectionalLights(frame);
        auto box = CameraLightOf(light, camera)->GetSubLights()[0];
        const Vec3 first = box->GetPosition(true);
        const float diameter = std::static_pointer_cast<BoxLight>(box)->GetArea().x;
        const float step = 2.0f * diameter / 2048.0f;
        // Four steps is under the limit, so the box stays. The next move brings the total to 12
        // and the box must follow. The offset counts from where the box sits; measured from the
        // previous frame it would be only 8, which is not more than the limit.
        camera->Move(Vec3(step * 4.0f, 0, 0));
        world->UpdateDirectionalLights(frame);
        EXPECT_TRUE(Near(box->GetPosition(true), first, 1e-5f));
        camera->Move(Vec3(step * 8.0f, 0, 0));
        world->UpdateDirectionalLights(frame);
        EXPECT_FALSE(Near(box->GetPosition(true), first, step));
    }

    // A minimised window: the cascades stay where they were rather than turning NaN.
    TEST_F(DirectionalLightTest, ATargetWithoutPixelsLeavesTheCascadesAlone)
    {
        auto light = CreateDirectionalLight(world);
        auto camera = CreateCamera(world);
        // With 0 by 0 pixels there is no aspect ratio to work from, as 0 / 0 is NaN. The
        // per-camera light must still be made.
        world->UpdateDirectionalLights(FramebufferOf(0, 0));
        auto cameralight = CameraLightOf(light, camera);
        ASSERT_NE(cameralight, nullptr);
        for (const auto& box : cameralight->GetSubLights())
        {
            const Vec3 p = box->GetPosition(true);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        }
    }

    TEST_F(DirectionalLightTest, CascadeSettersKeepUnclampedTablesAndSkipBadIndices)
    {
        auto light = CreateDirectionalLight(world);
        auto camera = CreateCamera(world);
        world->UpdateDirectionalLights(frame);
        auto cameralight = CameraLightOf(light, camera);
        // The value comes first and the cascade second. The light's table keeps the 9 as given,
        // while the cascade itself stays at 4.
        light->SetCascadeShadowFilter(9, 0);
        EXPECT_EQ(light->GetCascadeShadowFilter(0), 9);
        EXPECT_EQ(cameralight->GetSubLights()[0]->GetShadowFilter(), 4);
        // The index is the last argument. 4 and -1 lie just outside 0 to 3 and are ignored without
        // an error, so the loop finds every cascade at its old bias.
        light->SetCascadeBias(1, 1, 4);
        light->SetCascadeBias(1, 1, -1);
        for (int cascade = 0; cascade < 4; ++cascade)
        {
            EXPECT_EQ(light->GetCascadeBias(cascade), Vec2(400, 3));
            EXPECT_EQ(cameralight->GetSubLights()[size_t(cascade)]->GetShadowBias(), Vec2(400, 3));
        }
        light->SetCascadeBias(7, 2, 2);
        EXPECT_EQ(cameralight->GetSubLights()[2]->GetShadowBias(), Vec2(7, 2));
        light->SetShadowMapSize(1024);
        EXPECT_EQ(cameralight->GetShadowMapSize(), 1024);
        EXPECT_EQ(cameralight->GetSubLights()[3]->GetShadowMapSize(), 1024);
    }

    TEST_F(DirectionalLightTest, AGoneCameraLosesItsCascadesAtTheNextRender)
    {
        auto light = CreateDirectionalLight(world);
        auto camera = CreateCamera(world);
        world->UpdateDirectionalLights(frame);
        // Weak pointers watch without owning; a shared_ptr held here would keep the light alive,
        // and expired() could not become true.
        std::weak_ptr<DirectionalLight> cameralight = CameraLightOf(light, camera);
        std::weak_ptr<Light> box = cameralight.lock()->GetSubLights()[0];
        camera.reset();
        world->UpdateDirectionalLights(frame);
        EXPECT_TRUE(light->GetCameraLights().empty());
        EXPECT_TRUE(cameralight.expired());
        EXPECT_TRUE(box.expired());
    }

    TEST_F(DirectionalLightTest, SwitchingShadowRenderingOffDropsTheCameraFromEveryLight)
    {
        auto first = CreateDirectionalLight(world);
        auto second = CreateDirectionalLight(world);
        auto camera = CreateCamera(world);
        world->UpdateDirectionalLights(frame);
        std::weak_ptr<Light> box = CameraLightOf(first, camera)->GetSubLights()[1];
        // Takes effect inside the setter, for both lights, before any update. Calling it again
        // must change nothing, and an update must not bring the entry back until the switch is on
        // again.
        camera->SetShadowRendering(false);
        EXPECT_TRUE(first->GetCameraLights().empty());
        EXPECT_TRUE(second->GetCameraLights().empty());
        EXPECT_TRUE(box.expired());
        camera->SetShadowRendering(false);
        world->UpdateDirectionalLights(frame);
        EXPECT_TRUE(first->GetCameraLights().empty());
        camera->SetShadowRendering(true);
        world->UpdateDirectionalLights(frame);
        EXPECT_EQ(first->GetCameraLights().size(), 1u);
    }

    TEST_F(DirectionalLightTest, HidingTheLightHidesItsCascades)
    {
        auto light = CreateDirectionalLight(world);
        auto camera = CreateCamera(world);
        world->UpdateDirectionalLights(frame);
        // Hidden after the tree exists, so the state has to pass through the per-camera light to
        // its boxes without another update.
        light->SetHidden(true);
        auto cameralight = CameraLightOf(light, camera);
        EXPECT_TRUE(cameralight->GetHidden());
        for (const auto& box : cameralight->GetSubLights())
            EXPECT_TRUE(box->GetHidden());
    }

    // Set before the camera's light exists or after: the per-camera light and every cascade follow the shadow switch
    // and the map size (the cascades draw at it and snap by its texels).
    TEST_F(DirectionalLightTest, ShadowSettingsReachCascadesMadeBeforeAndAfterThem)
    {
        using Change = std::function<void(Light&)>;
        // The member first, if set, puts the light in the opposite state so that then makes a real
        // change; holds is asked of the per-camera light and each cascade. Calling an empty
        // std::function throws, hence the check before first is used.
        struct Setting
        {
            const char* name;
            Change first, then;
            std::function<bool(const Light&)> holds;
        };
        const auto shadows = [](bool on) { return [on](Light& light) { light.SetShadows(on); }; };
        const auto mapsize = [](int size) { return [size](Light& light) { light.SetShadowMapSize(size); }; };
        const auto sized = [](int size) { return [size](const Light& light) { return light.GetShadowMapSize() == size; }; };
        const Setting settings[] = {
            {"shadows off", shadows(true), shadows(false), [](const Light& light) { return !light.GetShadows(); }},
            {"shadows on", shadows(false), shadows(true), [](const Light& light) { return light.GetShadows(); }},
            {"map size 2048", Change(), mapsize(2048), sized(2048)},
            {"map size 512", Change(), mapsize(512), sized(512)},
            {"map size 4096", Change(), mapsize(4096), sized(4096)},
        };
        // Two orders times five settings give 10 runs, each with its own light and camera. In one
        // order new cascades must pick up the setting as they are made; in the other the setter
        // must reach those already there.
        for (const bool beforefirstrender : {true, false})
            for (const Setting& setting : settings)
            {
                SCOPED_TRACE(::testing::Message() << setting.name << ", before the first render " << beforefirstrender);
                auto light = CreateDirectionalLight(world);
                auto camera = CreateCamera(world);
                if (setting.first)
                    setting.first(*light);
                if (beforefirstrender)
                    setting.then(*light);
                world->UpdateDirectionalLights(frame);
                if (!beforefirstrender)
                    setting.then(*light);
                auto cameralight = CameraLightOf(light, camera);
                ASSERT_NE(cameralight, nullptr);
                EXPECT_TRUE(setting.holds(*cameralight));
                ASSERT_EQ(cameralight->GetSubLights().size(), 4u);
                for (const auto& box : cameralight->GetSubLights())
                    EXPECT_TRUE(setting.holds(*box));
            }
    }

    TEST_F(DirectionalLightTest, TurningTheLightTurnsItsCascades)
    {
        auto light = CreateDirectionalLight(world);
        auto camera = CreateCamera(world);
        world->UpdateDirectionalLights(frame);
        light->SetRotation(40, 10, 0);
        auto cameralight = CameraLightOf(light, camera);
        EXPECT_TRUE(Near(cameralight->GetMatrix(true), light->GetMatrix(true)));
        // Cascades sit at their own positions, so only the k axis is compared with the light's,
        // normalised so that its length does not matter.
        const Vec3 direction = light->GetMatrix(true).k.xyz();
        for (const auto& box : cameralight->GetSubLights())
            EXPECT_TRUE(Near(box->GetMatrix(true).k.xyz().Normalize(), direction.Normalize(), 1e-4f));
    }

    TEST_F(DirectionalLightTest, AddingANullCameraIsRefused)
    {
        auto light = CreateDirectionalLight(world);
        EXPECT_EQ(Testing::ErrorOf([&] { light->AddCamera(nullptr); }), "camera must not be NULL");
        EXPECT_TRUE(light->GetCameraLights().empty());
    }

    TEST_F(DirectionalLightTest, ACopyHasTheSettingsButNoCascades)
    {
        auto light = CreateDirectionalLight(world);
        auto camera = CreateCamera(world);
        world->UpdateDirectionalLights(frame);
        light->SetShadowMapSize(4096);
        // Gives cascade 2 of the source a filter of 1. The copy is expected to read 2, the
        // starting value, so the map size travels with a copy and this table entry does not.
        light->SetCascadeShadowFilter(1, 2);
        auto copy = std::dynamic_pointer_cast<DirectionalLight>(light->Copy(world, false, false));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetShadowMapSize(), 4096);
        EXPECT_TRUE(copy->GetCameraLights().empty());
        EXPECT_EQ(copy->GetCascadeShadowFilter(2), 2);
        EXPECT_EQ(world->directionallights.size(), 2u);
    }
}
