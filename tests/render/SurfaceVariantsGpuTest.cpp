// The surface shaders' variants: a pipeline whose key omits what its material and mesh do not use (a missing
// texture, a black emission, a white material or vertex colour) leaves that work out, and draws the same picture,
// value for value, as the default pipeline that does all of it. A cube turned so that three faces show in
// perspective, lit by one directional light, is drawn both ways for a table of materials and meshes, with the lit
// and unlit families in their opaque, alpha-masked and transparent forms.

#include "HandBuiltPass.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace Vornek;
using Render::RenderPipelineSettings;
using namespace Vornek::Testing;

namespace
{
    constexpr uint32_t CameraId = 2, CubeId = 11, LightId = 12, SurfaceMaterial = 1;
    constexpr uint32_t AllFeatures = Render::OMIT_MATERIAL_FEATURES | Render::OMIT_VERTEX_COLOUR | Render::OMIT_FOG;

    // What a material of the table has.
    struct Look
    {
        const char* name;
        std::array<float, 4> colour{1, 1, 1, 1};
        // Set as the material's emission when `emissive`.
        std::array<float, 3> emission{0, 0, 0};
        bool emissive = false;
        // The slots (0 base, 1 normal, 2 metal-roughness, 4 emission, 5 occlusion) given a texture.
        std::vector<int> slots{};
        // The mesh's vertices get colours of their own; otherwise they are white.
        bool vertexcolours = false;
        std::array<float, 4> nodecolour{1, 1, 1, 1};
        // A transparent material, which the opaque forms draw blended too.
        bool transparent = false;
    };

    class SurfaceVariantsGpu : public GpuFixture, public Testing::HandBuiltPass
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(GpuFixture::SetUp());
            gpu = device;
            // Linear filtering gives texels between the stored values, so rounding shows wherever it differs.
            textureat[0] = Texture2D(37, 2, {255, 200, 40, 255, 30, 220, 90, 96, 120, 60, 240, 200, 250, 250, 250, 20},
                                     TEXTURE_LINEAR_FILTER);
            textureat[1] = Texture2D(37, 2, {160, 128, 230, 255, 100, 140, 240, 255, 128, 90, 250, 255, 140, 170, 220, 255},
                                     TEXTURE_LINEAR_FILTER);
            textureat[2] = Texture2D(37, 2, {0, 200, 30, 255, 0, 90, 250, 255, 0, 140, 120, 255, 0, 255, 0, 255},
                                     TEXTURE_LINEAR_FILTER);
            textureat[4] = Texture2D(37, 2, {90, 0, 0, 255, 0, 80, 0, 255, 0, 0, 70, 255, 60, 60, 60, 255},
                                     TEXTURE_LINEAR_FILTER);
            textureat[5] = Texture2D(37, 2, {255, 0, 0, 255, 60, 0, 0, 255, 180, 0, 0, 255, 120, 0, 0, 255},
                                     TEXTURE_LINEAR_FILTER);
        }

        void TearDown() override
        {
            textureat = {};
            // The materials wait for their upload in the render thread's list, holding their textures.
            environment.Manager()->pendingmaterials.clear();
            ReleasePass();
            GpuFixture::TearDown();
        }

        // The material of the look, written into the material table; its settings say what it omits.
        std::shared_ptr<Render::RenderMaterial> WriteLook(const Look& look)
        {
            const auto material = std::make_shared<Render::RenderMaterial>();
            material->SetColor(Vec4(look.colour[0], look.colour[1], look.colour[2], look.colour[3]));
            if (look.emissive)
                material->SetEmission(look.emission[0], look.emission[1], look.emission[2]);
            for (const int slot : look.slots)
                material->SetTexture(textureat.at(size_t(slot)), slot);
            material->SetTransparent(look.transparent);
            material->metalness = 0.7f;
            material->roughness = 0.45f;
            const Render::GPUMaterialRecord record = material->BuildRecord();
            std::memcpy(&materials.words.at(size_t(SurfaceMaterial) * 136), &record, sizeof(record));
            return material;
        }

        // The cube turned about y and x, lit from the upper left, with the look's vertex and node colours.
        Render::RenderMesh::Upload ShowCube(const Look& look)
        {
            const float yaw = 0.6f, pitch = 0.45f;
            const Vec3 i(std::cos(yaw), 0, -std::sin(yaw));
            const Vec3 j(std::sin(yaw) * std::sin(pitch), std::cos(pitch), std::cos(yaw) * std::sin(pitch));
            WriteNode(records, CubeId, i * 1.3f, j * 1.3f, Vec3(0, 0, 0.4f), look.nodecolour);
            WriteNode(records, LightId, Vec3(0.8f, 0, -0.6f), Vec3(0, 1, 0), Vec3(-5, 3, 0), {2.5f, 2.2f, 2, 1});
            ShowInstance(SurfaceMaterial, CubeId, CameraId, int(LightId));
            Render::RenderMesh::Upload cube = *PackedCube();
            if (look.vertexcolours)
                for (size_t n = 0; n < cube.vertices.size(); ++n)
                {
                    auto& colour = cube.vertices[n].colororbones;
                    colour[0] = uint8_t(255 - 37 * (n % 5));
                    colour[1] = uint8_t(90 + 23 * (n % 7));
                    colour[2] = uint8_t(60 * (n % 4));
                    colour[3] = uint8_t(255 - 19 * (n % 3));
                }
            return cube;
        }

        // The shader's pipeline for the settings with these omitted features.
        Batch Variant(const std::shared_ptr<Render::RenderShader>& shader, bool blended, uint32_t omitted)
        {
            Batch batch{nullptr, Settings(true, blended)};
            batch.settings.omitted = omitted;
            batch.pipeline = shader->GetPipeline(batch.settings);
            EXPECT_TRUE(batch.pipeline);
            return batch;
        }

        std::array<std::shared_ptr<Render::RenderTexture>, 6> textureat;
    };

    // The table of materials and meshes.
    const std::vector<Look> Looks = {
        {.name = "plain white, nothing bound"},
        {.name = "base texture only", .slots = {0}},
        {.name = "tinted and translucent with a base texture", .colour = {0.9f, 0.55f, 0.3f, 0.6f}, .slots = {0}},
        {.name = "tinted, no texture", .colour = {0.35f, 0.8f, 0.6f, 1}},
        {.name = "emission colour", .emission = {0.2f, 0.05f, 0.4f}, .emissive = true, .slots = {0}},
        {.name = "emission texture alone lights fully", .slots = {0, 4}},
        {.name = "black emission over an emission texture", .colour = {0.7f, 0.7f, 0.7f, 1}, .emissive = true,
         .slots = {4}},
        {.name = "normal map", .slots = {0, 1}},
        {.name = "metal-roughness map", .colour = {0.8f, 0.6f, 0.9f, 1}, .slots = {2}},
        {.name = "occlusion map", .slots = {0, 5}},
        {.name = "every texture", .colour = {0.95f, 0.9f, 0.85f, 0.8f}, .emission = {0.3f, 0.3f, 0.1f},
         .emissive = true, .slots = {0, 1, 2, 4, 5}},
        {.name = "vertex colours", .slots = {0}, .vertexcolours = true},
        {.name = "vertex colours with a tint", .colour = {0.5f, 0.9f, 0.7f, 0.9f}, .vertexcolours = true},
        {.name = "node colour over white vertices", .slots = {0}, .nodecolour = {0.6f, 0.3f, 0.9f, 0.7f}},
        {.name = "node colour over coloured vertices", .colour = {0.8f, 1, 1, 1}, .slots = {0},
         .vertexcolours = true, .nodecolour = {0.4f, 0.7f, 1, 0.8f}},
        {.name = "a transparent material", .colour = {0.6f, 0.8f, 1, 0.5f}, .slots = {0}, .transparent = true},
    };

    struct Form
    {
        const char* family;
        bool masked;
        int transparent;

        std::string Name() const
        {
            return std::string(family) + (masked ? " masked" : "") + (transparent ? " transparent" : "");
        }
    };
    const Form Forms[] = {{"Unlit", false, 0}, {"Unlit", true, 0}, {"Unlit", false, 1},
                          {"PBR", false, 0},   {"PBR", true, 0},   {"PBR", false, 1}};

    // How many channel values of the two pictures differ by more than `tolerance` x the larger magnitude (at least
    // 1); with no tolerance, how many differ in any bit.
    int Differing(const std::vector<Pixel>& a, const std::vector<Pixel>& b, float tolerance = 0.0f)
    {
        int differing = 0;
        for (size_t n = 0; n < a.size(); ++n)
        {
            const float first[] = {a[n].r, a[n].g, a[n].b, a[n].a}, second[] = {b[n].r, b[n].g, b[n].b, b[n].a};
            for (int channel = 0; channel < 4; ++channel)
            {
                const float x = first[channel], y = second[channel];
                const float limit = tolerance * std::max({1.0f, std::fabs(x), std::fabs(y)});
                differing += tolerance == 0.0f ? Testing::Bits(x) != Testing::Bits(y) : !(std::fabs(x - y) <= limit);
            }
        }
        return differing;
    }
}

TEST_F(SurfaceVariantsGpu, PipelinesThatLeaveOutUnusedMaterialFeaturesDrawWhatTheDefaultPipelineDraws)
{
    for (const Look& look : Looks)
    {
        SCOPED_TRACE(look.name);
        const auto material = WriteLook(look);
        const Render::RenderMesh::Upload cube = ShowCube(look);
        // The camera of the pass has no fog.
        const uint32_t omitted = material->GetSettings().omitted | Render::OMIT_FOG;
        for (const Form& form : Forms)
        {
            SCOPED_TRACE(form.Name());
            const auto shader = Shader(form.family, form.masked, 0, form.transparent);
            ASSERT_TRUE(shader);
            const bool blended = form.transparent == 1;
            const Batch generic = Variant(shader, blended, 0), variant = Variant(shader, blended, omitted);
            ASSERT_TRUE(generic.pipeline && variant.pipeline);
            EXPECT_NE(generic.pipeline, variant.pipeline) << "the variant is a pipeline of its own";
            const auto expected = Draw(generic, cube, 0);
            if (!form.masked)
            {
                EXPECT_GT(At(expected, Size / 2, Size / 2).a, 0.0f) << "the cube covers the middle";
            }
            EXPECT_EQ(Differing(expected, Draw(variant, cube, 0)), 0);
        }
    }
}

// Without vertex colours the colour is the instance's over the whole triangle, taken as it is: an untextured unlit
// surface shows exactly the material colour x the node colour. The default path interpolates that constant with
// the perspective correction, which may lose up to a few parts in 10^4; the variant differs from it by no more.
TEST_F(SurfaceVariantsGpu, WithoutVertexColoursTheInstanceColourIsTakenAsItIs)
{
    std::vector<Look> white;
    for (const Look& look : Looks)
        if (!look.vertexcolours)
            white.push_back(look);
    white.push_back({.name = "node colour, untextured", .colour = {0.9f, 0.7f, 0.5f, 1}, .nodecolour = {0.6f, 0.3f, 0.9f, 1}});
    for (const Look& look : white)
    {
        SCOPED_TRACE(look.name);
        const auto material = WriteLook(look);
        const Render::RenderMesh::Upload cube = ShowCube(look);
        const uint32_t omitted = material->GetSettings().omitted | Render::OMIT_FOG | Render::OMIT_VERTEX_COLOUR;
        for (const Form& form : Forms)
        {
            SCOPED_TRACE(form.Name());
            const auto shader = Shader(form.family, form.masked, 0, form.transparent);
            ASSERT_TRUE(shader);
            const bool blended = form.transparent == 1;
            const auto expected = Draw(Variant(shader, blended, 0), cube, 0);
            const auto picture = Draw(Variant(shader, blended, omitted), cube, 0);
            EXPECT_EQ(Differing(expected, picture, 1.0f / 1024.0f), 0);
            const bool plain = look.slots.empty() && !look.emissive;
            if (!plain || std::string(form.family) != "Unlit" || form.masked || form.transparent)
                continue;
            // The node record holds its colour as half floats. Every covered pixel shows the one colour (the
            // default path's interpolation varies across the faces), which is the product within the target's
            // rounding.
            std::array<float, 3> colour{};
            for (size_t channel = 0; channel < 3; ++channel)
                colour[channel] = float(Imath::half(look.nodecolour[channel])) * look.colour[channel];
            int covered = 0, wrong = 0;
            const Pixel first = At(picture, Size / 2, Size / 2);
            const float shown[] = {first.r, first.g, first.b};
            for (size_t channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(shown[channel], colour[channel], 1.0f / 2048.0f);
            for (const Pixel& pixel : picture)
                if (pixel.a == 1.0f)
                {
                    ++covered;
                    wrong += pixel.r != first.r || pixel.g != first.g || pixel.b != first.b;
                }
            EXPECT_GT(covered, Size * Size / 8);
            EXPECT_EQ(wrong, 0);
        }
    }
}

// What a material's settings omit follows what its record holds: a feature is left out only where the default path
// would compute the same value without it.
TEST_F(SurfaceVariantsGpu, AMaterialOmitsOnlyWhatItsRecordLeavesWithoutEffect)
{
    using namespace Render;
    struct Case
    {
        Look look;
        uint32_t omitted;
    };
    const uint32_t textures = OMIT_BASE_TEXTURE | OMIT_NORMAL_TEXTURE | OMIT_METALROUGH_TEXTURE | OMIT_OCCLUSION_TEXTURE;
    const Case cases[] = {
        {{.name = "a new material"}, OMIT_MATERIAL_FEATURES},
        {{.name = "alpha below one is a colour", .colour = {1, 1, 1, 0.5f}},
         OMIT_MATERIAL_FEATURES & ~OMIT_MATERIAL_COLOUR},
        {{.name = "a tint", .colour = {1, 0.9f, 1, 1}}, OMIT_MATERIAL_FEATURES & ~OMIT_MATERIAL_COLOUR},
        {{.name = "an explicit black emission", .emissive = true}, OMIT_MATERIAL_FEATURES},
        {{.name = "an emission colour", .emission = {0, 0.01f, 0}, .emissive = true},
         OMIT_MATERIAL_FEATURES & ~OMIT_EMISSION},
        {{.name = "an emission texture, black emission", .emissive = true, .slots = {4}},
         OMIT_MATERIAL_FEATURES & ~OMIT_EMISSION},
        {{.name = "an emission texture", .slots = {4}}, OMIT_MATERIAL_FEATURES & ~OMIT_EMISSION},
        {{.name = "every slot", .slots = {0, 1, 2, 5}}, OMIT_MATERIAL_FEATURES & ~textures},
        {{.name = "transparent", .transparent = true}, OMIT_MATERIAL_FEATURES & ~OMIT_TRANSPARENCY},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.look.name);
        EXPECT_EQ(WriteLook(test.look)->GetSettings().omitted, test.omitted);
    }

    // Taking a texture or colour back restores the omission, and each change is a new settings version.
    const auto material = WriteLook({.name = "changing"});
    const uint64_t start = material->GetSettingsVersion();
    material->SetTexture(textureat[0], 0);
    EXPECT_EQ(material->GetSettings().omitted, OMIT_MATERIAL_FEATURES & ~OMIT_BASE_TEXTURE);
    material->SetTexture(nullptr, 0);
    material->SetColor(Vec4(1, 1, 1, 1));
    EXPECT_EQ(material->GetSettings().omitted, OMIT_MATERIAL_FEATURES);
    EXPECT_EQ(material->GetSettingsVersion(), start + 2) << "a colour that changes nothing keeps the version";
    // The sky's shaders have the fog's constant only: what materials and meshes omit builds no other pipeline.
    const auto sky = Shader("Sky", false, 0);
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->GetSpecializationIds(), OMIT_FOG);
    const uint32_t surfacebits = OMIT_MATERIAL_FEATURES | OMIT_VERTEX_COLOUR;
    EXPECT_EQ(Variant(sky, false, 0).pipeline, Variant(sky, false, surfacebits).pipeline);
    EXPECT_NE(Variant(sky, false, 0).pipeline, Variant(sky, false, surfacebits | OMIT_FOG).pipeline);
    EXPECT_EQ(sky->CountPipelines(), 2u);
    // The depth pass's vertex-only shader has the vertex stage's constants only (none): one pipeline too.
    const auto depth = Shader("PBR", false, 1);
    ASSERT_TRUE(depth);
    EXPECT_EQ(Variant(depth, false, 0).pipeline, Variant(depth, false, AllFeatures).pipeline);
}
