// The shipped surface and sky shaders draw on the software driver, under the validation layers, through the
// engine's own pipelines (built by the families' shaders from pipeline settings) and from the records the render
// thread writes: a cube packed by the engine's own mesh upload, found through its block of instance words, placed
// by its node record (packed by a render node), coloured by its material record (built by a render material) and
// lit by a directional light of the light grid; and the sky, looked up in the world's background cube map along
// the camera's view rays. The pictures are read back and checked against what the scene must show.

#include "HandBuiltPass.h"
#include "ImageLightingReference.h"

#include "core/Paths.h"
#include "render/vulkan/RenderShaderModule.h"

#include <Imath/half.h>

#include <array>
#include <cmath>
#include <cstring>

using namespace Vornek;
using Render::RenderTexture;
using namespace Vornek::Testing;

namespace
{
    constexpr uint32_t CameraId = 2, CubeId = 11, LightId = 12, SurfaceMaterial = 1, SkyMaterial = 2;
    constexpr uint32_t SkyBlock = 24; // first instance word of the sky's block
    // One colour a cube face: +x, -x, +y, -y, +z, -z.
    constexpr std::array<std::array<uint8_t, 4>, 6> FaceColours = {
        {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}}};

    class SurfaceShadersGpu : public GpuFixture, public Testing::HandBuiltPass
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(GpuFixture::SetUp());
            gpu = device;
        }

        void TearDown() override
        {
            ReleasePass();
            GpuFixture::TearDown();
        }

        // The unturned cube at the origin with the surface material, drawn by the camera over the whole picture.
        void ShowCube()
        {
            WriteNode(records, CubeId, Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 0), {1, 1, 1, 1});
            instancewords[0] = SurfaceMaterial;
            instancewords[16] = CubeId;
            push[0] = CameraId;
            push[8] = push[9] = Size;
            push[11] = 2;
        }
    };
}

TEST_F(SurfaceShadersGpu, ACubeIsLitOnTheSideItsDirectionalLightReaches)
{
    // The cube turned 45 degrees about y shows its -x face on the left of the picture and its -z face on the right;
    // the light shines along +x, so only the left face faces it.
    const float c = std::sqrt(0.5f);
    WriteNode(records, CubeId, Vec3(c, 0, c), Vec3(0, 1, 0), Vec3(0, 0, 0), {1, 1, 1, 1});
    WriteNode(records, LightId, Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(-5, 0, 0), {3, 3, 3, 1});
    WriteMaterial(materials, SurfaceMaterial, {0.8f, 0.8f, 0.8f, 1}, 0.0f, 0.6f);
    ShowInstance(SurfaceMaterial, CubeId, CameraId, int(LightId));

    const auto shader = Shader("PBR", false, 0);
    ASSERT_TRUE(shader);
    const auto picture = Draw(Pipeline(shader, true), *PackedCube(), 0);

    const Pixel lit = At(picture, Size / 2 - 6, Size / 2), unlit = At(picture, Size / 2 + 6, Size / 2);
    const Pixel background = At(picture, 2, 2);
    EXPECT_EQ(background.a, 0.0f) << "nothing drawn at the corner";
    EXPECT_EQ(lit.a, 1.0f);
    EXPECT_EQ(unlit.a, 1.0f);
    // Lit: 0.8 x 3 x cos 45 degrees of diffuse light (a light's colour is what it casts on a surface facing it),
    // about 1.7 a channel, with some specular light, over the ambient term.
    EXPECT_GT(lit.r, 1.4f);
    EXPECT_LT(lit.r, 2.3f);
    // Unlit: the ambient light alone, 0.05 x 0.8 x (1 - Fresnel).
    EXPECT_GT(unlit.r, 0.01f);
    EXPECT_LT(unlit.r, 0.06f);
    EXPECT_GT(lit.Brightness(), 8 * unlit.Brightness());
    // A grey material under white light stays grey.
    EXPECT_NEAR(lit.r, lit.g, 1e-3f);
    EXPECT_NEAR(lit.g, lit.b, 1e-3f);
}

TEST_F(SurfaceShadersGpu, TheSkyShowsTheBackgroundMapAlongTheViewRays)
{
    const auto& faces = FaceColours;
    const auto background = CubeMap(faces);
    records.words[8] = uint32_t(background->GetSlot());
    WriteMaterial(materials, SkyMaterial, {1, 1, 1, 1}, 0.0f, 1.0f);
    instancewords[SkyBlock] = SkyMaterial;
    push[0] = CameraId;
    push[8] = push[9] = Size;
    push[11] = 2;
    const auto shader = Shader("Sky", false, 0);
    ASSERT_TRUE(shader);

    struct View
    {
        const char* name;
        float yaw;
        size_t face;
    };
    // In the middle of the picture the camera sees the face its view direction points at.
    const View views[] = {{"ahead +z", 0.0f, 4},
                          {"turned to +x", 1.5707964f, 0},
                          {"turned to -x", -1.5707964f, 1},
                          {"turned round to -z", 3.1415927f, 5}};
    for (const View& view : views)
    {
        SCOPED_TRACE(view.name);
        WriteCamera(records, view.yaw);
        const auto picture = Draw(Pipeline(shader, false), *PackedSkyQuad(), SkyBlock);
        const Pixel centre = At(picture, Size / 2, Size / 2);
        const auto& expected = faces[view.face];
        EXPECT_NEAR(centre.r, expected[0] / 255.0f, 0.01f);
        EXPECT_NEAR(centre.g, expected[1] / 255.0f, 0.01f);
        EXPECT_NEAR(centre.b, expected[2] / 255.0f, 0.01f);
        EXPECT_EQ(centre.a, 1.0f);
    }
}

TEST_F(SurfaceShadersGpu, TransparentMaterialsBlendPremultipliedOverWhatIsBehind)
{
    // Half-transparent red over a blue background. A transparent material (record flag 2) is drawn blended with the
    // colour pass's own modules unless a refraction pass is planned, so those modules premultiply too; an opaque
    // material keeps its colour whatever its alpha.
    ShowCube();
    clear = {0, 0, 1, 1};
    struct Case
    {
        const char* family;
        bool transparent;
        int entry; // 0 the colour pass, 1 its transparent form
        std::array<float, 3> expected;
    };
    const Case cases[] = {
        {"Unlit", true, 0, {0.5f, 0, 0.5f}},
        {"Unlit", true, 1, {0.5f, 0, 0.5f}},
        {"Unlit", false, 0, {1, 0, 0}},
        {"PBR", true, 0, {0.5f, 0, 0.5f}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.family << " transparent " << test.transparent << " entry "
                                        << test.entry);
        WriteMaterial(materials, SurfaceMaterial, {1, 0, 0, 0.5f}, 0.0f, 1.0f);
        materials.words[size_t(SurfaceMaterial) * 136 + 7] = test.transparent ? 2 : 0;
        // Unlit red, also through the lit family: all of its colour is emission (no light, no ambient).
        if (std::string(test.family) == "PBR")
        {
            WriteMaterial(materials, SurfaceMaterial, {0, 0, 0, 0.5f}, 0.0f, 1.0f);
            materials.Floats(size_t(SurfaceMaterial) * 136 + 4, {1, 0, 0});
            materials.words[size_t(SurfaceMaterial) * 136 + 7] = 2;
            records.Floats(4, {0, 0, 0});
        }
        const auto shader = Shader(test.family, false, 0, test.entry);
        ASSERT_TRUE(shader);
        const auto picture = Draw(Pipeline(shader, true, test.transparent), *PackedSquare(), 0);
        const Pixel centre = At(picture, Size / 2, Size / 2);
        EXPECT_NEAR(centre.r, test.expected[0], 0.01f);
        EXPECT_NEAR(centre.g, test.expected[1], 0.01f);
        EXPECT_NEAR(centre.b, test.expected[2], 0.01f);
    }
}

TEST_F(SurfaceShadersGpu, ATerrainPatchTakesItsHeightsLayersAndHolesFromTheTerrainMaps)
{
    // The patch (drawn for terrain node 15 as patch (0, 0)) stands upright facing the camera: texel x runs to the
    // right, texel z upwards, and height comes towards the camera. Its 4 x 4 texels span one unit at height 0.
    constexpr uint32_t PatchId = 14, TerrainId = 15;
    const float quarter = 0.25f;
    WriteNode(records, PatchId, Vec3(quarter, 0, 0), Vec3(0, 0, -1), Vec3(-0.5f, -0.5f, 0), {1, 1, 1, 1});
    records.words[size_t(PatchId) * 16 + 15] = 0x08u << 24;
    records.words[size_t(PatchId) * 16 + 9] = TerrainId;
    records.words[size_t(PatchId) * 16 + 3] = 0;
    records.words[size_t(PatchId) * 16 + 7] = 0;
    WriteNode(records, TerrainId, Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 0), {1, 1, 1, 1});
    // Layers 1 and 2: materials 2 (red) and 3 (green), texture scale 1.
    records.words[size_t(TerrainId) * 16 + 32 + 1] = (2 + 1) | uint32_t(Imath::half(1.0f).bits()) << 16;
    records.words[size_t(TerrainId) * 16 + 32 + 2] = (3 + 1) | uint32_t(Imath::half(1.0f).bits()) << 16;
    records.Floats(4, {1, 1, 1}); // white ambient light, no other light
    WriteMaterial(materials, SurfaceMaterial, {1, 1, 1, 1}, 0.0f, 1.0f);
    WriteMaterial(materials, 2, {1, 0, 0, 1}, 0.0f, 1.0f);
    WriteMaterial(materials, 3, {0, 1, 0, 1}, 0.0f, 1.0f);
    instancewords[0] = SurfaceMaterial;
    instancewords[16] = PatchId;
    push[0] = CameraId;
    push[8] = push[9] = Size;
    push[11] = 2;

    // Cells of the left half hold layer 1, of the right half layer 2; every corner weighs its first layer fully.
    std::vector<uint8_t> layers, weights, visibility;
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t id = x < 2 ? 1 : 2;
            layers.insert(layers.end(), {id, 0, 0, 0});
            visibility.push_back(x < 2 ? 255 : 0);
        }
    for (int n = 0; n < 64; ++n)
        weights.insert(weights.end(), {255, 0, 0, 0});
    auto slot = [&](uint32_t texture, const std::shared_ptr<RenderTexture>& made) {
        materials.words[size_t(SurfaceMaterial) * 136 + 32 + texture] = uint32_t(made->GetSlot());
    };
    slot(6, Texture2D(41, 4, layers));
    slot(7, Texture2D(37, 8, weights));
    slot(2, Texture2D(9, 4, visibility));
    const auto flat = Texture2D(37, 4, std::vector<uint8_t>(64, 0));
    const auto raised = Texture2D(37, 4, std::vector<uint8_t>(64, 255));

    struct Case
    {
        const char* name;
        std::shared_ptr<RenderTexture> heights;
        bool masked;
        bool leftdrawn, rightdrawn, outerdrawn; // x = 26 and 38 on the patch, 44 outside it unless raised
    };
    const Case cases[] = {
        {"flat", flat, false, true, true, false},
        {"raised by one unit", raised, false, true, true, true},
        {"with holes on the right", flat, true, true, false, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        slot(3, test.heights);
        const auto shader = Shader("Terrain", test.masked, 0);
        ASSERT_TRUE(shader);
        const auto picture = Draw(Pipeline(shader, true), *PackedPatch(), 0);
        const Pixel left = At(picture, 26, Size / 2), right = At(picture, 38, Size / 2);
        const Pixel outer = At(picture, 44, Size / 2);
        EXPECT_EQ(left.a > 0, test.leftdrawn);
        EXPECT_EQ(right.a > 0, test.rightdrawn);
        EXPECT_EQ(outer.a > 0, test.outerdrawn);
        if (test.leftdrawn)
        {
            EXPECT_GT(left.r, 0.8f);
            EXPECT_LT(left.g, 0.05f);
        }
        if (test.rightdrawn)
        {
            EXPECT_GT(right.g, 0.8f);
            EXPECT_LT(right.r, 0.05f);
        }
    }
}

TEST_F(SurfaceShadersGpu, SkinnedSurfacesFollowTheirBonesInTheAnimationTexture)
{
    // Skeleton slot 1 is row 1 of the animation texture (two RGBA16F texels a bone: translation and scale, then the
    // rotation). Bone 3 turns 90 degrees about y and moves 1 to the right; the cube's vertices follow bone 3.
    constexpr int Skeleton = 1, Bone = 3;
    std::vector<uint16_t> halves(512 * 2 * 4, 0);
    auto texel = [&](int row, int column, std::array<float, 4> values) {
        for (size_t c = 0; c < 4; ++c)
            halves[(size_t(row) * 512 + size_t(column)) * 4 + c] = Imath::half(values[c]).bits();
    };
    for (int row = 0; row < 2; ++row)
        for (int bone = 0; bone < 256; ++bone)
        {
            texel(row, bone * 2, {0, 0, 0, 1});
            texel(row, bone * 2 + 1, {0, 0, 0, 1});
        }
    const float turn = std::sqrt(0.5f);
    texel(Skeleton, Bone * 2, {1, 0, 0, 1});
    texel(Skeleton, Bone * 2 + 1, {0, turn, 0, turn});
    std::vector<uint8_t> bytes(halves.size() * 2);
    std::memcpy(bytes.data(), halves.data(), bytes.size());
    auto animation = std::make_shared<RenderTexture>();
    ASSERT_TRUE(animation->Initialize(TEXTURE_2D, TextureFormat(97), 512, 2, 1, 0, false, 1, TEXTURE_DEFAULT,
                                      TEXTURE_NEAREST, 0));
    animation->SetPixels(Bytes(bytes), 0, 0);
    device->FlushTextureWork();
    textures.push_back(animation);

    // A light shines along +z, on the face towards the camera; turned, the cube shows another of its faces there,
    // lit only when its normals turn with the bone.
    WriteNode(records, CubeId, Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 0), {1, 1, 1, 1});
    WriteNode(records, LightId, Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, -5), {3, 3, 3, 1});
    WriteMaterial(materials, SurfaceMaterial, {0.8f, 0.8f, 0.8f, 1}, 0.0f, 0.6f);
    instancewords[0] = SurfaceMaterial;
    instancewords[16] = CubeId;
    lightgrid = {4, ~0u, ~0u, ~0u, 1, LightId, 0, 0};
    push[0] = CameraId;
    push[1] = uint32_t(animation->GetSlot());
    push[8] = push[9] = Size;
    push[11] = 2;

    // Pixel columns: 24 lies on the cube in place, not on the moved one; 52 the other way round.
    struct Case
    {
        const char* name;
        int skeleton;
        bool movedright;
    };
    const Case cases[] = {{"without a skeleton the bones are not read", -1, false},
                          {"with its skeleton", Skeleton, true}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        WriteNode(records, CubeId, Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 0), {1, 1, 1, 1}, test.skeleton);
        const auto shader = Shader("PBR", false, 0, 0, 1);
        ASSERT_TRUE(shader);
        const auto picture = Draw(Pipeline(shader, true), *PackedCube(Bone), 0);
        const Pixel inplace = At(picture, 24, Size / 2), moved = At(picture, 52, Size / 2);
        EXPECT_EQ(inplace.a > 0, !test.movedright);
        EXPECT_EQ(moved.a > 0, test.movedright);
        EXPECT_GT((test.movedright ? moved : inplace).r, 0.3f) << "the face towards the light is lit";
    }
}

TEST_F(SurfaceShadersGpu, EveryEntryOfTheShippedFamiliesMakesAPipeline)
{
    // Stages that do not fit each other, the global set, the push block or the vertex layout fail here under the
    // validation layers, for the entries no picture above draws.
    int entries = 0;
    for (const char* name : {"PBR", "Sky", "Terrain", "Unlit", "WidgetBlock"})
    {
        SCOPED_TRACE(name);
        const auto family = Family(name);
        ASSERT_TRUE(family);
        for (const bool masked : {false, true})
            for (int pass = 0; pass < 4; ++pass)
                for (int animated = 0; animated < 2; ++animated)
                    for (int transparent = 0; transparent < 2; ++transparent)
                    {
                        const auto shader = Shader(*family, masked, pass, transparent, animated);
                        if (!shader)
                            continue;
                        ++entries;
                        EXPECT_TRUE(Pipeline(shader, true, transparent == 1).pipeline);
                    }
    }
    // Per masking mode, PBR, Unlit and the interface blocks (Unlit's) fill 10 entries (colour pass with its skinned
    // form and its two transparent ones, which draw a refracting camera's blended batches; depth and shadow passes
    // with their skinned forms; the probe pass with its skinned form), Terrain 4; Sky 2.
    EXPECT_EQ(entries, 3 * 20 + 8 + 2);
}

// A cube lit by image-based lighting alone, its maps sampled linearly (as the filtered maps are): the face towards
// the camera equals the shaders' terms evaluated on the host. Its normal has no derivatives across the face, which
// an anisotropic lookup of the irradiance map turned into NaN (a black surface).
TEST_F(SurfaceShadersGpu, ACubeLitByLinearlyFilteredEnvironmentMapsShowsTheImageBasedTerms)
{
    const auto& faces = FaceColours;
    const auto environment = CubeMap(faces, TEXTURE_LINEAR_FILTER);
    // The look-up table: scale and bias by roughness (rows), the same along n.v.
    const std::array<std::array<float, 2>, 4> rows = {{{0.9f, 0.05f}, {0.7f, 0.1f}, {0.5f, 0.2f}, {0.3f, 0.3f}}};
    std::vector<uint8_t> table;
    Testing::TexelLevel reference{4, {}};
    for (const auto& row : rows)
        for (int n = 0; n < 4; ++n)
        {
            const uint16_t halves[4] = {Imath::half(row[0]).bits(), Imath::half(row[1]).bits(), 0,
                                        Imath::half(1.0f).bits()};
            const auto* bytes = reinterpret_cast<const uint8_t*>(halves);
            table.insert(table.end(), bytes, bytes + 8);
            reference.faces[0].emplace_back(float(Imath::half(row[0])), float(Imath::half(row[1])), 0.0f);
        }
    const auto lookup = Texture2D(97, 4, table, TEXTURE_LINEAR_FILTER);
    records.Floats(4, {0.0f, 0.0f, 0.0f}); // no ambient light
    records.words[9] = records.words[10] = uint32_t(environment->GetSlot());
    records.words[11] = uint32_t(lookup->GetSlot());
    ShowCube();
    const auto shader = Shader("PBR", false, 0);
    ASSERT_TRUE(shader);

    Testing::TexelMap cube(1);
    cube[0].size = 4;
    for (size_t face = 0; face < 6; ++face)
        cube[0].faces[face].assign(16, Vec3(faces[face][0], faces[face][1], faces[face][2]) / 255.0f);
    const Testing::ImageLightingMaps maps{&cube, &cube, &reference, Vec3(0.0f), 1.0f};
    struct Case
    {
        const char* name;
        Vec3 albedo;
        float metalness, roughness;
    };
    for (const Case& test : {Case{"rough dielectric", Vec3(0.8f, 0.8f, 0.8f), 0.0f, 0.5f},
                             Case{"metal", Vec3(0.9f, 0.6f, 0.3f), 1.0f, 0.5f}})
    {
        SCOPED_TRACE(test.name);
        WriteMaterial(materials, SurfaceMaterial, {test.albedo.x, test.albedo.y, test.albedo.z, 1}, test.metalness,
                      test.roughness);
        const auto picture = Draw(Pipeline(shader, true), *PackedCube(), 0);
        // The -z face at z = -0.5 seen from (0, 0, -3) with zoom 2, away from its edges.
        int checked = 0;
        for (int y = 16; y < Size - 16; y += 4)
            for (int x = 16; x < Size - 16; x += 4)
            {
                const float ndcx = (float(x) + 0.5f) / float(Size) * 2.0f - 1.0f;
                const float ndcy = 1.0f - (float(y) + 0.5f) / float(Size) * 2.0f;
                const Vec3 ray = Vec3(ndcx / 2.0f, ndcy / 2.0f, 1.0f).Normalize();
                const Vec3 hit = Vec3(0, 0, -3) + ray * (2.5f / ray.z);
                if (std::abs(hit.x) > 0.45f || std::abs(hit.y) > 0.45f)
                    continue;
                const Vec3 expected = Testing::ImageLighting(maps, Vec3(0, 0, -1), (Vec3(0, 0, -3) - hit).Normalize(),
                                                             test.albedo, test.metalness, test.roughness);
                const Pixel drawn = At(picture, x, y);
                SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
                EXPECT_NEAR(drawn.r, expected.x, 2.0f / 255.0f);
                EXPECT_NEAR(drawn.g, expected.y, 2.0f / 255.0f);
                EXPECT_NEAR(drawn.b, expected.z, 2.0f / 255.0f);
                ++checked;
            }
        EXPECT_GT(checked, 20);
    }
}
