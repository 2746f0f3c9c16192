/*
 * Checks what lights of five kinds keep after a setter call and what they then send to their
 * render twins. A typical test creates a light in the fixture's world, changes it, and compares
 * the getter with the text lines logged by the twin. Creating a light logs lines of its own, so a
 * test that expects silence from a setter first calls Settle(), which runs the pending commands
 * and clears the log. Further tests cover saving and loading, the reach of point, spot and box
 * lights, access from Lua, and shadow refreshes after a caster moves.
 */
#include "LightTestSupport.h"

#include "math/Transform.h"
#include "scene/ModelPrimitives.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
    TEST_F(LightTest, TheFactoryMakesEachKindWithItsSettings)
    {
        struct Case
        {
            int kind;
            Vec2 range;
            int shadowmap;
            int projection;
        };
        for (const Case& c : {Case{Light::LIGHT_PROBE, Vec2(0.1f, 5.01f), 256, 2}, Case{Light::LIGHT_SPOT, Vec2(0.1f, 10.0f), 512, 2},
                              Case{Light::LIGHT_BOX, Vec2(0.0f, 10.0f), 1024, 1}, Case{Light::LIGHT_POINT, Vec2(0.05f, 5.0f), 512, 2},
                              Case{Light::LIGHT_DIRECTIONAL, Vec2(-500.0f, 500.0f), 1024, 2}})
        {
            auto light = CreateLight(world, c.kind);
            ASSERT_NE(light, nullptr) << c.kind;
            EXPECT_EQ(light->GetLightType(), c.kind);
            EXPECT_EQ(light->GetDescriptor().type, c.kind);
            EXPECT_EQ(light->GetRange(), c.range) << c.kind;
            EXPECT_EQ(light->GetDescriptor().range, c.range) << c.kind;
            EXPECT_EQ(light->GetShadowMapSize(), c.shadowmap) << c.kind;
            EXPECT_EQ(light->GetProjectionMode(), c.projection) << c.kind;
            EXPECT_EQ(light->GetRenderLight()->GetRenderableCount(), 1);
            EXPECT_EQ(light->GetCollisionType(), COLLISION_NONE);
        }
        // 2 lies between the spot light's 1 and the point light's 4, so checking only the lowest
        // and highest kind would let it through.
        for (int kind : {-1, 2, 6})
            EXPECT_EQ(Testing::ErrorOf([&] { CreateLight(world, kind); }), "Invalid light type") << kind;
    }

    // The first descriptor goes out with a near value of 0.1, and the point light's own 0.05
    // follows as a separate range command. That command must come at index 2 or later, after
    // initialisation and the first descriptor.
    TEST_F(LightTest, ALightIsInitialisedAndDescribedBeforeItsRangeArrives)
    {
        auto light = CreateLight(world, Light::LIGHT_POINT);
        const auto lines = LightLines(light);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "RenderLight::Initialize " + Render::TwinText(static_cast<const void*>(world->renderworld.get())) + " 4");
        EXPECT_EQ(lines[1].rfind("RenderLight::SetDescriptor 4 (0.1,5)", 0), 0u);
        // A count of one also means that the find below lands on a real line; with end() the order
        // check could pass by accident.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "RenderLight::SetRange 0.05 5"), 1);
        auto range = std::find(lines.begin(), lines.end(), "RenderLight::SetRange 0.05 5");
        EXPECT_GT(range - lines.begin(), 1);
    }

    TEST_F(LightTest, ADirectionalLightWithoutAWorldIsNeitherInitialisedNorListed)
    {
        auto light = CreateDirectionalLight(nullptr);
        ASSERT_NE(light, nullptr);
        EXPECT_THAT(LightLines(light, "RenderLight::Initialize"), IsEmpty());
        // The first light is still alive here, so a count of one shows that it was never listed,
        // not that its entry expired.
        auto listed = CreateDirectionalLight(world);
        ASSERT_EQ(world->directionallights.size(), 1u);
        EXPECT_EQ(world->directionallights[0].lock(), listed);
    }

    // For spot and point lights the near value becomes a hundredth of the given number, so 8 gives
    // (0.08, 8). A box light starts at 0, while probes and directional lights ignore the number
    // and keep the range they were created with.
    TEST_F(LightTest, OneNumberSetsARangeByKind)
    {
        struct Case
        {
            int kind;
            Vec2 range;
        };
        for (const Case& c : {Case{Light::LIGHT_SPOT, Vec2(0.08f, 8)}, Case{Light::LIGHT_POINT, Vec2(0.08f, 8)},
                              Case{Light::LIGHT_BOX, Vec2(0, 8)}, Case{Light::LIGHT_PROBE, Vec2(0.1f, 5.01f)},
                              Case{Light::LIGHT_DIRECTIONAL, Vec2(-500, 500)}})
        {
            auto light = CreateLight(world, c.kind);
            light->SetRange(8.0f);
            EXPECT_EQ(light->GetRange(), c.range) << c.kind;
        }
    }

    TEST_F(LightTest, AnUnchangedRangePostsNothing)
    {
        auto light = CreatePointLight(world);
        light->SetRange(1, 2);
        Settle();
        // The first call changed the range from the default (0.05, 5) and its lines are gone, so a
        // line seen now could come only from repeating the same values.
        light->SetRange(1, 2);
        EXPECT_THAT(LightLines(light), IsEmpty());
    }

    TEST_F(LightTest, ShadowMapSizesArePowersOfTwoUpTo16384)
    {
        auto light = CreatePointLight(world);
        EXPECT_EQ(Testing::ErrorOf([&] { light->SetShadowMapSize(16384); }), "");
        EXPECT_EQ(light->GetShadowMapSize(), 16384);
        // 32768 is a power of two but over the limit, and 0 would slip through a bare n & (n - 1)
        // test, so the bit pattern alone cannot decide.
        for (int size : {0, 3, -4, 32768})
        {
            EXPECT_EQ(Testing::ErrorOf([&] { light->SetShadowMapSize(size); }),
                      "Shadow map size " + std::to_string(size) + " not allowed.");
            // The refused size is not kept, so the getter tells the truth and a repeat is refused again.
            EXPECT_EQ(light->GetShadowMapSize(), 16384);
        }
        EXPECT_EQ(Testing::ErrorOf([&] { light->SetShadowMapSize(3); }), "Shadow map size 3 not allowed.");
    }

    TEST_F(LightTest, ShadowFiltersAreClampedAndUnchangedFiltersPostNothing)
    {
        auto light = CreatePointLight(world);
        Settle();
        light->SetShadowFilter(3);
        EXPECT_THAT(LightLines(light), IsEmpty());
        // Values are forced into 1 to 4 without an error, unlike shadow map sizes: 0 and -5 become
        // 1, 9 becomes 4. The call above was silent because 3 is what a new light already has.
        for (auto [given, kept] : {std::pair{0, 1}, std::pair{9, 4}, std::pair{2, 2}, std::pair{-5, 1}})
        {
            light->SetShadowFilter(given);
            EXPECT_EQ(light->GetShadowFilter(), kept) << given;
        }
    }

    TEST_F(LightTest, ShadowSwitchesAndBiasPostOnlyChanges)
    {
        auto light = CreateSpotLight(world);
        Settle();
        // These three calls repeat a new spot light's own values, so they must not reach the twin.
        light->SetShadows(true);
        light->SetShadowBias(400.0f, 3.0f);
        light->SetFalloff(LIGHTFALLOFF_LINEAR);
        // The empty prefix takes in commands of every class. The shadow switch is logged under
        // RenderNode, which LightLines with its default prefix would miss.
        EXPECT_THAT(LinesOf(light->GetRenderLight().get(), ""), IsEmpty());
        light->SetShadows(false);
        EXPECT_THAT(LinesOf(light->GetRenderLight().get(), ""), ElementsAre("RenderNode::SetShadows false", "RenderLight::InvalidateShadows"));
        // Without this, the InvalidateShadows line from switching shadows off would make the count
        // below 3 instead of 2.
        twins.Clear();
        // The bias travels inside the descriptor, and the shadows are invalidated even though they
        // are switched off at this point.
        light->SetShadowBias(10.0f, 1.0f);
        const auto lines = LightLines(light);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("RenderLight::SetDescriptor", 0), 0u);
        EXPECT_EQ(lines[1], "RenderLight::InvalidateShadows");
        EXPECT_EQ(light->GetShadowBias(), Vec2(10.0f, 1.0f));
    }

    TEST_F(LightTest, SceneEntriesKeepRangesConesAndAreas)
    {
        auto point = CreatePointLight(world, 20.0f);
        nlohmann::json entry = nlohmann::json::object();
        point->Save(entry, nullptr, nullptr, 0);
        EXPECT_TRUE(entry.contains("uuid")) << "the entity's own part follows the light's";
        ASSERT_EQ(entry["pointlight"].size(), 1u);
        // The near value is a float, and 0.2 widened to double is not the double 0.2, so it needs
        // a tolerance; 20 is exact in both types.
        EXPECT_NEAR(entry["pointlight"]["range"][0].get<double>(), 0.2, 1e-6);
        EXPECT_EQ(entry["pointlight"]["range"][1].get<double>(), 20.0);

        auto spot = CreateSpotLight(world);
        spot->SetRange(1.0f, 30.0f);
        spot->SetConeAngles(30.0f, 10.0f);
        auto box = CreateBoxLight(world);
        box->SetArea(4.0f, 6.0f);
        nlohmann::json spotentry = nlohmann::json::object(), boxentry = nlohmann::json::object();
        spot->Save(spotentry, nullptr, nullptr, 0);
        box->Save(boxentry, nullptr, nullptr, 0);

        auto spotcopy = CreateSpotLight(world);
        ASSERT_TRUE(spotcopy->Load(spotentry, nullptr, nullptr, 0));
        EXPECT_EQ(spotcopy->GetRange(), Vec2(1.0f, 30.0f));
        EXPECT_EQ(spotcopy->GetConeAngles(), Vec2(30.0f, 10.0f));
        auto boxcopy = CreateBoxLight(world);
        ASSERT_TRUE(boxcopy->Load(boxentry, nullptr, nullptr, 0));
        EXPECT_EQ(boxcopy->GetArea(), Vec2(4.0f, 6.0f));

        // The first entry has a number where the block belongs, the second a block for another
        // kind. Load answers false to both.
        for (const char* text : {R"({"spotlight": 5})", R"({"pointlight": {}})"})
        {
            nlohmann::json bad = nlohmann::json::parse(text);
            EXPECT_FALSE(CreateSpotLight(world)->Load(bad, nullptr, nullptr, 0)) << text;
        }
        // Mistyped values are skipped like missing ones.
        nlohmann::json mistyped = nlohmann::json::parse(R"({"spotlight": {"range": ["a", 4], "coneangles": [null, 3]}})");
        // Each pair is taken whole or not at all: the valid 4 in range and 3 in coneangles are
        // dropped with their bad partners, so the defaults stay. Load still succeeds, as the
        // spotlight block itself is an object.
        auto kept = CreateSpotLight(world);
        EXPECT_TRUE(kept->Load(mistyped, nullptr, nullptr, 0));
        EXPECT_EQ(kept->GetRange(), Vec2(0.1f, 10.0f));
        EXPECT_EQ(kept->GetConeAngles(), Vec2(45.0f, 35.0f));
    }

    TEST_F(LightTest, PointLightsReachAndBoundTheirSphere)
    {
        const Vec2 fallback = CreatePointLight(world)->GetRange();
        EXPECT_FLOAT_EQ(fallback.x, 0.05f);
        EXPECT_EQ(fallback.y, 5.0f);
        const Vec2 wide = CreatePointLight(world, 20.0f)->GetRange();
        EXPECT_FLOAT_EQ(wide.x, 0.2f);
        EXPECT_EQ(wide.y, 20.0f);
        auto light = CreatePointLight(world);
        light->SetPosition(Vec3(1, 2, 3));
        light->UpdateBounds(BOUNDS_GLOBAL);
        const Aabb box = light->GetBounds(BOUNDS_GLOBAL);
        EXPECT_TRUE(Near(box.min, Vec3(-4, -3, -2)));
        EXPECT_TRUE(Near(box.max, Vec3(6, 7, 8)));
        // Range and point radius add up to 5 + 1 = 6, and the distance must be strictly less: 6 is
        // out, 5.99 is in.
        EXPECT_FALSE(light->IntersectsPoint(Vec3(1, 2, 3 + 6.0f), 1.0f));
        EXPECT_TRUE(light->IntersectsPoint(Vec3(1, 2, 3 + 5.99f), 1.0f));
        light->SetRange(1.0f, 50.0f);
        auto copy = std::dynamic_pointer_cast<PointLight>(light->Copy(world, false, false));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetRange(), Vec2(1.0f, 50.0f));
    }

    // The outer angle is forced into 0.01 to 89.9 and the inner one into 0 up to the kept outer
    // one, so (30, 40) becomes (30, 30) and (120, 10) becomes (89.9, 10). A NaN in either place
    // rejects both angles, leaves the defaults (45, 35) and prints one line.
    TEST_F(LightTest, ConeAnglesAreKeptWithinASoundCone)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        struct Case
        {
            float outer, inner;
            Vec2 kept;
        };
        for (const Case& c : {Case{30, 40, Vec2(30, 30)}, Case{30, 30, Vec2(30, 30)}, Case{50, 60, Vec2(50, 50)},
                              Case{0, 0, Vec2(0.01f, 0)}, Case{120, 10, Vec2(89.9f, 10)}, Case{40, -5, Vec2(40, 0)},
                              Case{nan, 10, Vec2(45, 35)}, Case{30, nan, Vec2(45, 35)}})
        {
            auto light = CreateSpotLight(world);
            PrintedLines printed;
            light->SetConeAngles(c.outer, c.inner);
            EXPECT_EQ(light->GetConeAngles(), c.kept) << c.outer << " " << c.inner;
            EXPECT_EQ(light->GetDescriptor().coneangles, c.kept) << c.outer << " " << c.inner;
            EXPECT_EQ(printed.lines.size(), std::isnan(c.outer) || std::isnan(c.inner) ? 1u : 0u);
        }
    }

    TEST_F(LightTest, AnInnerAngleChangeOnlySendsTheDescriptor)
    {
        auto light = CreateSpotLight(world);
        Settle();
        // The outer angle stays at 45, so the cone's outline does not change and no
        // InvalidateShadows may follow the descriptor.
        light->SetConeAngles(45.0f, 20.0f);
        const auto lines = LinesOf(light->GetRenderLight().get(), "");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("RenderLight::SetDescriptor 1 (0.1,10) (45,20)", 0), 0u);
    }

    TEST_F(LightTest, SpotLightsReachInsideTheirCone)
    {
        auto light = CreateSpotLight(world);
        // The outer angle is measured from the axis, so at the default 45 degrees the cone is 10 *
        // tan(45) = 10 wide to each side at its far end.
        light->UpdateBounds(BOUNDS_LOCAL);
        EXPECT_TRUE(Near(light->GetBounds(BOUNDS_LOCAL).min, Vec3(-10, -10, 0), 1e-3f));
        EXPECT_TRUE(Near(light->GetBounds(BOUNDS_LOCAL).max, Vec3(10, 10, 10), 1e-3f));
        light->SetPosition(Vec3(3, 0, 0));
        light->SetRotation(0, 90, 0);
        // Takes a point from the light's own space to the world, so the checks can be written
        // along the cone's axis although the light is moved and turned.
        const auto world_of = [&](const Vec3& local) { return TransformPoint(local, light->GetMatrix(true), Mat4()); };
        EXPECT_TRUE(light->IntersectsPoint(world_of(Vec3(0, 0, 10)), 0.0f));
        EXPECT_FALSE(light->IntersectsPoint(world_of(Vec3(0, 0, 10.01f)), 0.0f));
        // At depth 4 the 45 degree cone has a radius of 4, so an offset of 5 falls outside and 3
        // inside.
        EXPECT_FALSE(light->IntersectsPoint(world_of(Vec3(5, 0, 4)), 0.0f));
        EXPECT_TRUE(light->IntersectsPoint(world_of(Vec3(3, 0, 4)), 0.0f));
        EXPECT_FALSE(light->IntersectsPoint(world_of(Vec3(0, 0, -1)), 0.0f));
        EXPECT_TRUE(light->IntersectsPoint(world_of(Vec3(0, 0, -1)), 0.5f));
    }

    TEST_F(LightTest, BoxLightsSpanTheirAreaAndRange)
    {
        auto light = CreateBoxLight(world);
        EXPECT_EQ(light->GetArea(), Vec2(10, 10));
        EXPECT_EQ(light->GetRange(), Vec2(0, 10));
        EXPECT_TRUE(light->GetOcclusionCulling());
        EXPECT_TRUE(Near(light->GetBounds(BOUNDS_LOCAL).min, Vec3(-5, -5, 0)));
        EXPECT_TRUE(Near(light->GetBounds(BOUNDS_LOCAL).max, Vec3(5, 5, 10)));
        lua->set("box", light);
        EXPECT_EQ(Eval<Vec2>("return box:debug().area"), Vec2(10, 10));
        Settle();
        light->SetArea(10, 10);
        EXPECT_THAT(LinesOf(light->GetRenderLight().get(), ""), IsEmpty());
        // A negative near value stretches the box behind the light. The area gives full widths, so
        // (4, 2) reaches 2 and 1 to each side.
        light->SetRange(-500, 500);
        light->SetArea(4, 2);
        EXPECT_TRUE(Near(light->GetBounds(BOUNDS_LOCAL).min, Vec3(-2, -1, -500)));
        EXPECT_TRUE(Near(light->GetBounds(BOUNDS_LOCAL).max, Vec3(2, 1, 500)));
        // A NaN rejects the whole call, so the -3 is not applied either and (4, 2) stays. Without
        // a NaN a negative size is raised to 0.
        light->SetArea(-3, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(light->GetArea(), Vec2(4, 2));
        light->SetArea(-3, 1);
        EXPECT_EQ(light->GetArea(), Vec2(0, 1));
    }

    TEST_F(LightTest, ABoxLightReachesPointsOnAndNearItsFaces)
    {
        auto light = CreateBoxLight(world);
        light->SetPosition(Vec3(10, 0, 0));
        // The face lies at 10 + 10 / 2 = 15. Touching is enough here, unlike for point lights: a
        // point 0.5 further out is reached with radius 0.5 but not with 0.4.
        EXPECT_TRUE(light->IntersectsPoint(Vec3(15, 0, 5), 0.0f));
        EXPECT_TRUE(light->IntersectsPoint(Vec3(15.5f, 0, 5), 0.5f));
        EXPECT_FALSE(light->IntersectsPoint(Vec3(15.5f, 0, 5), 0.4f));
    }

    TEST_F(LightTest, ScriptsReachLightsThroughTheirKindsAndTheBase)
    {
        // The variables are Lua globals, so the checks below can fetch them by name. 0/0 yields
        // NaN, so that call must leave the cone at (45, 35). Light(...) and Camera(...) act as
        // casts that give nil for an object of another kind.
        lua->script(R"(
            point = CreatePointLight(world, 20)
            spot = CreateSpotLight(world)
            spot:SetRange(4)
            point:SetRange(1, 4)
            spot:SetConeAngles(0/0, 10)
            made = PointLightClass.new()
            asLight = Light(spot)
            notLight = Light(CreatePivot(world))
            notCamera = Camera(point)
            falloff = LIGHTFALLOFF_INVERSESQUARE
        )");
        EXPECT_EQ(lua->get<std::shared_ptr<PointLight>>("point")->GetRange(), Vec2(1, 4));
        EXPECT_EQ(lua->get<std::shared_ptr<SpotLight>>("spot")->GetRange(), Vec2(0.04f, 4));
        EXPECT_EQ(lua->get<std::shared_ptr<SpotLight>>("spot")->GetConeAngles(), Vec2(45, 35));
        EXPECT_NE(lua->get<std::shared_ptr<PointLight>>("made")->GetRenderLight(), nullptr);
        EXPECT_NE(lua->get<std::shared_ptr<Light>>("asLight"), nullptr);
        EXPECT_EQ(lua->get<sol::object>("notLight").get_type(), sol::type::lua_nil);
        EXPECT_EQ(lua->get<sol::object>("notCamera").get_type(), sol::type::lua_nil);
        EXPECT_EQ(lua->get<int>("falloff"), 0);
    }

    // A shadow caster that moves makes the lights that reach its old or new place redraw their shadows; lights out
    // of reach and directional lights are left alone, and a caster that stopped casting shadows refreshes only
    // where it was.
    TEST_F(LightTest, MovedShadowCastersRefreshTheLightsThatReachThem)
    {
        // With a range of 6 the light at the origin reaches up to x = 6 and the one at x = 40 down
        // to 34, so no place is within reach of both.
        auto nearby = CreatePointLight(world);
        nearby->SetRange(6);
        auto distant = CreatePointLight(world);
        distant->SetRange(6);
        distant->SetPosition(40, 0, 0);
        auto sun = CreateDirectionalLight(world);
        auto caster = CreateBox(world);
        caster->SetShadows(true);
        caster->SetPosition(3, 0, 0);
        // Works off the changes made by the setup, so they do not count as the first move. The
        // octree is flushed before the shadows are refreshed, as after both moves below.
        world->FlushOctree();
        world->RefreshMovedShadows();
        Settle();

        // Sees every line logged since the last clear, so twins.Clear() must separate the moves or
        // an earlier refresh would count again.
        const auto refreshed = [&](const std::shared_ptr<Light>& light) {
            const auto lines = LightLines(light, "RenderLight::InvalidateShadows");
            return !lines.empty();
        };
        caster->SetPosition(3.5f, 0, 0);
        world->FlushOctree();
        world->RefreshMovedShadows();
        render.Run();
        EXPECT_TRUE(refreshed(nearby));
        EXPECT_FALSE(refreshed(distant));
        EXPECT_FALSE(refreshed(sun));
        twins.Clear();

        // A long move refreshes both places.
        caster->SetPosition(38, 0, 0);
        world->FlushOctree();
        world->RefreshMovedShadows();
        render.Run();
        // The old place at x = 3.5 is in this light's range and the new one at 38 is only 2 from
        // the distant light. Checking the new place alone would leave a stale shadow here.
        EXPECT_TRUE(refreshed(nearby));
        EXPECT_TRUE(refreshed(distant));
        twins.Clear();

        // Nothing moved: nothing to refresh.
        world->RefreshMovedShadows();
        render.Run();
        EXPECT_FALSE(refreshed(nearby));
        EXPECT_FALSE(refreshed(distant));
    }
}
