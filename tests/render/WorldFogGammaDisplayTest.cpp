// A camera's fog and gamma as a running world draws them, on the software driver under the validation layers: a
// flat-coloured wall and the sky seen through the fog set on the main-thread camera, every pixel against the fog
// evaluated on the host for the ray through its centre; the wall under the camera's gamma against the host's power.

#include "WorldDrawFixture.h"

#include "../support/FaceColourCube.h"

#include "image/Material.h"
#include "image/Texture.h"
#include "scene/ModelPrimitives.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

using namespace Vornek;
using Testing::Colour;
using Testing::Height;
using Testing::Width;

namespace
{
    // The fixture's camera sits at z = -3 looking along +z with a zoom of 1; the wall's face lies at z = 3.
    constexpr double CameraZ = -3.0, WallZ = 3.0;
    constexpr std::array<double, 3> WallColour = {0.8, 0.4, 0.2};

    struct FogSetting
    {
        const char* name;
        bool on;
        Vec2 range;
        Vec4 colour;
        Vec2 angle;
    };

    // The ray from the camera through a pixel's centre (not normalised; z = 1).
    std::array<double, 3> PixelRay(int x, int y)
    {
        return {(x + 0.5) / Width * 2.0 - 1.0, 1.0 - (y + 0.5) / Height * 2.0, 1.0};
    }

    double Ramp(double value, double start, double end)
    {
        if (end > start)
            return std::clamp((value - start) / (end - start), 0.0, 1.0);
        return value >= start ? 1.0 : 0.0;
    }

    // The share of fog along a ray: by the distance to what it meets (none for the sky) and its angle above the
    // horizon.
    double FogShare(const FogSetting& fog, const std::array<double, 3>& ray, double distance, bool sky)
    {
        if (!fog.on || fog.colour.w <= 0.0f)
            return 0.0;
        const double length = std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + ray[2] * ray[2]);
        const double elevation = std::asin(ray[1] / length) * 180.0 / 3.14159265358979;
        const double byangle = 1.0 - Ramp(elevation, fog.angle.x, fog.angle.y);
        const double bydistance = sky ? 1.0 : Ramp(distance, fog.range.x, fog.range.y);
        return fog.colour.w * byangle * bydistance;
    }

    // A colour mixed towards the fog's by the share.
    std::array<double, 3> Fogged(const std::array<double, 3>& colour, const FogSetting& fog, double share)
    {
        const double fogrgb[3] = {fog.colour.x, fog.colour.y, fog.colour.z};
        std::array<double, 3> seen{};
        for (size_t c = 0; c < 3; ++c)
            seen[c] = colour[c] + (fogrgb[c] - colour[c]) * share;
        return seen;
    }

    class FogGammaDisplay : public Testing::WorldDrawFixture
    {
    protected:
        void TearDown() override
        {
            background.reset();
            WorldDrawFixture::TearDown();
        }

        void SetFog(const FogSetting& fog)
        {
            camera->SetFogRange(fog.range.x, fog.range.y);
            camera->SetFogAngle(fog.angle.x, fog.angle.y);
            camera->SetFogColor(fog.colour);
            camera->SetFogMode(fog.on);
        }

        // An unlit wall far wider than the view, its face at z = 3.
        void AddWall()
        {
            auto material = CreateMaterial();
            material->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.fam"));
            held.push_back(material);
            models.push_back(CreateBox(world, 40.0f, 40.0f, 0.5f));
            models.back()->SetMaterial(material);
            models.back()->SetColor(float(WallColour[0]), float(WallColour[1]), float(WallColour[2]));
            models.back()->SetPosition(0.0f, 0.0f, float(WallZ) + 0.25f);
        }

        // Counts the pixels farther than 2/255 in a channel from the colour `expected` gives them, naming the first.
        template <typename Expected>
        static int CountMismatches(const Pixmap& picture, Expected expected, std::string& first)
        {
            int mismatches = 0;
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x)
                {
                    const Colour drawn = At(picture, x, y);
                    const std::array<double, 3> want = expected(x, y);
                    const int got[3] = {drawn.r, drawn.g, drawn.b};
                    for (int c = 0; c < 3; ++c)
                        if (std::abs(got[c] - want[size_t(c)] * 255.0) > 2.0)
                        {
                            if (mismatches++ == 0)
                                first = "pixel " + std::to_string(x) + ", " + std::to_string(y) + " channel " +
                                        std::to_string(c) + ": " + std::to_string(got[c]) + " for " +
                                        std::to_string(want[size_t(c)] * 255.0);
                            break;
                        }
                }
            return mismatches;
        }

        std::shared_ptr<Texture> background;
    };

    const Vec4 FogGreen{0.2f, 0.9f, 0.6f, 1.0f};
}

TEST_F(FogGammaDisplay, AWallThroughTheFogTakesTheFogColourByDistanceAndAngleUpToTheFogsAlpha)
{
    AddWall();
    const auto unfogged = CaptureDrawnFrame(3);
    ASSERT_TRUE(unfogged) << "no drawn frame was captured";

    const FogSetting settings[] = {
        {"off", false, {5.0f, 9.0f}, FogGreen, {-20.0f, 20.0f}},
        {"by distance", true, {6.5f, 9.5f}, FogGreen, {90.0f, 90.0f}},
        {"by angle", true, {0.0f, 0.0f}, FogGreen, {-25.0f, 25.0f}},
        {"capped by alpha", true, {0.0f, 0.0f}, {0.2f, 0.9f, 0.6f, 0.35f}, {90.0f, 90.0f}},
        {"all together", true, {6.0f, 10.0f}, {0.2f, 0.9f, 0.6f, 0.8f}, {-10.0f, 30.0f}},
    };
    for (const FogSetting& fog : settings)
    {
        SCOPED_TRACE(fog.name);
        SetFog(fog);
        const auto picture = CaptureDrawnFrame(3);
        ASSERT_TRUE(picture) << "no drawn frame was captured";
        double least = 1.0, most = 0.0;
        std::string first;
        const int mismatches = CountMismatches(
            *picture,
            [&](int x, int y) {
                const auto ray = PixelRay(x, y);
                const double reach = WallZ - CameraZ;
                const double distance =
                    reach * std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + ray[2] * ray[2]);
                const double share = FogShare(fog, ray, distance, false);
                least = std::min(least, share);
                most = std::max(most, share);
                return Fogged(WallColour, fog, share);
            },
            first);
        EXPECT_EQ(mismatches, 0) << "first: " << first;
        if (!fog.on)
        {
            EXPECT_EQ(std::memcmp(picture->pixels->Data(), unfogged->pixels->Data(), size_t(Width * Height * 4)), 0)
                << "fog switched off changes the picture";
        }
        else if (std::string(fog.name) == "capped by alpha")
            EXPECT_DOUBLE_EQ(least, double(fog.colour.w));
        else
            EXPECT_GT(most - least, 0.3) << "the setting should fog the wall unevenly";
    }
}

TEST_F(FogGammaDisplay, TheSkyIsFoggedByTheRaysAngleAloneHoweverFarTheFogStarts)
{
    const Testing::FaceColours faces = {
        {{200, 100, 50}, {200, 100, 50}, {200, 100, 50}, {200, 100, 50}, {200, 100, 50}, {200, 100, 50}}};
    background = Testing::CreateFaceColourCube(faces);
    ASSERT_TRUE(background);
    world->SetEnvironmentMap(background, 0);
    // Something to draw, out of sight behind the camera, so that frames show a visibility list.
    models.push_back(CreateBox(world, 0.5f));
    models.back()->SetPosition(0.0f, 0.0f, -10.0f);
    const auto unfogged = CaptureDrawnFrame(3);
    ASSERT_TRUE(unfogged) << "no drawn frame was captured";
    const Colour sky = At(*unfogged, Width / 2, Height / 2);
    ASSERT_NE(sky.b, 255) << "the sky was not drawn";

    // A surface at any distance in view would take none of this fog.
    const FogSetting fog{"far", true, {1000.0f, 2000.0f}, {0.2f, 0.9f, 0.6f, 0.9f}, {-20.0f, 30.0f}};
    SetFog(fog);
    const auto picture = CaptureDrawnFrame(3);
    ASSERT_TRUE(picture) << "no drawn frame was captured";
    std::string first;
    const int mismatches = CountMismatches(
        *picture,
        [&](int x, int y) {
            const double share = FogShare(fog, PixelRay(x, y), 0.0, true);
            const Colour plain = At(*unfogged, x, y);
            return Fogged({plain.r / 255.0, plain.g / 255.0, plain.b / 255.0}, fog, share);
        },
        first);
    EXPECT_EQ(mismatches, 0) << "first: " << first;
    // The top of the view (45 degrees up) is clear, the bottom fully fogged.
    EXPECT_EQ(At(*picture, Width / 2, 0).r, At(*unfogged, Width / 2, 0).r);
    EXPECT_NEAR(At(*picture, Width / 2, Height - 1).g, 0.9 * 0.9 * 255 + 0.1 * sky.g, 2.0);
}

TEST_F(FogGammaDisplay, TheCamerasGammaRaisesEveryPixelOnceAndGammaOneLeavesThePictureAsItWas)
{
    AddWall();
    const auto plain = CaptureDrawnFrame(3);
    ASSERT_TRUE(plain) << "no drawn frame was captured";
    for (const float gamma : {2.2f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(testing::Message() << "gamma " << gamma);
        camera->SetGamma(gamma);
        const auto picture = CaptureDrawnFrame(3);
        ASSERT_TRUE(picture) << "no drawn frame was captured";
        std::string first;
        const int mismatches = CountMismatches(
            *picture,
            [&](int, int) {
                std::array<double, 3> seen{};
                for (size_t c = 0; c < 3; ++c)
                    seen[c] = std::pow(WallColour[c], 1.0 / double(gamma));
                return seen;
            },
            first);
        EXPECT_EQ(mismatches, 0) << "first: " << first;
        if (gamma == 1.0f)
        {
            EXPECT_EQ(std::memcmp(picture->pixels->Data(), plain->pixels->Data(), size_t(Width * Height * 4)), 0)
                << "gamma 1 changes the picture";
        }
    }
}
