// Materials and directional light drawn through World::Render, checked against the same scene drawn by the pass the
// GPU tests build by hand (records written by the test, one draw with the family's pipeline) and against values
// worked out here from the texels and the light: a lit cube's lit and ambient faces, unlit texels at known pixels
// with nearest sampling, alpha-masked texels, two-sided and one-sided surfaces seen from behind, transparent
// surfaces blended far to near over what is behind them, and a terrain patch's layers under the light.

#include "HandBuiltPass.h"
#include "WorldDrawFixture.h"

#include "image/Material.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"
#include "scene/DirectionalLight.h"
#include "scene/EntityBounds.h"
#include "scene/Mesh.h"
#include "scene/ModelPrimitives.h"
#include "scene/Terrain.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>

using namespace Vornek;
using Testing::Colour;
using Testing::Corner;
using Testing::Pixel;

namespace
{
    constexpr uint32_t CameraId = 2, SurfaceId = 11, LightId = 12, SurfaceMaterial = 1;

    // An 8-bit channel as the window's UNORM image stores a float.
    int Quantised(float value) { return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

    // The unit square in the plane z = 0 facing -z, texture coordinates (0, 0) at its lower left corner.
    const std::vector<Corner> SquareCorners = {{{-0.5f, -0.5f, 0}, {0, 0, -1}, {0, 0}},
                                               {{-0.5f, 0.5f, 0}, {0, 0, -1}, {0, 1}},
                                               {{0.5f, 0.5f, 0}, {0, 0, -1}, {1, 1}},
                                               {{0.5f, -0.5f, 0}, {0, 0, -1}, {1, 0}}};
    const std::vector<std::array<uint32_t, 3>> SquareTriangles = {{0, 1, 2}, {0, 2, 3}};

    // 4 x 4 RGBA texels, row 0 first: distinct colours, one of them fully transparent.
    std::vector<uint8_t> TexelPattern()
    {
        std::vector<uint8_t> texels;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                const bool hole = row == 1 && column == 2;
                texels.insert(texels.end(), {uint8_t(40 + 60 * column), uint8_t(30 + 70 * row),
                                             uint8_t(200 - 40 * column), uint8_t(hole ? 0 : 255)});
            }
        return texels;
    }

    class WorldMaterialsDisplay : public Testing::WorldDrawFixture, public Testing::HandBuiltPass
    {
    protected:
        using HandBuiltPass::At;
        using WorldDrawFixture::At;

        void SetUp() override
        {
            // The hand-built pass draws meshes packed by the engine's own upload, made before the engine's threads
            // start drawing.
            cube = Testing::PackedCube();
            square = Testing::Packed(SquareCorners, SquareTriangles);
            patch = Testing::PackedTerrainPatch();
            ASSERT_NO_FATAL_FAILURE(WorldDrawFixture::SetUp());
            camera->SetZoom(2.0f);
            camera->SetRange(0.1f, 100.0f);
            world->SetAmbientLight(0.05f, 0.05f, 0.05f);
        }

        void TearDown() override
        {
            if (manager && manager->device)
                RunOnRenderThread([this] { ReleasePass(); });
            WorldDrawFixture::TearDown();
        }

        // The square as a model of the world, scaled by 2 so that each of the 4 x 4 texels covers about 10 pixels.
        std::shared_ptr<Model> Square(const std::shared_ptr<Material>& material, float z = 0.0f)
        {
            auto model = CreateModel(world);
            auto mesh = model->AddMesh(MESH_TRIANGLES, 0);
            for (const Corner& corner : SquareCorners)
                mesh->AddVertex(corner.position, corner.normal, corner.uv);
            for (const auto& triangle : SquareTriangles)
                mesh->AddPrimitive(triangle[0], triangle[1], triangle[2]);
            mesh->UpdateBounds();
            model->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
            model->UpdateOctree(false);
            model->SetMaterial(material);
            model->SetScale(2.0f);
            model->SetPosition(0.0f, 0.0f, z);
            models.push_back(model);
            return model;
        }

        static std::shared_ptr<Material> UnlitMaterial()
        {
            auto material = CreateMaterial();
            material->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.fam"));
            return material;
        }

        static std::shared_ptr<Texture> NearestTexture(const std::vector<uint8_t>& texels)
        {
            auto pixmap = CreatePixmap(4, 4, TEXTURE_RGBA, Testing::Bytes(texels));
            return CreateTexture(TEXTURE_2D, 4, 4, TEXTURE_RGBA, {pixmap}, 1, TEXTURE_DEFAULT, TEXTURE_NEAREST);
        }

        // The node record of an entity of the world, as its twin draws it.
        void WriteEntity(uint32_t id, const Entity& entity, std::array<float, 4> colour = {1, 1, 1, 1})
        {
            const Mat4 matrix = entity.GetMatrix(true);
            Testing::WriteNode(records, id, matrix.i.xyz(), matrix.j.xyz(), matrix.t.xyz(), colour);
        }

        // A material record as a render material builds it. The render material is a twin of the render thread
        // (it takes an index of the thread's pool and queues its upload there), so it is made on that thread.
        void WriteMaterial(uint32_t index, std::array<float, 4> colour, float metalness, float roughness)
        {
            RunOnRenderThread([&] { Testing::WriteMaterial(materials, index, colour, metalness, roughness); });
        }

        // One surface of the material's family drawn by the hand-built pass on the engine's own device, between
        // the render thread's frames; `prepare` runs there first (for textures the records name).
        std::vector<Pixel> HandBuilt(const std::shared_ptr<Material>& material, const Render::RenderMesh::Upload& mesh,
                                     std::function<void()> prepare = {})
        {
            push[0] = CameraId;
            push[4] = 0x002; // no post effects, as the world's camera
            push[8] = push[9] = Size;
            push[11] = 2;
            instancewords[0] = SurfaceMaterial;
            instancewords[16] = SurfaceId;
            // A material without a family of its own draws with the lit one.
            auto family = material->GetShaderFamily();
            if (!family)
                family = LoadShaderFamily(u"Shaders/PBR.fam");
            EXPECT_TRUE(family && family->renderfamily);
            if (!family || !family->renderfamily)
                return {};
            const bool masked = material->GetAlphaMask(), blended = material->GetTransparent();
            std::vector<Pixel> picture;
            RunOnRenderThread([&] {
                gpu = manager->device;
                if (prepare)
                    prepare();
                const auto shader = Shader(*family, masked, 0, blended ? 1 : 0, 0);
                ASSERT_TRUE(shader);
                picture = Draw(Pipeline(shader, true, blended), mesh, 0);
            });
            return picture;
        }

        static void ExpectSame(const Colour& drawn, const Pixel& handbuilt, const char* where)
        {
            SCOPED_TRACE(where);
            EXPECT_NEAR(drawn.r, Quantised(handbuilt.r), 1);
            EXPECT_NEAR(drawn.g, Quantised(handbuilt.g), 1);
            EXPECT_NEAR(drawn.b, Quantised(handbuilt.b), 1);
        }

        // Pixel of the centre of texel (column, row) of the square scaled by 2 at the origin, seen from (0, 0, -3)
        // at zoom 2: x = 1.5 x the normalised device x, and rows of texels run up the picture.
        static iVec2 TexelPixel(int column, int row)
        {
            auto pixel = [](float world) { return int(std::floor((world / 1.5f + 1.0f) * 0.5f * float(Size))); };
            const float x = (float(column) + 0.5f) * 0.5f - 1.0f, y = (float(row) + 0.5f) * 0.5f - 1.0f;
            return {pixel(x), Size - 1 - pixel(y)};
        }

        std::shared_ptr<Render::RenderMesh::Upload> cube, square, patch;
    };
}

TEST_F(WorldMaterialsDisplay, ALitCubeShowsTheHandBuiltPassesLitAndAmbientFaces)
{
    auto material = CreateMaterial();
    material->SetColor(0.8f, 0.8f, 0.8f, 1.0f);
    material->SetRoughness(0.6f);
    material->SetMetalness(0.0f);
    auto box = CreateBox(world);
    box->SetMaterial(material);
    box->SetRotation(0.0f, 45.0f, 0.0f);
    models.push_back(box);
    auto light = CreateDirectionalLight(world);
    light->SetRotation(0.0f, 90.0f, 0.0f);
    light->SetColor(3.0f, 3.0f, 3.0f);

    const auto picture = CaptureDrawnFrame(30);
    ASSERT_TRUE(picture) << "no drawn frame was captured";

    WriteEntity(SurfaceId, *box);
    const Vec4 lightcolour = light->GetColor();
    WriteEntity(LightId, *light, {lightcolour.x, lightcolour.y, lightcolour.z, 1});
    WriteMaterial(SurfaceMaterial, {0.8f, 0.8f, 0.8f, 1}, 0.0f, 0.6f);
    lightgrid = {4, ~0u, ~0u, ~0u, 1, LightId, 0, 0};
    push[20] = 0;
    const auto handbuilt = HandBuilt(material, *cube);

    const iVec2 left(Size / 2 - 6, Size / 2), right(Size / 2 + 6, Size / 2);
    const Colour drawnleft = At(*picture, left.x, left.y), drawnright = At(*picture, right.x, right.y);
    ExpectSame(drawnleft, At(handbuilt, left.x, left.y), "left face");
    ExpectSame(drawnright, At(handbuilt, right.x, right.y), "right face");
    // One face turns towards the light, the other has the ambient light alone.
    const int brighter = std::max(drawnleft.r, drawnright.r), darker = std::min(drawnleft.r, drawnright.r);
    EXPECT_GT(brighter, 60);
    EXPECT_GT(darker, 0);
    EXPECT_LT(darker, 20);
    EXPECT_EQ(drawnleft.r, drawnleft.g);
    EXPECT_EQ(drawnleft.g, drawnleft.b);
    EXPECT_EQ(world->renderstats.instances, 1);
    EXPECT_EQ(world->renderstats.polygons, 12);
}

TEST_F(WorldMaterialsDisplay, UnlitTexelsAppearAtTheirPixelsAndMaskedOnesLetTheBackgroundThrough)
{
    const std::vector<uint8_t> texels = TexelPattern();
    auto texture = NearestTexture(texels);
    auto material = UnlitMaterial();
    material->SetTexture(texture, 0);
    material->SetBackFaceCulling(false);
    auto masked = UnlitMaterial();
    masked->SetTexture(texture, 0);
    masked->SetBackFaceCulling(false);
    masked->SetAlphaMask(true);
    auto plane = Square(material);

    for (const auto& used : {material, masked})
    {
        const bool mask = used == masked;
        SCOPED_TRACE(mask ? "masked" : "opaque");
        plane->SetMaterial(used);
        const auto picture = CaptureDrawnFrame(30);
        ASSERT_TRUE(picture) << "no drawn frame was captured";

        WriteEntity(SurfaceId, *plane);
        WriteMaterial(SurfaceMaterial, {1, 1, 1, 1}, 0.0f, 1.0f);
        clear = {0, 0, 1, 1};
        std::shared_ptr<Render::RenderTexture> handtexture;
        const auto handbuilt = HandBuilt(used, *square, [&] {
            textures.clear();
            handtexture = Texture2D(37, 4, texels);
            materials.words[size_t(SurfaceMaterial) * 136 + 32] = uint32_t(handtexture->GetSlot());
        });
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                SCOPED_TRACE(testing::Message() << "texel " << column << ", " << row);
                const iVec2 at = TexelPixel(column, row);
                const uint8_t* texel = &texels[size_t(row * 4 + column) * 4];
                const Colour drawn = At(*picture, at.x, at.y);
                ExpectSame(drawn, At(handbuilt, at.x, at.y), "against the hand-built pass");
                if (mask && texel[3] == 0)
                {
                    EXPECT_EQ(drawn.r, 0);
                    EXPECT_EQ(drawn.g, 0);
                    EXPECT_EQ(drawn.b, 255) << "the clear colour shows through a discarded texel";
                    continue;
                }
                EXPECT_EQ(drawn.r, texel[0]);
                EXPECT_EQ(drawn.g, texel[1]);
                EXPECT_EQ(drawn.b, texel[2]);
            }
    }
}

TEST_F(WorldMaterialsDisplay, OneSidedSurfacesShowOneSideAndTwoSidedOnesBoth)
{
    auto onesided = UnlitMaterial();
    onesided->SetColor(1.0f, 0.0f, 0.0f, 1.0f);
    auto twosided = UnlitMaterial();
    twosided->SetColor(0.0f, 1.0f, 0.0f, 1.0f);
    twosided->SetBackFaceCulling(false);
    auto plane = Square(onesided);
    struct Seen
    {
        bool twosided;
        float yaw;
    };
    int onesidedshown = 0;
    for (const Seen seen : {Seen{false, 0.0f}, Seen{false, 180.0f}, Seen{true, 0.0f}, Seen{true, 180.0f}})
    {
        SCOPED_TRACE(testing::Message() << (seen.twosided ? "two-sided" : "one-sided") << " turned " << seen.yaw);
        plane->SetMaterial(seen.twosided ? twosided : onesided);
        plane->SetRotation(0.0f, seen.yaw, 0.0f);
        const auto picture = CaptureDrawnFrame(30);
        ASSERT_TRUE(picture) << "no drawn frame was captured";
        const Colour centre = At(*picture, Size / 2, Size / 2);
        if (seen.twosided)
        {
            EXPECT_EQ(centre.g, 255);
            EXPECT_EQ(centre.b, 0);
        }
        else if (centre.r == 255)
            ++onesidedshown;
        else
            EXPECT_EQ(centre.b, 255) << "a culled side shows the clear colour";
    }
    EXPECT_EQ(onesidedshown, 1) << "a one-sided surface is seen from exactly one side";
}

TEST_F(WorldMaterialsDisplay, TransparentSurfacesBlendFarToNearOverWhatIsBehind)
{
    // Half-transparent red in front of half-transparent green, both over the blue clear colour. The red square is
    // made first, so only sorting by distance draws the green one first.
    auto red = UnlitMaterial();
    red->SetColor(1.0f, 0.0f, 0.0f, 0.5f);
    red->SetTransparent(true);
    auto green = UnlitMaterial();
    green->SetColor(0.0f, 1.0f, 0.0f, 0.5f);
    green->SetTransparent(true);
    auto nearsquare = Square(red, 0.0f);
    const auto alone = CaptureDrawnFrame(30);
    ASSERT_TRUE(alone) << "no drawn frame was captured";

    WriteEntity(SurfaceId, *nearsquare);
    WriteMaterial(SurfaceMaterial, {1, 0, 0, 0.5f}, 0.0f, 1.0f);
    materials.words[size_t(SurfaceMaterial) * 136 + 7] = 2;
    clear = {0, 0, 1, 1};
    const auto handbuilt = HandBuilt(red, *square);
    const Colour over = At(*alone, Size / 2, Size / 2);
    ExpectSame(over, At(handbuilt, Size / 2, Size / 2), "red over the clear colour");
    // Premultiplied: 0.5 x red + 0.5 x blue.
    EXPECT_NEAR(over.r, 128, 1);
    EXPECT_EQ(over.g, 0);
    EXPECT_NEAR(over.b, 128, 1);

    // The far square is larger on screen where only it covers the picture's corner region; in the middle the
    // green is drawn first, then the red over it: red 0.5, green 0.25, blue 0.25.
    auto farsquare = Square(green, 1.0f);
    farsquare->SetScale(6.0f);
    const auto both = CaptureDrawnFrame(30);
    ASSERT_TRUE(both) << "no drawn frame was captured";
    const Colour middle = At(*both, Size / 2, Size / 2), edge = At(*both, 2, Size / 2);
    EXPECT_NEAR(middle.r, 128, 1);
    EXPECT_NEAR(middle.g, 64, 1);
    EXPECT_NEAR(middle.b, 64, 1);
    EXPECT_EQ(edge.r, 0);
    EXPECT_NEAR(edge.g, 128, 1);
    EXPECT_NEAR(edge.b, 128, 1);
    EXPECT_EQ(world->renderstats.instances, 2);
    EXPECT_EQ(world->renderstats.polygons, 4);
}

TEST_F(WorldMaterialsDisplay, ATerrainPatchShowsTheHandBuiltPassesLayersUnderTheLight)
{
    // The camera looks straight down from 4 units on the middle of a 64 x 64 terrain (one patch from -32 to 32):
    // it sees cells 30 to 33 in x and z, 16 pixels each. Layer 0 is the terrain's base; the others are a plain
    // rough layer everywhere, a smooth one on the east half and a textured one (4 x 4 texels over 2 units) blended
    // in by half on the north row, all lit by a slanting light and the ambient light. The ground rises eastwards
    // from x = -1 by a quarter unit a cell.
    camera->SetPosition(0.0f, 4.0f, 0.0f);
    camera->SetRotation(90.0f, 0.0f, 0.0f);
    world->SetAmbientLight(0.2f, 0.2f, 0.2f);
    auto terrain = CreateTerrain(world, 64, 64);
    ASSERT_TRUE(terrain);
    auto rough = CreateMaterial(), smooth = CreateMaterial(), textured = CreateMaterial();
    rough->SetColor(0.8f, 0.3f, 0.2f);
    rough->SetRoughness(0.9f);
    smooth->SetColor(0.2f, 0.6f, 0.3f);
    smooth->SetRoughness(0.3f);
    const auto pattern = NearestTexture(TexelPattern());
    textured->SetTexture(pattern, 0);
    terrain->AddLayer(CreateMaterial());
    const int first = terrain->AddLayer(rough), east = terrain->AddLayer(smooth), north = terrain->AddLayer(textured);
    terrain->SetLayerScale(north, 2.0f);
    for (int x = 0; x <= 64; ++x)
        for (int z = 0; z <= 64; ++z)
            terrain->SetHeight(x, z, 0.25f * float(std::clamp(x - 31, 0, 4)));
    terrain->Fill(first);
    for (int x = 32; x < 64; ++x)
        for (int z = 0; z < 64; ++z)
            terrain->SetLayerWeight(east, x, z, 1.0f);
    for (int x = 0; x < 64; ++x)
        terrain->SetLayerWeight(north, x, 33, 0.5f);
    auto light = CreateDirectionalLight(world);
    light->SetRotation(50.0f, 30.0f, 0.0f);
    light->SetColor(2.0f, 2.0f, 2.0f);
    entities.push_back(light);
    held.push_back(pattern);

    const auto picture = CaptureDrawnFrame(30);
    ASSERT_TRUE(picture) << "no drawn frame was captured";
    ASSERT_EQ(terrain->patches.size(), 1u);
    EXPECT_EQ(world->renderstats.instances, 1);
    EXPECT_EQ(world->renderstats.meshbatches, 1);
    EXPECT_EQ(world->renderstats.polygons, 64 * 64 * 2);

    // The hand-built records: the patch (patch (0, 0) of terrain node TerrainId) and the terrain's node with one
    // word per layer: its material's index plus one, and above as a half float the texture coordinates one world
    // unit spans (the layer's scale in texels over the width of its texture, 1024 without one).
    constexpr uint32_t TerrainId = 14;
    Testing::WriteCamera(records, camera->GetMatrix(true));
    records.Floats(4, {0.2f, 0.2f, 0.2f});
    WriteEntity(SurfaceId, *terrain->patches.front());
    records.words[size_t(SurfaceId) * 16 + 3] = 0;
    records.words[size_t(SurfaceId) * 16 + 7] = 0;
    records.words[size_t(SurfaceId) * 16 + 9] = TerrainId;
    records.words[size_t(SurfaceId) * 16 + 15] |= 0x08u << 24;
    WriteEntity(TerrainId, *terrain);
    records.words[size_t(TerrainId) * 16 + 3] = 0;
    records.words[size_t(TerrainId) * 16 + 15] |= 0x48u << 24;
    const Vec4 lightcolour = light->GetColor();
    WriteEntity(LightId, *light, {lightcolour.x, lightcolour.y, lightcolour.z, 1});
    lightgrid = {4, ~0u, ~0u, ~0u, 1, LightId, 0, 0};
    push[20] = 0;
    materials.words.resize(8 * 136, 0);
    const auto terrainmaterial = terrain->material;
    const Vec4 base = terrainmaterial->GetColor();
    WriteMaterial(SurfaceMaterial, {base.x, base.y, base.z, base.w}, terrainmaterial->GetMetalness(),
                  terrainmaterial->GetRoughness());
    for (int layer = 0; layer <= north; ++layer)
    {
        const uint32_t index = SurfaceMaterial + 1 + uint32_t(layer);
        const auto material = terrain->GetLayerMaterial(layer);
        ASSERT_TRUE(material);
        const Vec4 colour = material->GetColor();
        WriteMaterial(index, {colour.x, colour.y, colour.z, colour.w}, material->GetMetalness(),
                      material->GetRoughness());
        const float width = material == textured ? 4.0f : 1024.0f;
        const uint32_t perunit = Imath::half(terrain->GetLayerScale(layer) / width).bits();
        records.words[size_t(TerrainId) * 16 + 32 + size_t(layer)] = (index + 1) | perunit << 16;
    }
    // The terrain's maps (heights, normals, layer ids, weights, visibility) and the layer's texture are the
    // terrain's own, as its render twin made them: the test names them at their slots.
    struct Named
    {
        uint32_t material;
        int slot;
        std::shared_ptr<Render::RenderTexture> texture;
    };
    std::vector<Named> named;
    for (const auto& [material, index] : {std::pair{terrainmaterial, SurfaceMaterial},
                                          std::pair{textured, SurfaceMaterial + 1 + uint32_t(north)}})
        for (int slot = 0; slot < 16; ++slot) // every material has at least 16 slots
            if (const auto texture = material->GetTexture(slot); texture && texture->rendertexture)
                named.push_back({index, slot, texture->rendertexture});
    for (const int slot : {1, 3, 6, 7})
        EXPECT_TRUE(std::any_of(named.begin(), named.end(), [&](const Named& entry) {
            return entry.material == SurfaceMaterial && entry.slot == slot;
        })) << "the terrain's map in slot " << slot;
    const auto handbuilt = HandBuilt(terrainmaterial, *patch, [&] {
        textures.clear();
        for (const Named& entry : named)
        {
            textures.push_back(entry.texture);
            materials.words[size_t(entry.material) * 136 + 32 + size_t(entry.slot)] =
                uint32_t(entry.texture->GetSlot());
        }
    });
    ASSERT_EQ(handbuilt.size(), size_t(Size) * Size);
    int largest = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
        {
            const Colour drawn = At(*picture, x, y);
            const Pixel expected = At(handbuilt, x, y);
            largest = std::max({largest, std::abs(drawn.r - Quantised(expected.r)),
                                std::abs(drawn.g - Quantised(expected.g)), std::abs(drawn.b - Quantised(expected.b))});
        }
    EXPECT_LE(largest, 1) << "the largest difference of a channel of any pixel";
    // The layers show: the rough west, the smooth east and the blended north row differ.
    const Colour west = At(*picture, 8, 40), eastern = At(*picture, 56, 40), northern = At(*picture, 8, 4);
    EXPECT_GT(west.r, west.g);
    EXPECT_GT(eastern.g, eastern.r);
    EXPECT_GT(std::abs(northern.r - west.r) + std::abs(northern.g - west.g) + std::abs(northern.b - west.b), 20);
}
