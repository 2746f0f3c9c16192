// A probe in a running world, on the software driver under the validation layers: it captures the closed room it
// stands in (walls of six colours lit by one point light) into its cube map, and the sphere inside it is lit by the
// maps filtered from that capture instead of the world's. The reference is the world's own image-based lighting
// made from the probe's captured faces: the same sphere under the same light, with the room and the probe gone and
// the captured faces as the world's background, must look the same on its lit and on its shaded side.

#include "WorldDrawFixture.h"

#include "../support/GoldenImage.h"

#include "image/Texture.h"
#include "render/GPUCommandBuffer.h"
#include "render/EnvironmentFilter.h"
#include "render/GPUCommandPool.h"
#include "render/RenderLight.h"
#include "render/RenderTexture.h"
#include "render/RenderWorld.h"
#include "scene/ModelPrimitives.h"
#include "scene/PointLight.h"
#include "scene/Probe.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace Vornek;
using Testing::Height;
using Testing::Width;

namespace
{
    // The room's inner half size; its walls are slabs outside it.
    constexpr float Room = 2.0f;
    const Vec3 SphereCentre(0.0f, 0.0f, 0.6f);
    constexpr float SphereRadius = 0.7f;
    const Vec3 LightPosition(-1.4f, 1.3f, -0.2f);
    // +X, -X, +Y, -Y, +Z, -Z.
    const std::array<Vec3, 6> WallColours = {Vec3(1.0f, 0.15f, 0.1f), Vec3(0.1f, 0.9f, 0.2f), Vec3(0.9f, 0.9f, 0.9f),
                                              Vec3(0.2f, 0.1f, 0.8f),  Vec3(0.9f, 0.8f, 0.1f), Vec3(0.1f, 0.45f, 1.0f)};
    constexpr int CaptureSide = 64;

    class WorldProbeDisplay : public Testing::WorldDrawFixture
    {
    protected:
        void SetUp() override
        {
            WorldDrawFixture::SetUp();
            if (HasFatalFailure())
                return;
            world->SetAmbientLight(0.02f, 0.02f, 0.02f);
            camera->SetPosition(0.0f, 0.0f, -1.5f);
            light = CreatePointLight(world, 10.0f);
            light->SetPosition(LightPosition);
            light->SetColor(8.0f, 8.0f, 8.0f);
            sphere = CreateSphere(world, SphereRadius, 32);
            sphere->SetPosition(SphereCentre);
            sphere->SetColor(0.8f, 0.8f, 0.8f);
            models.push_back(sphere);
        }

        void TearDown() override
        {
            probe.reset();
            light.reset();
            sphere.reset();
            walls.clear();
            WorldDrawFixture::TearDown();
        }

        // A wall of each colour: the slab just outside the room's side.
        void BuildRoom()
        {
            const std::array<Vec3, 6>& colours = WallColours;
            const float thickness = 0.2f, across = 2.0f * Room + 2.0f * thickness;
            for (int face = 0; face < 6; ++face)
            {
                const int axis = face / 2;
                const float side = face % 2 == 0 ? 1.0f : -1.0f;
                Vec3 size(across, across, across);
                Vec3 position(0.0f, 0.0f, 0.0f);
                size[axis] = thickness;
                position[axis] = side * (Room + thickness * 0.5f);
                auto wall = CreateBox(world, size.x, size.y, size.z);
                wall->SetPosition(position);
                wall->SetColor(colours[size_t(face)].x, colours[size_t(face)].y, colours[size_t(face)].z);
                walls.push_back(wall);
            }
            probe = CreateProbe(world);
            probe->SetScale(2.0f * Room);
            probe->SetShadowMapSize(CaptureSide);
        }

        // Renders frames until the check, run on the render thread between frames, holds, then a few more for the
        // records to follow; false after a minute.
        bool RenderUntil(const std::function<bool()>& check)
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < until)
            {
                bool ready = false;
                RunOnRenderThread([&] { ready = check(); });
                if (ready)
                    return CaptureDrawnFrame(3) != nullptr;
                world->Render(framebuffer);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return false;
        }

        // The probe has drawn its capture and filtered its maps (the culling thread lists its view some passes
        // after it is made or refreshed).
        bool WaitForProbeMaps()
        {
            return RenderUntil([twin = probe->GetRenderLight()] {
                const Render::EnvironmentFilter* filter = twin ? twin->GetProbeFilter() : nullptr;
                return twin && twin->HasProbeCube() && filter && filter->GetDiffuse() && filter->GetSpecular();
            });
        }

        // Level 0 of the probe's captured faces as half floats (RGBA), read on the render thread between frames.
        std::vector<std::vector<uint16_t>> ReadCapturedFaces(int& side)
        {
            std::vector<std::vector<uint16_t>> faces;
            side = 0;
            RunOnRenderThread([&, twin = probe->GetRenderLight()] {
                const auto& capture = twin ? twin->GetProbeCapture() : nullptr;
                if (!capture)
                    return;
                side = capture->GetMipmapWidth(0);
                auto restore = std::make_shared<Render::GPUCommandBuffer>(manager->device->commandpool);
                restore->Begin();
                for (int face = 0; face < 6; ++face)
                {
                    const auto bytes = manager->device->ReadTexture(capture, 0, face);
                    auto& texels = faces.emplace_back(bytes.size() / 2);
                    std::memcpy(texels.data(), bytes.data(), texels.size() * 2);
                    restore->TransitionLayout(capture, capture->GetRestLayout(), VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                              VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, 0, face, 1);
                }
                restore->End();
                manager->device->SubmitAndWait(restore);
            });
            return faces;
        }

        // Every texel of every level and face of the probe's filtered maps (diffuse, then specular) is finite.
        bool FilteredMapsAreFinite()
        {
            bool finite = true, read = false;
            RunOnRenderThread([&, twin = probe->GetRenderLight()] {
                const Render::EnvironmentFilter* filter = twin ? twin->GetProbeFilter() : nullptr;
                if (!filter || !filter->GetDiffuse() || !filter->GetSpecular())
                    return;
                read = true;
                auto restore = std::make_shared<Render::GPUCommandBuffer>(manager->device->commandpool);
                restore->Begin();
                for (const auto& map : {filter->GetDiffuse(), filter->GetSpecular()})
                    for (int level = 0; level < map->CountMipmaps(); ++level)
                        for (int face = 0; face < 6; ++face)
                        {
                            const auto bytes = manager->device->ReadTexture(map, level, face);
                            for (size_t n = 0; n + 1 < bytes.size(); n += 2)
                            {
                                Imath::half value;
                                value.setBits(uint16_t(bytes[n] | bytes[n + 1] << 8));
                                finite = finite && std::isfinite(float(value));
                            }
                            restore->TransitionLayout(map, map->GetRestLayout(), VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                                      VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, level, face, 1);
                        }
                restore->End();
                manager->device->SubmitAndWait(restore);
            });
            return read && finite;
        }

        // The mean colour of the inner half of a captured face.
        static Vec3 FaceMean(const std::vector<uint16_t>& texels, int side)
        {
            Vec3 sum(0.0f, 0.0f, 0.0f);
            int count = 0;
            for (int y = side / 4; y < side - side / 4; ++y)
                for (int x = side / 4; x < side - side / 4; ++x, ++count)
                    for (int c = 0; c < 3; ++c)
                    {
                        Imath::half value;
                        value.setBits(texels[(size_t(y) * size_t(side) + size_t(x)) * 4 + size_t(c)]);
                        sum[c] += float(value);
                    }
            return sum / float(std::max(count, 1));
        }

        // Where the pixel's ray meets the sphere, well inside its outline: the surface normal there.
        std::optional<Vec3> SphereNormal(int x, int y) const
        {
            const Vec3 near = camera->UnProject(Vec3(float(x) + 0.5f, float(y) + 0.5f, 1.0f), framebuffer);
            const Vec3 far = camera->UnProject(Vec3(float(x) + 0.5f, float(y) + 0.5f, 2.0f), framebuffer);
            const Vec3 direction = (far - near).Normalize();
            const Vec3 offset = near - SphereCentre;
            const float b = offset.Dot(direction);
            const float c = offset.Dot(offset) - SphereRadius * SphereRadius * 0.8f;
            if (b * b - c < 0.0f)
                return std::nullopt;
            const float t = -b - std::sqrt(b * b - offset.Dot(offset) + SphereRadius * SphereRadius);
            return (near + direction * t - SphereCentre).Normalize();
        }

        std::vector<uint8_t> Rgba(const Pixmap& picture) const
        {
            std::vector<uint8_t> rgba;
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x)
                {
                    const Testing::Colour c = At(picture, x, y);
                    rgba.insert(rgba.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), 255});
                }
            return rgba;
        }

        std::shared_ptr<PointLight> light;
        std::shared_ptr<Model> sphere;
        std::vector<std::shared_ptr<Model>> walls;
        std::shared_ptr<Probe> probe;
    };
}

// The probe's faces show the room's walls, lit by the light; the sphere inside is lit by the probe's maps exactly as
// the world's image-based lighting made from those faces lights it, on the side the light reaches and on the side
// it does not.
TEST_F(WorldProbeDisplay, ASphereInAClosedRoomIsLitByWhatTheProbeCaptured)
{
    BuildRoom();
    ASSERT_TRUE(WaitForProbeMaps()) << "the probe did not capture";
    auto inroom = CaptureDrawnFrame(3);
    ASSERT_TRUE(inroom) << "no frame of the room was captured";
    int side = 0;
    const auto faces = ReadCapturedFaces(side);
    ASSERT_EQ(faces.size(), 6u) << "the probe captured nothing";
    ASSERT_EQ(side, CaptureSide);

    if (const char* folder = std::getenv("VORNEK_DUMP_CAPTURES"))
    {
        for (size_t face = 0; face < 6; ++face)
        {
            std::vector<uint32_t> argb(size_t(side) * size_t(side));
            for (size_t n = 0; n < argb.size(); ++n)
            {
                uint32_t pixel = 0xFF000000u;
                for (int c = 0; c < 3; ++c)
                {
                    Imath::half value;
                    value.setBits(faces[face][n * 4 + size_t(c)]);
                    pixel |= uint32_t(std::clamp(float(value), 0.0f, 1.0f) * 255.0f) << (16 - 8 * c);
                }
                argb[n] = pixel;
            }
            Platform::NativeImage::FromArgb(side, side, argb.data())
                ->SavePng(std::string(folder) + "/face" + std::to_string(face) + ".png");
        }
        std::vector<uint32_t> argb;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
            {
                const Testing::Colour c = At(*inroom, x, y);
                argb.push_back(0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b));
            }
        Platform::NativeImage::FromArgb(Width, Height, argb.data())->SavePng(std::string(folder) + "/room.png");
    }
    // Each face shows its wall: the wall's strongest channel is the face's too, and the light reaches it.
    const std::array<int, 6> strongest = {0, 1, -1, 2, -1, 2};
    for (size_t face = 0; face < 6; ++face)
    {
        const Vec3 mean = FaceMean(faces[face], side);
        EXPECT_GT(mean.x + mean.y + mean.z, 0.15f) << "face " << face << " is dark";
        for (int c = 0; c < 3; ++c)
        {
            if (strongest[face] >= 0 && c != strongest[face])
            {
                EXPECT_GT(mean[strongest[face]], mean[c] * 1.5f) << "face " << face << " channel " << c;
            }
        }
    }

    // The reference: no room, no probe, the captured faces as the world's background.
    for (auto& wall : walls)
        wall.reset();
    walls.clear();
    probe.reset();
    std::vector<std::shared_ptr<Pixmap>> layers;
    for (const auto& texels : faces)
    {
        auto pixmap = CreatePixmap(side, side, TEXTURE_RGBA16);
        std::memcpy(pixmap->pixels->Data(), texels.data(), texels.size() * 2);
        layers.push_back(pixmap);
    }
    auto background = CreateTexture(TEXTURE_CUBE, side, side, TEXTURE_RGBA16, layers, 6,
                                    TextureFlags(TEXTURE_CLAMP_U | TEXTURE_CLAMP_V | TEXTURE_GENMIPMAPS));
    ASSERT_TRUE(background);
    world->SetEnvironmentMap(background, 0);
    ASSERT_TRUE(RenderUntil([twin = world->renderworld] { return twin->FilteredEnvironment()[1] != nullptr; }))
        << "the background was not filtered";
    auto reference = CaptureDrawnFrame(3);
    ASSERT_TRUE(reference) << "no frame of the reference was captured";

    int lit = 0, shaded = 0;
    Vec3 shadedsum(0.0f, 0.0f, 0.0f);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
        {
            const auto normal = SphereNormal(x, y);
            if (!normal)
                continue;
            const Vec3 surface = SphereCentre + *normal * SphereRadius;
            const float facing = normal->Dot((LightPosition - surface).Normalize());
            if (std::fabs(facing) < 0.2f)
                continue;
            ++(facing > 0.0f ? lit : shaded);
            const Testing::Colour a = At(*inroom, x, y), b = At(*reference, x, y);
            if (facing < 0.0f)
                shadedsum += Vec3(float(a.r), float(a.g), float(a.b));
            EXPECT_LE(std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}), 2)
                << (facing > 0.0f ? "lit" : "shaded") << " side at " << x << ", " << y << ": " << a.r << " " << a.g
                << " " << a.b << " against " << b.r << " " << b.g << " " << b.b;
        }
    EXPECT_GE(lit, 40);
    EXPECT_GE(shaded, 40);
    // The shaded side shows the walls' light, far above the ambient light alone (about 4 of 255).
    const Vec3 shadedmean = shadedsum / float(std::max(shaded, 1));
    for (int c = 0; c < 3; ++c)
        EXPECT_GE(shadedmean[c], 12.0f) << "channel " << c << " of the shaded side";

    const int golden =
        Testing::CompareWithGolden(VORNEK_RENDER_GOLDEN_DIR, "ProbeInClosedRoom", Width, Height, Rgba(*inroom));
    EXPECT_GE(golden, 0) << "no golden picture";
    EXPECT_LE(golden, 2) << "the reference scene no longer matches its golden picture";
}

// A probe's capture stays as it is until it is asked for again: a wall painted anew shows in the probe's face only
// after the probe's refresh. A probe of one texel a face (its cube has one level) still gets finite maps.
TEST_F(WorldProbeDisplay, AProbeCapturesAgainWhenAskedAndATinyOneHasFiniteMaps)
{
    BuildRoom();
    ASSERT_TRUE(WaitForProbeMaps()) << "the probe did not capture";
    int side = 0;
    const auto red = [&](const std::vector<std::vector<uint16_t>>& faces) {
        const Vec3 mean = FaceMean(faces.at(0), side);
        return mean.x > 2.0f * mean.z;
    };
    auto faces = ReadCapturedFaces(side);
    ASSERT_EQ(faces.size(), 6u);
    EXPECT_TRUE(red(faces)) << "the +X wall is red";
    walls[0]->SetColor(0.1f, 0.1f, 1.0f);
    ASSERT_TRUE(CaptureDrawnFrame(3));
    faces = ReadCapturedFaces(side);
    ASSERT_EQ(faces.size(), 6u);
    EXPECT_TRUE(red(faces)) << "captured again unasked";
    probe->Refresh();
    // The culling thread lists the probe's new view some passes later.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do
    {
        ASSERT_TRUE(CaptureDrawnFrame(3));
        faces = ReadCapturedFaces(side);
        ASSERT_EQ(faces.size(), 6u);
    } while (red(faces) && std::chrono::steady_clock::now() < until);
    EXPECT_FALSE(red(faces)) << "not captured again when asked";
    const Vec3 blue = FaceMean(faces[0], side);
    EXPECT_GT(blue.z, 2.0f * blue.x);

    probe->SetShadowMapSize(1);
    ASSERT_TRUE(WaitForProbeMaps()) << "the one-texel probe did not capture";
    faces = ReadCapturedFaces(side);
    ASSERT_EQ(side, 1);
    EXPECT_TRUE(FilteredMapsAreFinite());
}
