// A probe in a running world, on the software driver under the validation layers: it captures the closed room it
// stands in (walls of six colours lit by one point light) into its cube map, and the sphere inside it is lit by the
// maps filtered from that capture instead of the world's. The reference is the world's own image-based lighting
// made from the probe's captured faces: the same sphere under the same light, with the room and the probe gone and
// the captured faces as the world's background, must look the same on its lit and on its shaded side.
// A capture is lit by the directional lights of the camera it is made for, as the host evaluates them; across a
// face's fade distance a surface's light passes from the probe's maps to the world's as the host's mix of the two
// pictures says, and overlapping probes share the light.

#include "DirectLightReference.h"
#include "WorldDrawFixture.h"

#include "../support/GoldenImage.h"

#include "image/Texture.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/frame/EnvironmentFilter.h"
#include "render/vulkan/GPUCommandPool.h"
#include "render/RenderLight.h"
#include "render/vulkan/RenderTexture.h"
#include "render/RenderWorld.h"
#include "scene/DirectionalLight.h"
#include "image/Material.h"
#include "image/ShaderFamily.h"
#include "scene/ModelPrimitives.h"
#include "scene/PointLight.h"
#include "scene/Probe.h"

#include <Imath/half.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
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

        void BuildRoom()
        {
            BuildWalls(false);
            PlaceProbe();
        }

        // A wall of each colour: the slab just outside the room's side; an open room has no ceiling (+Y).
        void BuildWalls(bool open, const std::shared_ptr<Material>& material = nullptr)
        {
            const std::array<Vec3, 6>& colours = WallColours;
            const float thickness = 0.2f, across = 2.0f * Room + 2.0f * thickness;
            for (int face = 0; face < 6; ++face)
            {
                if (open && face == 2)
                    continue;
                const int axis = face / 2;
                const float side = face % 2 == 0 ? 1.0f : -1.0f;
                Vec3 size(across, across, across);
                Vec3 position(0.0f, 0.0f, 0.0f);
                size[axis] = thickness;
                position[axis] = side * (Room + thickness * 0.5f);
                auto wall = CreateBox(world, size.x, size.y, size.z);
                wall->SetPosition(position);
                wall->SetColor(colours[size_t(face)].x, colours[size_t(face)].y, colours[size_t(face)].z);
                if (material)
                    wall->SetMaterial(material);
                walls.push_back(wall);
            }
        }

        // The probe filling the room.
        void PlaceProbe()
        {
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

        // Each face shows its wall: the wall's strongest channel is the face's too, and the light reaches it.
        static void ExpectFacesShowTheirWalls(const std::vector<std::vector<uint16_t>>& faces, int side)
        {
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
    ExpectFacesShowTheirWalls(faces, side);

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
// A probe given a render texture captures into it: read back, the texture's faces show the room's walls, at the
// texture's size rather than the probe's own.
TEST_F(WorldProbeDisplay, AProbeGivenARenderTextureCapturesIntoIt)
{
    constexpr int TargetSide = 32;
    auto target = CreateTexture(TEXTURE_CUBE, TargetSide, TargetSide, TEXTURE_RGBA16, {}, 6,
                                TextureFlags(TEXTURE_RENDERTARGET | TEXTURE_CLAMP_U | TEXTURE_CLAMP_V));
    ASSERT_TRUE(target);
    held.push_back(target);
    BuildRoom();
    probe->SetRenderTexture(target, 0);
    ASSERT_TRUE(WaitForProbeMaps()) << "the probe did not capture";
    const auto given = target->rendertexture;
    bool captured = false;
    RunOnRenderThread([&, twin = probe->GetRenderLight()] { captured = twin && twin->GetProbeCapture() == given; });
    EXPECT_TRUE(captured) << "the capture target is the given texture";
    int side = 0;
    const auto faces = ReadCapturedFaces(side);
    ASSERT_EQ(faces.size(), 6u);
    ASSERT_EQ(side, TargetSide);
    ExpectFacesShowTheirWalls(faces, side);
}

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

namespace
{
    // The world direction through the centre of a texel of a cube face, by the cube-map rules the capture's faces
    // are sampled with.
    Vec3 TexelDirection(int face, int x, int y, int side)
    {
        const float sc = 2.0f * (float(x) + 0.5f) / float(side) - 1.0f;
        const float tc = 2.0f * (float(y) + 0.5f) / float(side) - 1.0f;
        switch (face)
        {
        case 0: return Vec3(1.0f, -tc, -sc);
        case 1: return Vec3(-1.0f, -tc, sc);
        case 2: return Vec3(sc, 1.0f, tc);
        case 3: return Vec3(sc, -1.0f, -tc);
        case 4: return Vec3(sc, -tc, 1.0f);
        default: return Vec3(-sc, -tc, -1.0f);
        }
    }

    Vec3 HalfTexel(const std::vector<uint16_t>& texels, size_t index)
    {
        Vec3 colour;
        for (size_t c = 0; c < 3; ++c)
        {
            Imath::half value;
            value.setBits(texels[index * 4 + c]);
            colour[int(c)] = float(value);
        }
        return colour;
    }
}

namespace
{
    // The room's walls as boxes (min, max); an open room has no ceiling.
    std::vector<std::pair<Vec3, Vec3>> WallBoxes(bool open)
    {
        std::vector<std::pair<Vec3, Vec3>> boxes;
        const float thickness = 0.2f, half = Room + thickness;
        for (int face = 0; face < 6; ++face)
        {
            if (open && face == 2)
                continue;
            const int axis = face / 2;
            const float side = face % 2 == 0 ? 1.0f : -1.0f;
            Vec3 low(-half, -half, -half), high(half, half, half);
            low[axis] = side > 0.0f ? Room : -half;
            high[axis] = side > 0.0f ? half : -Room;
            boxes.emplace_back(low, high);
        }
        return boxes;
    }

    // Whether the ray from the point along the direction meets any of the boxes.
    bool RayMeetsBoxes(const Vec3& from, const Vec3& direction, const std::vector<std::pair<Vec3, Vec3>>& boxes)
    {
        for (const auto& [low, high] : boxes)
        {
            float near = 0.0f, far = 1e30f;
            bool missed = false;
            for (int axis = 0; axis < 3 && !missed; ++axis)
            {
                if (std::fabs(direction[axis]) < 1e-8f)
                {
                    missed = from[axis] < low[axis] || from[axis] > high[axis];
                    continue;
                }
                float t0 = (low[axis] - from[axis]) / direction[axis], t1 = (high[axis] - from[axis]) / direction[axis];
                if (t0 > t1)
                    std::swap(t0, t1);
                near = std::max(near, t0);
                far = std::min(far, t1);
                missed = near > far;
            }
            if (!missed)
                return true;
        }
        return false;
    }
}

namespace
{
    const Vec3 SunAmbient(0.05f, 0.05f, 0.05f), SunRadiance(0.9f, 0.8f, 0.7f);
    constexpr float SunRoughness = 0.6f;

    // A room without a ceiling under one directional light and the ambient light alone.
    class WorldProbeSunlightDisplay : public WorldProbeDisplay
    {
    protected:
        void SetUp() override
        {
            WorldProbeDisplay::SetUp();
            if (HasFatalFailure())
                return;
            light.reset();
            sphere.reset();
            models.clear();
            world->SetAmbientLight(SunAmbient.x, SunAmbient.y, SunAmbient.z);
            auto material = CreateMaterial();
            material->SetRoughness(SunRoughness);
            material->SetMetalness(0.0f);
            held.push_back(material);
            BuildWalls(true, material);
        }

        void MakeSun()
        {
            sun = CreateDirectionalLight(world);
            sun->SetRotation(60.0f, 30.0f, 0.0f);
            sun->SetColor(SunRadiance.x, SunRadiance.y, SunRadiance.z);
            entities.push_back(sun);
        }

        void TearDown() override
        {
            sun.reset();
            WorldProbeDisplay::TearDown();
        }

        // Every texel of the faces that show the five walls equals the host's evaluation of the wall's light seen
        // from the probe: the parts of the walls turned to the light that a ray test finds open to it lit by it,
        // the rest (in the walls' shadows, from the camera's cascades) by the ambient light alone. Texels near a
        // shadow's edge or a corner of the room are left out.
        void ExpectCaptureShowsTheSunlitRoom()
        {
            int side = 0;
            const auto faces = ReadCapturedFaces(side);
            ASSERT_EQ(faces.size(), 6u);
            ASSERT_EQ(side, CaptureSide);

            const Vec3 tolight = (sun->GetMatrix(true).k.xyz() * -1.0f).Normalize();
            const auto boxes = WallBoxes(true);
            int litwalls = 0, lit = 0, shadowed = 0;
            for (int face = 0; face < 6; ++face)
            {
                if (face == 2)
                    continue; // the open ceiling
                SCOPED_TRACE("face " + std::to_string(face));
                Vec3 inward(0.0f, 0.0f, 0.0f);
                inward[face / 2] = face % 2 == 0 ? -1.0f : 1.0f;
                litwalls += inward.Dot(tolight) > 0.0f ? 1 : 0;
                const Vec3 albedo = WallColours[size_t(face)];
                int wrong = 0;
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x)
                    {
                        const Vec3 direction = TexelDirection(face, x, y, side);
                        const Vec3 v = (direction * -1.0f).Normalize();
                        const Vec3 point = direction * (Room / std::fabs(direction[face / 2]));
                        bool open = true;
                        if (inward.Dot(tolight) > 0.0f)
                        {
                            // The answer must hold a little way along the wall both ways, and away from the room's
                            // edges.
                            constexpr float Margin = 0.15f;
                            const int a = (face / 2 + 1) % 3, b = (face / 2 + 2) % 3;
                            if (std::fabs(point[a]) > Room - Margin || std::fabs(point[b]) > Room - Margin)
                                continue;
                            open = !RayMeetsBoxes(point + inward * 1e-3f, tolight, boxes);
                            bool clear = true;
                            for (int step = 0; step < 4 && clear; ++step)
                            {
                                Vec3 nudged = point + inward * 1e-3f;
                                nudged[step < 2 ? a : b] += step % 2 == 0 ? Margin : -Margin;
                                clear = !RayMeetsBoxes(nudged, tolight, boxes) == open;
                            }
                            if (!clear)
                                continue;
                            ++(open ? lit : shadowed);
                        }
                        const Vec3 expected =
                            (open ? Testing::DirectLight(inward, v, tolight, SunRadiance, albedo, 0.0f, SunRoughness)
                                  : Vec3(0.0f)) +
                            Testing::AmbientPart(inward, v, albedo, SunAmbient, 0.0f);
                        const Vec3 drawn = HalfTexel(faces[size_t(face)], size_t(y) * size_t(side) + size_t(x));
                        const float off = std::max({std::fabs(drawn.x - expected.x), std::fabs(drawn.y - expected.y),
                                                    std::fabs(drawn.z - expected.z)});
                        if (off > 2.0f / 255.0f && wrong++ < 5)
                            ADD_FAILURE() << "texel " << x << ", " << y << ": " << drawn.x << " " << drawn.y << " "
                                          << drawn.z << " against " << expected.x << " " << expected.y << " "
                                          << expected.z;
                    }
                EXPECT_EQ(wrong, 0);
            }
            EXPECT_EQ(litwalls, 3) << "the floor and two walls face the light";
            EXPECT_GE(lit, 500);
            EXPECT_GE(shadowed, 500);
        }

        std::shared_ptr<DirectionalLight> sun;
    };
}

// A probe placed once the camera's own directional light and its cascades are there shows the sunlit room.
TEST_F(WorldProbeSunlightDisplay, ACaptureIsLitAndShadowedByTheDirectionalLightOfItsCamera)
{
    MakeSun();
    // The camera's own directional light is made as the world draws; the probe comes once it is there.
    ASSERT_TRUE(CaptureDrawnFrame(5));
    PlaceProbe();
    ASSERT_TRUE(WaitForProbeMaps()) << "the probe did not capture";
    ExpectCaptureShowsTheSunlitRoom();
}

// A probe made in the same frame as the light and the camera is first captured before the camera's cascades have
// maps; it ends captured with them, and then is not captured again while nothing changes.
TEST_F(WorldProbeSunlightDisplay, AProbeMadeWithTheLightIsCapturedAgainOnceTheCascadesAreThere)
{
    MakeSun();
    PlaceProbe();
    const auto twin = probe->GetRenderLight();
    ASSERT_TRUE(twin);
    ASSERT_TRUE(RenderUntil([&twin] {
        const Render::EnvironmentFilter* filter = twin->GetProbeFilter();
        return twin->HasProbeCube() && filter && filter->GetDiffuse() && filter->GetSpecular() &&
               !twin->AwaitsShadowMaps();
    })) << "the probe did not capture with the cascades";
    int captures = 0;
    RunOnRenderThread([&] { captures = twin->CountProbeCaptures(); });
    ASSERT_TRUE(CaptureDrawnFrame(10));
    int later = 0;
    RunOnRenderThread([&] { later = twin->CountProbeCaptures(); });
    EXPECT_EQ(later, captures) << "captured again with nothing changed";
    ExpectCaptureShowsTheSunlitRoom();
}

namespace
{
    // A cube map of one colour with its mip chain.
    std::shared_ptr<Texture> UniformCube(const Vec3& colour)
    {
        constexpr int Side = 16;
        std::vector<std::shared_ptr<Pixmap>> layers;
        for (int face = 0; face < 6; ++face)
        {
            auto pixmap = CreatePixmap(Side, Side, TEXTURE_RGBA16);
            auto* texels = reinterpret_cast<uint16_t*>(pixmap->pixels->Data());
            for (size_t n = 0; n < size_t(Side * Side); ++n)
                for (size_t c = 0; c < 4; ++c)
                    texels[n * 4 + c] = Imath::half(c < 3 ? colour[int(c)] : 1.0f).bits();
            layers.push_back(pixmap);
        }
        return CreateTexture(TEXTURE_CUBE, Side, Side, TEXTURE_RGBA16, layers, 6,
                             TextureFlags(TEXTURE_CLAMP_U | TEXTURE_CLAMP_V | TEXTURE_MIPMAPS | TEXTURE_GENMIPMAPS));
    }

    const Vec3 WorldSky(0.9f, 0.3f, 0.1f), FirstProbeSky(0.1f, 0.4f, 0.9f), SecondProbeSky(0.2f, 0.9f, 0.3f);
    // The fading probes are boxes this wide; their +X face is placed at a chosen x beside the sphere.
    constexpr float FadingProbeSize = 20.0f;

    float SmoothStep(float x)
    {
        x = std::clamp(x, 0.0f, 1.0f);
        return x * x * (3.0f - 2.0f * x);
    }

    // How much a probe whose +X face lies at x = face (fading over `fade`, the other faces far away) lights a point.
    float FadeWeight(float face, float fade, const Vec3& point)
    {
        const float inside = face - point.x;
        if (inside < 0.0f)
            return 0.0f;
        return fade > 0.0f ? SmoothStep(inside / fade) : 1.0f;
    }
}

class WorldProbeFadeDisplay : public WorldProbeDisplay
{
protected:
    void SetUp() override
    {
        WorldProbeDisplay::SetUp();
        if (HasFatalFailure())
            return;
        light.reset();
        world->SetAmbientLight(0.0f, 0.0f, 0.0f);
        auto sky = UniformCube(WorldSky);
        ASSERT_TRUE(sky);
        held.push_back(sky);
        world->SetEnvironmentMap(sky, 0);
    }

    void TearDown() override
    {
        fading.clear();
        WorldProbeDisplay::TearDown();
    }

    // A probe lit by a cube of this colour, its +X face at x = face fading over `fade`, the other faces hard.
    std::shared_ptr<Probe> FadingProbe(const Vec3& colour)
    {
        auto made = CreateProbe(world);
        auto texture = UniformCube(colour);
        held.push_back(texture);
        made->SetTexture(texture);
        made->SetScale(FadingProbeSize);
        for (int face = 0; face < 6; ++face)
            made->SetFadeDistance(0.0f, face);
        fading.push_back(made);
        return made;
    }

    static void PlaceFace(Probe& probe, float face, float fade)
    {
        probe.SetPosition(Vec3(face - FadingProbeSize * 0.5f, SphereCentre.y, SphereCentre.z));
        probe.SetFadeDistance(fade, 0);
    }

    // A frame once the world's and every probe's maps are filtered and the last change has reached the frame.
    std::shared_ptr<Pixmap> SettledFrame()
    {
        const bool ready = RenderUntil([this] {
            if (!world->renderworld->FilteredEnvironment()[1])
                return false;
            for (const auto& made : fading)
            {
                const auto twin = made->GetRenderLight();
                const Render::EnvironmentFilter* filter = twin ? twin->GetProbeFilter() : nullptr;
                if (!filter || !filter->GetDiffuse() || !filter->GetSpecular())
                    return false;
            }
            return true;
        });
        if (!ready)
            return nullptr;
        // The placement reaches the frame through the culling thread's lists and the records' smoothing: two
        // frames in a row alike show it.
        auto frame = CaptureDrawnFrame(6);
        for (int attempt = 0; frame && attempt < 20; ++attempt)
        {
            auto next = CaptureDrawnFrame(2);
            if (!next || next->pixels->GetSize() != frame->pixels->GetSize() ||
                std::memcmp(next->pixels->Data(), frame->pixels->Data(), size_t(frame->pixels->GetSize())) == 0)
                return next;
            frame = std::move(next);
        }
        return nullptr;
    }

    // The surface point of the sphere a pixel shows, well inside its outline.
    std::optional<Vec3> SpherePoint(int x, int y) const
    {
        const auto normal = SphereNormal(x, y);
        if (!normal)
            return std::nullopt;
        return SphereCentre + *normal * SphereRadius;
    }

    // Every sphere pixel of the frame against the mix of the references by the shares its point gives (one for each
    // reference, in order): within 2/255; returns how many pixels gave the second reference a share well inside 0 to 1.
    int ExpectMix(const Pixmap& frame, const std::vector<const Pixmap*>& references,
                  const std::function<std::vector<float>(const Vec3&)>& shares,
                  const std::function<bool(const Vec3&)>& skip)
    {
        int checked = 0, between = 0, wrong = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
            {
                const auto point = SpherePoint(x, y);
                if (!point || skip(*point))
                    continue;
                const std::vector<float> weights = shares(*point);
                std::array<float, 3> expected{};
                for (size_t n = 0; n < references.size(); ++n)
                {
                    const Testing::Colour c = At(*references[n], x, y);
                    expected[0] += weights[n] * float(c.r);
                    expected[1] += weights[n] * float(c.g);
                    expected[2] += weights[n] * float(c.b);
                }
                const Testing::Colour drawn = At(frame, x, y);
                ++checked;
                between += weights.size() > 1 && weights[1] > 0.05f && weights[1] < 0.95f ? 1 : 0;
                const float off =
                    std::max({std::fabs(float(drawn.r) - expected[0]), std::fabs(float(drawn.g) - expected[1]),
                              std::fabs(float(drawn.b) - expected[2])});
                if (off > 2.0f && wrong++ < 5)
                    ADD_FAILURE() << "at " << x << ", " << y << " (x " << point->x << "): " << drawn.r << " " << drawn.g
                                  << " " << drawn.b << " against " << expected[0] << " " << expected[1] << " "
                                  << expected[2];
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GE(checked, 250);
        return between;
    }

    std::vector<std::shared_ptr<Probe>> fading;
};

// With the sphere at points across the fade band of the probe's +X face, each pixel is the host's mix of the sphere
// lit by the world's maps alone and by the probe's alone, weighted by a smoothstep of the point's distance from the
// face over the fade distance. A face without a fade distance is a hard edge: the probe's maps on its inner side,
// the world's beyond it.
TEST_F(WorldProbeFadeDisplay, ASurfacePassesFromTheProbesLightToTheWorldsAcrossTheFadeDistance)
{
    auto probe = FadingProbe(FirstProbeSky);
    PlaceFace(*probe, -5.0f, 1.0f);
    const auto worldlit = SettledFrame();
    ASSERT_TRUE(worldlit);
    PlaceFace(*probe, 5.0f, 1.0f);
    const auto probelit = SettledFrame();
    ASSERT_TRUE(probelit);
    const Testing::Colour a = At(*worldlit, Width / 2, Height / 2), b = At(*probelit, Width / 2, Height / 2);
    ASSERT_GT(a.r - b.r, 60) << "the world's light and the probe's must differ";
    ASSERT_GT(b.b - a.b, 60) << "the world's light and the probe's must differ";

    struct Case
    {
        float face, fade;
        bool band; // some of the sphere lies inside the band
    };
    // The sphere spans x from -0.7 to 0.7.
    const Case cases[] = {{-0.1f, 1.0f, true}, {0.2f, 1.0f, true}, {0.7f, 1.0f, true}, {1.1f, 1.0f, true},
                          {0.3f, 0.4f, true}, {0.1f, 0.0f, false}, {-0.9f, 1.0f, false}, {1.8f, 1.0f, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE("face at " + std::to_string(test.face) + ", fade " + std::to_string(test.fade));
        PlaceFace(*probe, test.face, test.fade);
        const auto frame = SettledFrame();
        ASSERT_TRUE(frame);
        const int between = ExpectMix(
            *frame, {worldlit.get(), probelit.get()},
            [&](const Vec3& point) {
                const float weight = FadeWeight(test.face, test.fade, point);
                return std::vector<float>{1.0f - weight, weight};
            },
            // A hard edge is left out where the drawn sphere's facets may lie across it from the true sphere.
            [&](const Vec3& point) { return test.fade == 0.0f && std::fabs(point.x - test.face) < 0.03f; });
        if (test.band)
            EXPECT_GE(between, 20) << "too few pixels in the band";
        else
            EXPECT_EQ(between, 0);
    }
}

// Where two probes overlap they share the light by their weights, the world's maps taking no part once the weights
// reach one together: two whole probes give the mean of their lights, a whole probe and one fading give each its
// weight over the sum.
TEST_F(WorldProbeFadeDisplay, OverlappingProbesShareTheLightByTheirWeights)
{
    auto first = FadingProbe(FirstProbeSky);
    auto second = FadingProbe(SecondProbeSky);
    PlaceFace(*first, 5.0f, 0.0f);
    PlaceFace(*second, -5.0f, 0.0f);
    const auto firstlit = SettledFrame();
    ASSERT_TRUE(firstlit);
    PlaceFace(*first, -5.0f, 0.0f);
    PlaceFace(*second, 5.0f, 0.0f);
    const auto secondlit = SettledFrame();
    ASSERT_TRUE(secondlit);

    PlaceFace(*first, 5.0f, 0.0f);
    auto frame = SettledFrame();
    ASSERT_TRUE(frame);
    {
        SCOPED_TRACE("two whole probes");
        ExpectMix(
            *frame, {firstlit.get(), secondlit.get()}, [](const Vec3&) { return std::vector<float>{0.5f, 0.5f}; },
            [](const Vec3&) { return false; });
    }
    PlaceFace(*second, 0.2f, 1.0f);
    frame = SettledFrame();
    ASSERT_TRUE(frame);
    {
        SCOPED_TRACE("a whole probe and a fading one");
        const int between = ExpectMix(
            *frame, {firstlit.get(), secondlit.get()},
            [](const Vec3& point) {
                const float weight = FadeWeight(0.2f, 1.0f, point);
                return std::vector<float>{1.0f / (1.0f + weight), weight / (1.0f + weight)};
            },
            [](const Vec3&) { return false; });
        EXPECT_GE(between, 20);
    }
}

// A family written to the engine's pass numbers: its colour pass draws the walls flat, its pass 3 (the probe pass)
// shows the push block's flags. The probe's capture shows the pass-3 stage on every face, with the flags of a light's
// view (0x001) and no other probe mark (0x040).
TEST_F(WorldProbeDisplay, AProbeCapturesWithItsFamilysPass3AndALightsFlags)
{
    const std::filesystem::path family =
        std::filesystem::temp_directory_path() / ("vornek-probepass-" + std::to_string(::getpid()) + ".fam");
    std::ofstream(family) << R"({"shaderfamily": {"static": {"float": {"opaque": {"default": {)"
                             R"("base": {"vertex": "Shaders/Surface.vert.spv", "fragment": ")" VORNEK_RENDER_SHADER_DIR
                             R"(/FlatColour.frag.spv"}, "transparency": {"vertex": "Shaders/SurfaceProbe.vert.spv", )"
                             R"("fragment": ")" VORNEK_RENDER_SHADER_DIR R"(/ShowProbeFlags.frag.spv"}}}}}}})";
    auto material = CreateMaterial();
    material->SetShaderFamily(LoadShaderFamily(WString(family.string())));
    held.push_back(material);
    BuildWalls(false, material);
    PlaceProbe();
    ASSERT_TRUE(WaitForProbeMaps()) << "the probe did not capture";
    int side = 0;
    const auto faces = ReadCapturedFaces(side);
    std::filesystem::remove(family);
    ASSERT_EQ(faces.size(), 6u) << "the probe captured nothing";
    for (size_t face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        const size_t centre = (size_t(side / 2) * size_t(side) + size_t(side / 2)) * 4;
        std::array<float, 4> texel{};
        for (size_t c = 0; c < 4; ++c)
        {
            Imath::half value;
            value.setBits(faces[face][centre + c]);
            texel[c] = float(value);
        }
        EXPECT_EQ(texel[2], 0.25f) << "the face was not drawn by the family's pass 3";
        EXPECT_EQ(texel[0], 1.0f) << "flag 0x001";
        EXPECT_EQ(texel[1], 0.0f) << "flag 0x040";
    }
}
