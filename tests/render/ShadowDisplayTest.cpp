// Shadow maps drawn through World::Render: a plane under a spot, a point and a directional light with occluders,
// seen from above. Every pixel of the plane whose answer is clear is checked against a ray test of the same scene
// on the CPU (from the plane point towards the light, against the occluders' boxes): in the shadow it shows only
// the ambient light, outside it the light's too. Pixels near the edge of a shadow or of a spot's cone, where a
// small move of the point changes the answer, are left out.

#include "WorldDrawFixture.h"

#include "../support/CheckerTexture.h"
#include "../support/GoldenImage.h"

#include "image/Material.h"

#include "math/Transform.h"
#include "platform/NativeImage.h"
#include "scene/DirectionalLight.h"
#include "scene/ModelBase.h"
#include "scene/ModelPrimitives.h"
#include "scene/PointLight.h"
#include "scene/SpotLight.h"
#include "culling/CameraVisibilityList.h"
#include "culling/VisibilityList.h"
#include "render/RenderLight.h"
#include "render/RenderWorld.h"
#include "render/frame/VkRenderer.h"
#include "scene/Terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <optional>

using namespace Vornek;

namespace
{
    constexpr int Size = 128;
    constexpr float DegreesToRadians = 0.017453292f;

    struct Box
    {
        Vec3 low, high;
    };

    // Whether the segment from a to b passes through the box (slab test).
    bool SegmentHits(const Vec3& a, const Vec3& b, const Box& box)
    {
        float enter = 0.0f, leave = 1.0f;
        const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
        const float low[3] = {box.low.x, box.low.y, box.low.z}, high[3] = {box.high.x, box.high.y, box.high.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            const float d = to[axis] - from[axis];
            if (std::fabs(d) < 1e-9f)
            {
                if (from[axis] < low[axis] || from[axis] > high[axis])
                    return false;
                continue;
            }
            float t0 = (low[axis] - from[axis]) / d, t1 = (high[axis] - from[axis]) / d;
            if (t0 > t1)
                std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
            if (enter > leave)
                return false;
        }
        return true;
    }

    enum class Light
    {
        Lit,
        Dark,
        Unclear,
    };

    class ShadowDisplay : public Testing::WorldDrawFixture
    {
    protected:
        ShadowDisplay() : WorldDrawFixture(Size, Size) {}

        void SetUp() override
        {
            WorldDrawFixture::SetUp();
            if (HasFatalFailure())
                return;
            world->SetAmbientLight(0.25f, 0.25f, 0.25f);
            camera->SetPosition(0.0f, 14.0f, 0.0f);
            camera->SetRotation(90.0f, 0.0f, 0.0f);
            auto ground = CreateBox(world, 24.0f, 0.2f, 24.0f);
            ground->SetPosition(0.0f, -0.1f, 0.0f);
            ground->SetColor(0.8f, 0.8f, 0.8f);
            models.push_back(ground);
        }

        void AddOccluder(const Vec3& centre, float size) { AddOccluder(centre, Vec3(size)); }

        void AddOccluder(const Vec3& centre, const Vec3& size)
        {
            auto box = CreateBox(world, size.x, size.y, size.z);
            box->SetPosition(centre);
            box->SetColor(0.8f, 0.2f, 0.2f);
            models.push_back(box);
            occluders.push_back({centre - size * 0.5f, centre + size * 0.5f});
        }

        // A point light above the plane with one occluder straight under it (its -Y face) and one to the side,
        // whose shadow falls across the faces' seams; returns the light's position.
        Vec3 AddPointLightScene()
        {
            const Vec3 position(-2.0f, 4.0f, 0.0f);
            AddOccluder(Vec3(-2.0f, 1.5f, 0.0f), 1.0f);
            AddOccluder(Vec3(0.5f, 2.0f, 1.5f), 1.2f);
            auto light = CreatePointLight(world, 30.0f);
            light->SetPosition(position);
            light->SetColor(4.0f, 4.0f, 4.0f);
            entities.push_back(light);
            return position;
        }

        // The plane point (y = 0) a pixel's centre shows, or none when an occluder (or nothing) is in front of it.
        std::optional<Vec3> PlanePoint(int x, int y) const
        {
            const Vec3 near = camera->UnProject(Vec3(float(x) + 0.5f, float(y) + 0.5f, 1.0f), framebuffer);
            const Vec3 far = camera->UnProject(Vec3(float(x) + 0.5f, float(y) + 0.5f, 2.0f), framebuffer);
            const Vec3 direction = far - near;
            if (!(direction.y < 0.0f))
                return std::nullopt;
            const Vec3 point = near + direction * (-near.y / direction.y);
            // Pixels at an occluder's outline may show either; its box is grown a little for them.
            for (const Box& box : occluders)
                if (SegmentHits(near, point, {box.low - Vec3(0.08f), box.high + Vec3(0.08f)}))
                    return std::nullopt;
            if (std::fabs(point.x) > 11.0f || std::fabs(point.z) > 11.0f)
                return std::nullopt;
            return point;
        }

        // What the light does at a plane point: the segment towards it is blocked (or the point is outside the
        // light's reach) or not; unclear when points 0.25 away disagree (a texel or two of the maps).
        Light Expected(const Vec3& point, const std::function<std::optional<Vec3>(const Vec3&)>& towards) const
        {
            std::optional<bool> lit;
            const Vec3 moves[] = {Vec3(0, 0, 0), Vec3(0.25f, 0, 0), Vec3(-0.25f, 0, 0), Vec3(0, 0, 0.25f),
                                  Vec3(0, 0, -0.25f)};
            for (const Vec3& move : moves)
            {
                const Vec3 p = point + move;
                const auto light = towards(p);
                if (light && !std::isfinite(light->x))
                    return Light::Unclear;
                bool open = light.has_value();
                for (const Box& box : occluders)
                    open = open && !SegmentHits(p, *light, box);
                if (lit && *lit != open)
                    return Light::Unclear;
                lit = open;
            }
            return *lit ? Light::Lit : Light::Dark;
        }

        // Compares every clear pixel of the capture with the ray test; both kinds must be present.
        void CheckAgainstRayTest(const Pixmap& picture,
                                 const std::function<std::optional<Vec3>(const Vec3&)>& towards, int least = 40)
        {
            std::vector<int> lit, dark;
            std::vector<uint32_t> classes(size_t(Size) * size_t(Size), 0xFF0000FFu);
            for (int y = 0; y < Size; ++y)
                for (int x = 0; x < Size; ++x)
                {
                    const auto point = PlanePoint(x, y);
                    if (!point)
                        continue;
                    const Light expected = Expected(*point, towards);
                    if (expected == Light::Unclear)
                        continue;
                    const int value = At(picture, x, y).g;
                    (expected == Light::Lit ? lit : dark).push_back(value);
                    classes[size_t(y * Size + x)] = expected == Light::Lit ? 0xFFFFFFFFu : 0xFF000000u;
                }
            // VORNEK_DUMP_CAPTURES=<folder> keeps the capture and the ray test's answers (white lit, black dark).
            if (const char* folder = std::getenv("VORNEK_DUMP_CAPTURES"))
            {
                const std::string name = std::string(folder) + "/" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name();
                Platform::NativeImage::FromArgb(Size, Size, ToArgb(picture).data())->SavePng(name + ".png");
                Platform::NativeImage::FromArgb(Size, Size, classes.data())->SavePng(name + "-expected.png");
            }
            ASSERT_GE(int(lit.size()), least);
            ASSERT_GE(int(dark.size()), least);
            const auto [darkest, brightestdark] = std::minmax_element(dark.begin(), dark.end());
            const int dimmestlit = *std::min_element(lit.begin(), lit.end());
            EXPECT_GT(*darkest, 0) << "the plane shows no ambient light";
            // The ambient light alone changes a little with the view angle; the light adds far more.
            EXPECT_LE(*brightestdark - *darkest, 12) << "pixels the ray test puts in the shadow are lit";
            EXPECT_GE(dimmestlit, *brightestdark + 8)
                << "pixels the ray test puts in the light are as dark as the shadow (" << lit.size() << " lit, "
                << dark.size() << " in the shadow)";
        }

        // The light's position for a point light and a spot light inside its cone (with a margin at its edge).
        static std::function<std::optional<Vec3>(const Vec3&)> FromPosition(Vec3 position, float cone = 180.0f,
                                                                             Vec3 axis = Vec3(0, -1, 0))
        {
            return [=](const Vec3& p) -> std::optional<Vec3> {
                const Vec3 d = (p - position).Normalize();
                const float angle = std::acos(std::clamp(d.Dot(axis), -1.0f, 1.0f)) / DegreesToRadians;
                if (angle > cone)
                    return std::nullopt;
                return position;
            };
        }

        // A spot light at the position pointing straight down with cones of 40 and 45 degrees: inside the inner
        // cone the light reaches fully; between the cones it fades, which the check leaves out.
        static std::function<std::optional<Vec3>(const Vec3&)> DownwardSpot(Vec3 position)
        {
            return [=](const Vec3& p) -> std::optional<Vec3> {
                const Vec3 d = (p - position).Normalize();
                const float angle = std::acos(std::clamp(-d.y, -1.0f, 1.0f)) / DegreesToRadians;
                if (angle > 47.0f)
                    return std::nullopt;
                if (angle > 38.0f)
                    return Vec3(NAN, NAN, NAN); // fading: left out
                return position;
            };
        }

        static std::vector<uint32_t> ToArgb(const Pixmap& picture)
        {
            std::vector<uint32_t> argb(size_t(Size) * size_t(Size));
            for (int y = 0; y < Size; ++y)
                for (int x = 0; x < Size; ++x)
                {
                    const Testing::Colour c = At(picture, x, y);
                    argb[size_t(y * Size + x)] = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
                }
            return argb;
        }

        std::vector<Box> occluders;
    };
}

TEST_F(ShadowDisplay, ASpotLightsShadowMatchesTheRayTest)
{
    AddOccluder(Vec3(0.0f, 2.0f, 0.0f), 1.0f);
    auto light = CreateSpotLight(world);
    light->SetPosition(-2.0f, 6.0f, 0.0f);
    light->SetRotation(90.0f, 0.0f, 0.0f);
    light->SetConeAngles(45.0f, 40.0f);
    light->SetRange(0.1f, 30.0f);
    light->SetColor(3.0f, 3.0f, 3.0f);
    entities.push_back(light);
    ASSERT_LT(light->GetMatrix(true).k.y, -0.99f) << "the light does not point down";
    ASSERT_LT(camera->GetMatrix(true).k.y, -0.99f) << "the camera does not look down";
    const auto picture = CaptureDrawnFrame(20);
    ASSERT_TRUE(picture) << "no drawn frame was captured";
    CheckAgainstRayTest(*picture, DownwardSpot(Vec3(-2.0f, 6.0f, 0.0f)));
}

TEST_F(ShadowDisplay, APointLightsCubeFacesMatchTheRayTest)
{
    const Vec3 position = AddPointLightScene();
    const auto picture = CaptureDrawnFrame(20);
    ASSERT_TRUE(picture) << "no drawn frame was captured";
    CheckAgainstRayTest(*picture, FromPosition(position));
}

// The culling thread runs a pass whenever work reaches it, so several lists can come between two frames and the
// render thread takes only the newest: a light's new shadow view must still be drawn when the list that carried it
// first is passed over.
TEST_F(ShadowDisplay, APointLightsShadowIsDrawnWhenTheCullingThreadPassesBetweenFrames)
{
    const Vec3 position = AddPointLightScene();
    const auto culling = engine->cullingthread;
    const auto picture = CaptureDrawnFrame(20, [&culling] {
        for (int pass = 0; pass < 4; ++pass)
        {
            culling->AddCommand([] {});
            culling->Submit();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(picture) << "no drawn frame was captured";
    CheckAgainstRayTest(*picture, FromPosition(position));
}

TEST_F(ShadowDisplay, ADirectionalLightsCascadesMatchTheRayTest)
{
    AddOccluder(Vec3(0.0f, 1.5f, 0.0f), 1.5f);
    auto light = CreateDirectionalLight(world);
    light->SetRotation(40.0f, 30.0f, 0.0f);
    entities.push_back(light);
    const Vec3 along = light->GetMatrix(true).k.xyz().Normalize();
    ASSERT_LT(along.y, -0.5f) << "the light does not shine down";
    const auto picture = CaptureDrawnFrame(30);
    ASSERT_TRUE(picture) << "no drawn frame was captured";
    CheckAgainstRayTest(*picture, [along](const Vec3& p) -> std::optional<Vec3> { return p - along * 100.0f; });
}

// A camera moving over the plane: the shadow of a long wall, which reaches across the depths where one cascade gives
// way to the next (view depths 10 and 30), stays whole in every position.
TEST_F(ShadowDisplay, CascadeBoundariesLeaveNoGapAsTheCameraMoves)
{
    AddOccluder(Vec3(-1.0f, 0.75f, 6.0f), Vec3(0.4f, 1.5f, 24.0f));
    auto light = CreateDirectionalLight(world);
    light->SetRotation(35.0f, -70.0f, 0.0f);
    entities.push_back(light);
    const Vec3 along = light->GetMatrix(true).k.xyz().Normalize();
    // Looking down at a slant along the wall, so the view spans several cascades.
    camera->SetRotation(45.0f, 0.0f, 0.0f);
    for (int step = 0; step < 4; ++step)
    {
        SCOPED_TRACE("camera step " + std::to_string(step));
        camera->SetPosition(0.0f, 8.0f, -10.0f + 1.3f * float(step));
        const auto picture = CaptureDrawnFrame(30);
        ASSERT_TRUE(picture) << "no drawn frame was captured";
        CheckAgainstRayTest(*picture, [along](const Vec3& p) -> std::optional<Vec3> { return p - along * 100.0f; });
    }
}

// The reference scenes, kept as golden pictures beside the ray test: a textured box on the plane under a spot light,
// and a terrain in place of the plane under a directional light's cascades.
TEST_F(ShadowDisplay, ATexturedModelUnderASpotLightMatchesTheRayTestAndItsGolden)
{
    camera->SetPosition(0.0f, 9.0f, -7.0f);
    camera->SetRotation(50.0f, 0.0f, 0.0f);
    AddOccluder(Vec3(0.5f, 1.0f, 0.5f), 1.5f);
    models.back()->SetColor(1.0f, 1.0f, 1.0f);
    auto texture = Testing::CreateCheckerTexture(8, Vec4(0.2f, 0.4f, 0.9f, 1.0f), Vec4(0.9f, 0.8f, 0.2f, 1.0f));
    auto material = CreateMaterial();
    material->SetTexture(texture, 0);
    models.back()->SetMaterial(material);
    held.insert(held.end(), {texture, material});
    auto light = CreateSpotLight(world);
    light->SetPosition(-1.0f, 6.0f, -1.0f);
    light->SetRotation(90.0f, 0.0f, 0.0f);
    light->SetConeAngles(45.0f, 40.0f);
    light->SetRange(0.1f, 30.0f);
    light->SetColor(3.0f, 3.0f, 3.0f);
    entities.push_back(light);
    const auto picture = CaptureDrawnFrame(20);
    ASSERT_TRUE(picture) << "no drawn frame was captured";
    CheckAgainstRayTest(*picture, DownwardSpot(Vec3(-1.0f, 6.0f, -1.0f)));
    Testing::ExpectCaptureMatchesGolden(VORNEK_RENDER_GOLDEN_DIR, "TexturedModelSpotShadow", *picture);
}

TEST_F(ShadowDisplay, ATerrainUnderDirectionalCascadesMatchesTheRayTestAndItsGolden)
{
    // A flat 64 x 64 terrain at height 0 takes the plane's place; the camera looks down at a slant so the view
    // spans several cascades.
    models.front()->SetHidden(true);
    auto terrain = CreateTerrain(world, 64, 64);
    ASSERT_TRUE(terrain);
    auto layer = CreateMaterial();
    layer->SetColor(0.8f, 0.8f, 0.8f);
    terrain->AddLayer(layer);
    entities.push_back(terrain);
    held.push_back(layer);
    AddOccluder(Vec3(-1.0f, 0.75f, 4.0f), Vec3(0.4f, 1.5f, 16.0f));
    AddOccluder(Vec3(2.5f, 1.0f, 0.0f), 2.0f);
    auto light = CreateDirectionalLight(world);
    light->SetRotation(35.0f, -70.0f, 0.0f);
    entities.push_back(light);
    const Vec3 along = light->GetMatrix(true).k.xyz().Normalize();
    camera->SetRotation(50.0f, 0.0f, 0.0f);
    camera->SetPosition(0.0f, 9.0f, -8.0f);
    const auto picture = CaptureDrawnFrame(30);
    ASSERT_TRUE(picture) << "no drawn frame was captured";
    CheckAgainstRayTest(*picture, [along](const Vec3& p) -> std::optional<Vec3> { return p - along * 100.0f; });
    Testing::ExpectCaptureMatchesGolden(VORNEK_RENDER_GOLDEN_DIR, "TerrainDirectionalCascades", *picture);
}

namespace
{
    // Reads, on the render thread in a render hook (which runs after the frame's shadow maps are recorded), the
    // shadow maps the world's statistics count for each frame, and beside it what the frame had to draw: the lights
    // with a shadow map whose view in the frame's visibility list is not the one they showed before. Read there, no
    // frame's figure is lost to results merged on their way to the main thread.
    class ShadowCountDisplay : public ShadowDisplay
    {
    protected:
        struct Counts
        {
            std::mutex lock;
            std::vector<int> counted, expected;
            // The lights drawn, in the order they were.
            std::vector<const Render::RenderLight*> drawnlights;
            std::map<const Render::RenderLight*, std::shared_ptr<Culling::CameraVisibilityList>> shown;
        };

        void SetUp() override
        {
            ShadowDisplay::SetUp();
            if (HasFatalFailure())
                return;
            Render::RenderWorld* renderworld = world->renderworld.get();
            world->AddHook(
                Render::RenderWorld::RenderHook,
                [renderworld, counts = counts](const Render::VkRenderer&, std::shared_ptr<Object>) {
                    std::lock_guard<std::mutex> guard(counts->lock);
                    int fresh = 0;
                    if (const auto& list = renderworld->visibilitylist)
                        for (const auto& [key, view] : list->cameralists)
                        {
                            const auto* light = dynamic_cast<const Render::RenderLight*>(key.camera.get());
                            if (!light || !view)
                                continue;
                            if (!light->IsHidden() && light->GetShadowMap() && counts->shown[light] != view)
                            {
                                ++fresh;
                                counts->drawnlights.push_back(light);
                            }
                            counts->shown[light] = view;
                        }
                    counts->expected.push_back(fresh);
                    counts->counted.push_back(renderworld->GetStats().shadows);
                },
                nullptr, true);
        }

        void TearDown() override
        {
            {
                std::lock_guard<std::mutex> guard(counts->lock);
                counts->shown.clear();
            }
            ShadowDisplay::TearDown();
        }

        // Renders frames until a frame has drawn the scene, then `settle` more; the shadow maps counted in all the
        // frames drawn so far, after checking each frame's count against what it had to draw.
        int Drawn(int settle = 40)
        {
            EXPECT_TRUE(CaptureDrawnFrame(settle)) << "no drawn frame was captured";
            Settle();
            std::lock_guard<std::mutex> guard(counts->lock);
            EXPECT_EQ(counts->counted, counts->expected);
            return std::accumulate(counts->counted.begin(), counts->counted.end(), 0);
        }

        size_t CountDrawings()
        {
            std::lock_guard<std::mutex> guard(counts->lock);
            return counts->drawnlights.size();
        }

        // How many lights had their maps drawn after the first `drawings`.
        size_t LightsDrawnAfter(size_t drawings)
        {
            std::lock_guard<std::mutex> guard(counts->lock);
            const auto& lights = counts->drawnlights;
            return std::set<const Render::RenderLight*>(lights.begin() + std::ptrdiff_t(drawings), lights.end())
                .size();
        }

        int MostInAFrame()
        {
            std::lock_guard<std::mutex> guard(counts->lock);
            return counts->counted.empty() ? 0 : *std::max_element(counts->counted.begin(), counts->counted.end());
        }

        std::shared_ptr<Counts> counts = std::make_shared<Counts>();
    };
}

// Two lights of a kind over an occluder each: a map is counted in the frame that draws it, an unchanged scene draws
// and counts none, and a moved occluder has only the map it falls on drawn again (once or more, as the culling
// thread's passes see the move).
TEST_F(ShadowCountDisplay, SpotLightsCountEachShadowMapWhenItIsDrawn)
{
    for (const float x : {-6.0f, 6.0f})
    {
        AddOccluder(Vec3(x, 2.0f, 0.0f), 1.0f);
        auto light = CreateSpotLight(world);
        light->SetPosition(x, 6.0f, 0.0f);
        light->SetRotation(90.0f, 0.0f, 0.0f);
        light->SetConeAngles(30.0f, 25.0f);
        light->SetRange(0.1f, 8.0f);
        entities.push_back(light);
    }
    const int settled = Drawn();
    EXPECT_GE(settled, 2);
    EXPECT_EQ(MostInAFrame(), 2);
    EXPECT_EQ(Drawn(), settled) << "unchanged maps are not drawn again";
    const size_t before = CountDrawings();
    models.back()->SetPosition(6.5f, 2.0f, 0.0f);
    EXPECT_GT(Drawn(), settled);
    EXPECT_EQ(LightsDrawnAfter(before), 1u) << "only the map the moved occluder falls on";
}

TEST_F(ShadowCountDisplay, PointLightsCountOneMapForTheirSixFaces)
{
    for (const float x : {-6.0f, 6.0f})
    {
        AddOccluder(Vec3(x, 1.5f, 0.0f), 1.0f);
        auto light = CreatePointLight(world, 5.0f);
        light->SetPosition(x, 4.0f, 0.0f);
        entities.push_back(light);
    }
    const int settled = Drawn();
    EXPECT_EQ(MostInAFrame(), 2);
    EXPECT_EQ(Drawn(), settled);
    const size_t before = CountDrawings();
    models.back()->SetPosition(6.5f, 1.5f, 0.0f);
    EXPECT_GT(Drawn(), settled);
    EXPECT_EQ(LightsDrawnAfter(before), 1u);
}

TEST_F(ShadowCountDisplay, ADirectionalLightCountsAMapForEachCascade)
{
    AddOccluder(Vec3(0.0f, 1.5f, 0.0f), 1.5f);
    auto light = CreateDirectionalLight(world);
    light->SetRotation(40.0f, 30.0f, 0.0f);
    entities.push_back(light);
    const int cascades = light->CountCascades();
    ASSERT_GT(cascades, 1);
    const int settled = Drawn();
    EXPECT_EQ(MostInAFrame(), cascades);
    EXPECT_EQ(Drawn(), settled) << "an unchanged view draws no cascade again";
}
