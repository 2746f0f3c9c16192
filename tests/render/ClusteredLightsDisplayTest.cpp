// Point lights drawn from the light grid of the camera's view: a plane seen at a slant, lit by small coloured point
// lights above it at every height of the picture, each reaching a few units. Each light reaches only the grid cells
// the culling thread put it in, and each pixel reads the lights of the cell that holds it, so a picture in which the
// cells were binned one way and read another loses lights. The picture is compared with its golden picture, made by
// the engine before the grid's rows were numbered upwards: numbering them anew changes no pixel.

#include "WorldDrawFixture.h"

#include "../support/GoldenImage.h"

#include "scene/ModelPrimitives.h"
#include "scene/PointLight.h"

#include <array>
#include <memory>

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
        }
    };
}

TEST_F(ClusteredLightsDisplay, LightsNearAndFarLightThePlaneWhereTheGridPutsThem)
{
    // Near the bottom of the picture, in its middle and near its top; left, centre and right; lights in front of
    // the near ones reach past the picture's lower edge.
    const std::array<Vec3, 3> colours{Vec3(12.0f, 1.5f, 1.5f), Vec3(1.5f, 12.0f, 1.5f), Vec3(1.5f, 1.5f, 12.0f)};
    int n = 0;
    for (float z : {-3.0f, -0.5f, 2.5f, 6.0f, 10.0f, 15.0f})
        for (float x : {-5.0f, -1.5f, 2.0f, 5.5f})
        {
            AddLight(Vec3(x + 0.4f * float(n % 2), 0.8f, z), 3.0f + 0.6f * float(n % 3), colours[size_t(n) % 3]);
            ++n;
        }
    const auto picture = CaptureDrawnFrame(20);
    ASSERT_TRUE(picture) << "no drawn frame was captured";
    Testing::ExpectCaptureMatchesGolden(VORNEK_RENDER_GOLDEN_DIR, "ClusteredPointLights", *picture, 0);
}
