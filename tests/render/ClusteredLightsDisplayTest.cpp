// Point lights drawn from the light grid of the camera's view: a plane seen at a slant, lit by small coloured point
// lights above it at every height of the picture, each reaching a few units. Each light reaches only the grid cells
// the culling thread put it in, and each pixel reads the lights of the cell that holds it, so a picture in which the
// cells were binned one way and read another loses lights. The picture is compared with its golden picture, made by
// the engine before the grid's rows were numbered upwards: numbering them anew changes no pixel.

#include "WorldDrawFixture.h"

#include "../support/GoldenImage.h"

#include "scene/ModelPrimitives.h"
#include "scene/PointLight.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Vornek;

namespace
{
    constexpr int Wide = 128, High = 96;

    class ClusteredLightsDisplay : public Testing::WorldDrawFixture
    {
    protected:
        ClusteredLightsDisplay() : WorldDrawFixture(Wide, High) {}

        void SetUp() override
        {
            WorldDrawFixture::SetUp();
            if (HasFatalFailure())
                return;
            world->SetAmbientLight(0.1f, 0.1f, 0.1f);
            camera->SetPosition(0.0f, 6.0f, -8.0f);
            camera->SetRotation(35.0f, 0.0f, 0.0f);
            auto ground = CreateBox(world, 30.0f, 0.2f, 30.0f);
            ground->SetPosition(0.0f, -0.1f, 0.0f);
            ground->SetColor(0.9f, 0.9f, 0.9f);
            models.push_back(ground);
        }

        void AddLight(const Vec3& position, float range, const Vec3& colour)
        {
            auto light = CreatePointLight(world, range);
            light->SetPosition(position);
            light->SetColor(colour.x, colour.y, colour.z);
            light->SetShadows(false);
            entities.push_back(light);
            placed.push_back({position, range});
        }

        // The lights of the test: the 24 of the golden scene.
        void AddLights()
        {
            const std::array<Vec3, 3> colours{Vec3(12.0f, 1.5f, 1.5f), Vec3(1.5f, 12.0f, 1.5f), Vec3(1.5f, 1.5f, 12.0f)};
            int n = 0;
            for (float z : {-3.0f, -0.5f, 2.5f, 6.0f, 10.0f, 15.0f})
                for (float x : {-5.0f, -1.5f, 2.0f, 5.5f})
                {
                    AddLight(Vec3(x + 0.4f * float(n % 2), 0.8f, z), 3.0f + 0.6f * float(n % 3), colours[size_t(n) % 3]);
                    ++n;
                }
        }

        // The point of the ground's top face under the pixel's centre, found with the main thread's camera (no
        // culling camera, light grid or shader has a part in it); false off the ground.
        bool GroundUnder(int x, int y, Vec3& point) const
        {
            const Vec3 a = camera->UnProject(Vec3(float(x) + 0.5f, float(y) + 0.5f, 1.0f), framebuffer);
            const Vec3 b = camera->UnProject(Vec3(float(x) + 0.5f, float(y) + 0.5f, 2.0f), framebuffer);
            if (!(a.y - b.y > 1e-6f))
                return false;
            point = a + (b - a) * (a.y / (a.y - b.y));
            return std::fabs(point.x) < 14.0f && std::fabs(point.z) < 14.0f;
        }

        // The least distance from the point to a light as a share of that light's range.
        float NearestReach(const Vec3& point) const
        {
            float nearest = 1e30f;
            for (const auto& [at, range] : placed)
                nearest = std::min(nearest, (point - at).Length() / range);
            return nearest;
        }

        struct Placed
        {
            Vec3 position;
            float range;
        };
        std::vector<Placed> placed;
    };
}

TEST_F(ClusteredLightsDisplay, LightsNearAndFarLightThePlaneWhereTheGridPutsThem)
{
    // Near the bottom of the picture, in its middle and near its top; left, centre and right; lights in front of
    // the near ones reach past the picture's lower edge.
    AddLights();
    const auto picture = CaptureDrawnFrame(20);
    ASSERT_TRUE(picture) << "no drawn frame was captured";
    Testing::ExpectCaptureMatchesGolden(VORNEK_RENDER_GOLDEN_DIR, "ClusteredPointLights", *picture, 0);
}

// The same scene checked against where its lights reach, worked out from the lights' places and ranges and the main
// thread's camera alone: a point of the ground within half a light's range is brighter than the ground without
// lights, and a point beyond every light's range is exactly as bright. A light binned into the grid's cells one way
// and looked up another leaves ground in its reach unlit.
TEST_F(ClusteredLightsDisplay, TheGroundIsLitExactlyWhereTheLightsReach)
{
    AddLights();
    const auto lit = CaptureDrawnFrame(20);
    ASSERT_TRUE(lit) << "no drawn frame was captured";
    entities.clear();
    const auto dark = CaptureDrawnFrame(20);
    ASSERT_TRUE(dark) << "no drawn frame was captured without the lights";
    // Counted by the light grid's eight rows of cells.
    std::array<int, 8> reached{}, unreached{};
    int unlitinreach = 0, litbeyond = 0;
    std::string first;
    for (int y = 0; y < High; ++y)
        for (int x = 0; x < Wide; ++x)
        {
            Vec3 point;
            if (!GroundUnder(x, y, point))
                continue;
            const float reach = NearestReach(point);
            if (reach > 0.5f && reach < 1.02f)
                continue;
            const Testing::Colour a = At(*lit, x, y), b = At(*dark, x, y);
            const int brighter = (a.r + a.g + a.b) - (b.r + b.g + b.b);
            const size_t row = size_t(y * 8 / High);
            const bool wrong = reach <= 0.5f ? brighter < 6 : !(a.r == b.r && a.g == b.g && a.b == b.b);
            (reach <= 0.5f ? reached : unreached)[row]++;
            if (!wrong)
                continue;
            (reach <= 0.5f ? unlitinreach : litbeyond)++;
            if (first.empty())
                first = "pixel " + std::to_string(x) + ", " + std::to_string(y);
        }
    EXPECT_EQ(unlitinreach, 0) << "pixels of ground within a light's reach left unlit, the first " << first;
    EXPECT_EQ(litbeyond, 0) << "pixels of ground beyond every light's reach lit, the first " << first;
    // Lit ground in the four rows of cells of the picture's lower half (a grid read upside down would look for its
    // lights in the upper half), unlit ground in most rows.
    const auto rows = [](const std::array<int, 8>& counts) {
        return std::count_if(counts.begin(), counts.end(), [](int count) { return count > 20; });
    };
    EXPECT_GE(rows(reached), 4);
    EXPECT_GE(rows(unreached), 5);
}
