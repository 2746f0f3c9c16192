// A light's part of its instance record, behind the camera part, checked against the layout the shaders read:
// range, cone cosines, kind, falloff, kind flags, the absent shadow maps and the light matrix, and the cascade
// slots of a directional light.

#include "../support/RecordingRenderThread.h"

#include "render/RenderLight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Vornek;

namespace
{
    int32_t Int(const Render::RenderLight& light, size_t word)
    {
        int32_t value;
        std::memcpy(&value, &light.GetInstanceData().at(word), 4);
        return value;
    }

    std::shared_ptr<Render::RenderLight> Light(int type, int falloff)
    {
        auto light = std::make_shared<Render::RenderLight>();
        LightDescriptor descriptor;
        descriptor.type = type;
        descriptor.falloff = falloff;
        descriptor.range = Vec2(0.5f, 12.0f);
        descriptor.coneangles = Vec2(45.0f, 30.0f);
        light->SetDescriptor(descriptor);
        light->BuildInstanceData();
        return light;
    }

    // A probe's twin with the descriptor's other fields.
    std::shared_ptr<Render::RenderLight> Probe(LightDescriptor descriptor)
    {
        auto probe = std::make_shared<Render::RenderLight>();
        probe->Initialize(nullptr, 0);
        descriptor.type = 0;
        probe->SetDescriptor(descriptor);
        return probe;
    }
}

TEST(RenderLightRecord, HoldsRangeConeKindFalloffAndFlagsWhereTheShadersReadThem)
{
    Testing::RecordingRenderThread renderthread;
    struct Case
    {
        const char* name;
        int type, falloff;
        int32_t flags;
    };
    const Case cases[] = {{"spot, linear falloff", 1, 1, 32 | 8}, {"point, inverse square", 4, 0, 0},
                          {"box", 3, 0, 128},                    {"directional", 5, 0, 16},
                          {"probe, linear falloff", 0, 1, 256 | 8}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const auto light = Light(test.type, test.falloff);
        ASSERT_GE(light->GetInstanceData().size(), 208u);
        const auto& words = light->GetInstanceData();
        // A probe holds its box there (AProbeHoldsTheHalfExtentsOfItsBox).
        if (test.type != 0)
        {
            EXPECT_EQ(words[176], 0.5f);
        }
        EXPECT_EQ(words[177], 12.0f);
        EXPECT_EQ(words[180], -1.0f);
        EXPECT_EQ(Int(*light, 181), test.type);
        EXPECT_EQ(Int(*light, 183), test.falloff);
        EXPECT_EQ(Int(*light, 184), -1) << "no shadow map yet";
        EXPECT_EQ(Int(*light, 185), -1);
        EXPECT_EQ(Int(*light, 188), -1);
        EXPECT_EQ(Int(*light, 190), 3);
        EXPECT_EQ(Int(*light, 191), test.flags);
        EXPECT_EQ(words[186], 0.5f);
        EXPECT_EQ(words[187], 12.0f);
        if (test.type == 1)
        {
            EXPECT_NEAR(words[178], std::cos(45.0 * 3.14159265358979 / 180.0), 1e-6);
            EXPECT_NEAR(words[179], std::cos(30.0 * 3.14159265358979 / 180.0), 1e-6);
            EXPECT_NEAR(words[182], 1.0f, 1e-5f);
        }
        else if (test.type != 0)
        {
            EXPECT_EQ(words[178], 45.0f);
            EXPECT_EQ(words[179], 30.0f);
        }
        // An unmoved light's matrix is the identity, as is its inverse.
        for (size_t row = 0; row < 4; ++row)
            EXPECT_EQ(words[192 + row * 5], 1.0f);
    }
}

TEST(RenderLightRecord, ADirectionalLightWithoutCascadesNamesNoneInItsCascadeSlots)
{
    Testing::RecordingRenderThread renderthread;
    const auto light = Light(5, 0);
    for (size_t word = 80; word < 84; ++word)
        EXPECT_EQ(Int(*light, word), -1) << "word " << word;
    // The rest of the clip matrix stays the camera's.
    EXPECT_EQ(light->GetInstanceData()[85], 1.0f);
}

// A probe's record goes on past the light part with the fade distances of its box's faces, one axis at a time:
// +X, +Y, +Z from word 336 and -X, -Y, -Z from word 340.
TEST(RenderLightRecord, AProbeHoldsTheFadeDistancesOfItsFaces)
{
    Testing::RecordingRenderThread renderthread;
    LightDescriptor descriptor;
    descriptor.fadedistances = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f}; // +X, -X, +Y, -Y, +Z, -Z
    auto probe = Probe(descriptor);
    probe->BuildInstanceData();
    const auto& words = probe->GetInstanceData();
    ASSERT_GE(words.size(), 352u);
    const std::pair<size_t, float> expected[] = {{336, 0.5f}, {337, 2.5f}, {338, 4.5f},
                                                 {340, 1.5f}, {341, 3.5f}, {342, 5.5f}};
    for (const auto& [word, value] : expected)
        EXPECT_EQ(words[word], value) << "word " << word;
}

// In place of the near range and the cone, a probe's record holds the half extents of its box, which its scale
// sets: z in word 176, x and y in 178 and 179; the far range stays.
TEST(RenderLightRecord, AProbeHoldsTheHalfExtentsOfItsBox)
{
    Testing::RecordingRenderThread renderthread;
    LightDescriptor descriptor;
    descriptor.range = Vec2(0.1f, 5.01f);
    auto probe = Probe(descriptor);
    const Quat turned(Vec3(30.0f, 45.0f, 0.0f));
    const Vec3 scale(2.0f, 3.0f, 4.0f);
    probe->SetMatrix(Mat4().MakeTransform(Vec3(1, 2, 3), turned, scale), Vec3(1, 2, 3), turned, scale, Vec4(1.0f), Vec3(), Vec3());
    probe->Update(1.0f);
    probe->BuildInstanceData();
    const auto& words = probe->GetInstanceData();
    EXPECT_NEAR(words[176], 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(words[177], 5.01f);
    EXPECT_NEAR(words[178], 2.0f, 1e-5f);
    EXPECT_NEAR(words[179], 3.0f, 1e-5f);
    // A spot light keeps its range and cone cosines there.
    auto spot = Light(1, 1);
    EXPECT_EQ(spot->GetInstanceData()[176], 0.5f);
    EXPECT_NEAR(spot->GetInstanceData()[178], std::cos(45.0 * 0.017453286279273523), 1e-6);
}

namespace
{
    // Shows what the camera part of a light holds.
    class InspectedLight : public Render::RenderLight
    {
    public:
        float Zoom() const { return zoom; }
        Vec2 Range() const { return range; }
    };

    std::shared_ptr<InspectedLight> LightOfKind(int type, float outerangle = 45.0f)
    {
        auto light = std::make_shared<InspectedLight>();
        light->Initialize(nullptr, type);
        LightDescriptor descriptor;
        descriptor.type = type;
        descriptor.range = Vec2(0.25f, 40.0f);
        descriptor.coneangles = Vec2(outerangle, 10.0f);
        light->SetDescriptor(descriptor);
        light->BuildInstanceData();
        return light;
    }

    uint32_t Bits(const Render::RenderLight& light, size_t word)
    {
        uint32_t value;
        std::memcpy(&value, &light.GetInstanceData().at(word), 4);
        return value;
    }
}

TEST(RenderLightRecord, TakesTheBlocksOfItsKindAndMarksAProbeInWordFifteen)
{
    Testing::RecordingRenderThread renderthread;
    struct Case
    {
        const char* name;
        int type;
        size_t blocks;
        bool probe;
    };
    const Case cases[] = {{"probe", 0, 22, true}, {"spot", 1, 13, false}, {"box", 3, 13, false},
                          {"point", 4, 17, false}, {"directional", 5, 15, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const auto light = LightOfKind(test.type);
        EXPECT_EQ(light->GetInstanceData().size(), test.blocks * 16);
        EXPECT_EQ((Bits(*light, 15) >> 31) != 0, test.probe);
    }
}

TEST(RenderLightRecord, TheDescriptorGivesTheCameraItsRangeAndTheZoomOfTheKind)
{
    Testing::RecordingRenderThread renderthread;
    struct Case
    {
        const char* name;
        int type;
        float zoom;
    };
    // 1 / tan(45 degrees) is 1; a box light's zoom is its map width.
    const Case cases[] = {{"probe", 0, 1.0f}, {"point", 4, 1.0f}, {"spot", 1, 1.0f}, {"box", 3, 1024.0f}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const auto light = LightOfKind(test.type);
        EXPECT_NEAR(light->Zoom(), test.zoom, 1e-5f);
        EXPECT_EQ(light->Range(), Vec2(0.25f, 40.0f));
    }
    EXPECT_NEAR(LightOfKind(1, 30.0f)->Zoom(), 1.7320508f, 1e-5f);
}

TEST(RenderLightRecord, ANewShadowMapSizeAsksForARenderUnlessTheLightIsStatic)
{
    Testing::RecordingRenderThread renderthread;
    const auto light = LightOfKind(1);
    light->SetRealtime(false);
    light->MarkRendered();
    light->SetShadowMapSize(1024);
    EXPECT_FALSE(light->IsDrawnThisFrame()) << "the same size changes nothing";
    light->SetShadowMapSize(512);
    EXPECT_EQ(light->GetShadowMapSize(), 512);
    EXPECT_TRUE(light->IsDrawnThisFrame());

    light->MarkRendered();
    light->SetStatic(true);
    light->SetShadowMapSize(256);
    EXPECT_EQ(light->GetShadowMapSize(), 512);
    EXPECT_FALSE(light->IsDrawnThisFrame());
}

TEST(RenderLightRecord, AScaledPointLightsFacesMeetAtTheEdgesOfItsStretchedCube)
{
    Testing::RecordingRenderThread renderthread;
    const auto light = LightOfKind(4);
    const Vec3 position(1.0f, 2.0f, 3.0f), scale(2.0f, 1.0f, 1.0f);
    Mat4 matrix;
    matrix.MakeTransform(position, Quat(), scale);
    light->SetMatrix(matrix, position, Quat(), scale, Vec4(1.0f, 1.0f, 1.0f, 1.0f), Vec3(), Vec3());
    light->UpdateShadowProjection();
    // Each direction runs along an edge of the cube stretched like the node, where two faces meet.
    const Vec3 edges[] = {{2.0f, 0.0f, 1.0f}, {2.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 1.0f}, {-2.0f, -1.0f, 0.0f}};
    for (const Vec3& edge : edges)
    {
        SCOPED_TRACE(testing::Message() << edge.x << " " << edge.y << " " << edge.z);
        const Vec3 point = position + edge * 3.0f;
        int onborder = 0;
        for (int face = 0; face < 6; ++face)
        {
            const Vec4 clip = light->GetFaceMatrix(face).Transform(Vec4(point.x, point.y, point.z, 1.0f));
            if (clip.w <= 0.0f)
                continue;
            const float reach = std::max(std::fabs(clip.x / clip.w), std::fabs(clip.y / clip.w));
            onborder += std::fabs(reach - 1.0f) < 1e-4f;
        }
        EXPECT_EQ(onborder, 2);
    }
}
