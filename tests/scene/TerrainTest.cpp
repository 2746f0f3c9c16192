/*
 * Checks how a terrain is built, edited, refreshed, made static, copied and instantiated. Edits
 * change the terrain's maps at once and mark regions; RefreshTerrains then rebuilds what depends
 * on them and posts the uploads to the render side. Tests that look at render calls therefore
 * refresh first, then let render.Run carry out the posted work, and read the calls recorded in
 * twins. Clearing that record after a first round leaves only the calls of the edits under test.
 */
#include "TerrainTestSupport.h"

#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "render/RenderModel.h"
#include "render/RenderTerrain.h"
#include "scene/Lod.h"
#include "scene/Model.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Keeps the lines that start with the prefix, in their order. Calling rfind with position 0
    // tries a match at the start only, so it does not search the rest of the line.
    std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const auto& line : lines)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }

    // Uses the same text form as the recorded calls, so expected lines can name an object by its
    // pointer.
    std::string Address(const void* object)
    {
        return Render::TwinText(object);
    }
}

TEST_F(TerrainTest, SizesOutsideTheListAreRefused)
{
    // The accepted sizes here are powers of two from 64 to 4096. 3072 is refused although it
    // divides evenly into patches of 64, and 8192 although it is a power of two.
    const struct
    {
        int width, height;
        bool made;
    } cases[] = {{3072, 1024, false}, {100, 64, false}, {0, 64, false}, {64, -64, false}, {8192, 64, false},
                 {64, 64, true},      {4096, 64, true}, {128, 2048, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        auto terrain = CreateTerrain(nullptr, c.width, c.height);
        EXPECT_EQ(terrain != nullptr, c.made);
        if (terrain)
        {
            // One patch covers 64 x 64 texels, so 128 x 2048 gives 2 x 32 patches.
            EXPECT_EQ(terrain->patchcount, iVec2(c.width / 64, c.height / 64));
        }
    }
}

TEST_F(TerrainTest, PatchesAreLaidOutColumnByColumn)
{
    auto terrain = Make(1024, 512);
    ASSERT_EQ(terrain->patches.size(), 128u);
    EXPECT_EQ(terrain->patchcount, iVec2(16, 8));
    // With 8 patches to a column, index 29 is 3 * 8 + 5: column 3, row 5. Counting row by row
    // would give column 13, row 1 instead, which the unequal sides make visible.
    const auto& patch = terrain->patches[29];
    // The terrain is centred on its origin and a patch sits at its low corner: 3 * 64 - 512 = -320
    // and 5 * 64 - 256 = 64.
    EXPECT_EQ(patch->GetPosition(false), Vec3(-320.0f, 0.0f, 64.0f));
    EXPECT_EQ(patch->GetParent(), terrain);
    EXPECT_EQ(patch->GetRenderModel()->patch, iVec2(3, 5));
    // The patch's render model refers to the render terrain weakly, so it has to be locked before
    // the pointers can be compared.
    EXPECT_EQ(patch->GetRenderModel()->terrain.lock().get(), terrain->GetRenderTerrain().get());
    // Patches take no part in picking or collision; the terrain itself does both, as the test
    // without a world shows.
    EXPECT_EQ(patch->GetPickMode(), PICK_NONE);
    EXPECT_EQ(patch->GetCollisionType(), COLLISION_NONE);
    EXPECT_FALSE(bool(patch->properties["save"]));
    // Five levels, each a tessellated quad plane then the triangle patch; every patch shares the meshes.
    ASSERT_EQ(patch->lods.size(), 5u);
    for (int level = 0; level < 5; ++level)
    {
        SCOPED_TRACE(level);
        const auto& meshes = patch->lods[size_t(level)]->meshes;
        ASSERT_EQ(meshes.size(), 2u);
        // Each level halves the quads along a side: 64 x 64 = 4096 at level 0, down to 4 x 4 = 16
        // at level 4. The covered area stays 64 x 64 throughout.
        EXPECT_EQ(meshes[0]->CountPrimitives(), uint32_t((64 >> level) * (64 >> level)));
        EXPECT_EQ(meshes[0]->GetBounds().min, Vec3(0, 0, 0));
        EXPECT_EQ(meshes[0]->GetBounds().max, Vec3(64, 0, 64));
        EXPECT_EQ(meshes[0]->GetMaterial(), terrain->material);
        EXPECT_EQ(meshes[1]->GetMaterial(), terrain->material);
        EXPECT_EQ(meshes[1], terrain->patches[0]->lods[size_t(level)]->meshes[1]);
    }
    EXPECT_EQ(patch->GetLodDistance(), 64.0f);
}

TEST_F(TerrainTest, WithoutAWorldThereAreNoPatches)
{
    // The last argument makes the terrain with a null world. Patches depend on a world, but the
    // collision, picking and navigation settings must be there without one.
    auto terrain = Make(256, 256, false);
    EXPECT_TRUE(terrain->patches.empty());
    EXPECT_EQ(terrain->GetWorld(), nullptr);
    EXPECT_EQ(terrain->GetCollisionType(), COLLISION_SCENE);
    EXPECT_EQ(terrain->GetPickMode(), PICK_MESH);
    EXPECT_TRUE(terrain->GetNavObstacle());
    ASSERT_NE(terrain->GetCollider(), nullptr);
}

TEST_F(TerrainTest, TwinIsMadeWithItsResolutionAndMaterial)
{
    auto terrain = Make(512, 256);
    auto twin = terrain->GetRenderTerrain();
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->resolution, iVec2(512, 256));
    EXPECT_EQ(twin->patchsize, 64);
    // The twin gets the render-side counterpart of the terrain's material, not the scene material
    // itself.
    EXPECT_EQ(twin->terrainmaterial, terrain->material->rendermaterial);
    EXPECT_TRUE(terrain->material->GetTessellation());
    EXPECT_TRUE(terrain->maskmaterial->GetAlphaMask());
}

TEST_F(TerrainTest, EditsOfOneFrameUploadOnce)
{
    auto terrain = Make(256, 256);
    // A first round of edit and refresh gets the heights texture made, so that the second round
    // has an existing texture to update in part.
    world->RefreshTerrains();
    terrain->SetHeight(10, 10, 0.5f);
    world->RefreshTerrains();
    auto texture = terrain->material->GetTexture(3);
    ASSERT_NE(texture, nullptr);
    // Both materials must hold the same heights texture in slot 3, so that one upload serves the
    // two.
    EXPECT_EQ(texture, terrain->maskmaterial->GetTexture(3));
    render.Run();
    // Drops the calls of the setup; otherwise they would be searched along with those of the two
    // edits.
    twins.Clear();

    terrain->SetHeight(10, 10, 0.25f);
    terrain->SetHeight(20, 5, 0.75f);
    world->RefreshTerrains();
    render.Run();
    const auto uploads = Matching(twins.Lines(), "RenderTexture::SetSubPixels");
    // The heights texture gets the merged rectangle (10, 5)-(20, 10) once.
    int heightcopies = 0;
    // Both corners are included, so the size is 20 - 10 + 1 = 11 by 10 - 5 + 1 = 6, placed at (10,
    // 5). Matching the full argument text leaves out uploads of other rectangles.
    for (const auto& call : twins.Calls())
        if (call.operation == "RenderTexture::SetSubPixels" && call.arguments == "0 0 11 6 10 5 0 0")
            ++heightcopies;
    EXPECT_EQ(heightcopies, 1) << testing::PrintToString(uploads);
}

TEST_F(TerrainTest, RefreshWithNothingMarkedPostsNothing)
{
    auto terrain = Make(128, 128);
    // The new terrain's own pending work has to go out first, or the Refresh under test would have
    // something to post.
    world->RefreshTerrains();
    render.Run();
    twins.Clear();
    terrain->Refresh();
    render.Run();
    EXPECT_THAT(twins.Lines(), testing::IsEmpty());
}

TEST_F(TerrainTest, ScalingRebuildsEveryNormalAtTheNextRefresh)
{
    auto terrain = Make(64, 64);
    Shape(*terrain, [](int i, int) { return float(i) / 64.0f; });
    world->RefreshTerrains();
    const Vec3 before = terrain->GetNormal(10, 10);
    // Neighbouring heights differ by 1/64, so stretching by 64 makes the rise 1 per texel. The
    // normal is then (-1, 1, 0) divided by the square root of 2.
    terrain->SetScale(1.0f, 64.0f, 1.0f);
    EXPECT_EQ(terrain->GetNormal(10, 10), before) << "normals change only at the refresh";
    world->RefreshTerrains();
    const Vec3 after = terrain->GetNormal(10, 10);
    // Slope 1 in 1 after the vertical stretch: a 45-degree normal within the map's 8 bits.
    EXPECT_NEAR(after.x, -0.7071f, 0.01f);
    EXPECT_NEAR(after.y, 0.7071f, 0.01f);
}

TEST_F(TerrainTest, LayerTablesReachTheTwin)
{
    auto terrain = Make(64, 64);
    auto grass = CreateMaterial(), rock = CreateMaterial();
    terrain->AddLayer(grass);
    terrain->AddLayer(rock);
    terrain->SetLayerScale(1, 200.0f);
    terrain->SetLayerTextureMapping(1, TERRAINMAPPING_TRILINEAR);
    world->RefreshTerrains();
    // Per layer: the width of its material's texture (1024 for a material without textures) over the layer's scale.
    auto twin = terrain->GetRenderTerrain().get();
    const auto lines = RenderLinesOf(twin);
    // The first layer keeps the default scale of 400, giving 1024 / 400 = 2.56; the second gives
    // 1024 / 200 = 5.12. ElementsAre also demands that each table is sent just once, in this
    // order, however many setters ran before the refresh.
    EXPECT_THAT(Matching(lines, "RenderTerrain::"),
                testing::ElementsAre("RenderTerrain::SetLayerMaterials " + Address(grass->rendermaterial.get()) + " " +
                                         Address(rock->rendermaterial.get()),
                                     "RenderTerrain::SetLayerScales 2.56 5.12", "RenderTerrain::SetLayerMappings 0 2"));
}

TEST_F(TerrainTest, StaticTerrainIgnoresEdits)
{
    auto terrain = Make(64, 64);
    terrain->AddLayer(CreateMaterial());
    terrain->SetLayerWeight(0, 2, 2, 0.5f, true);
    // This height is set before Staticize and must survive it; the 0.25 written to the same texel
    // afterwards must not replace it.
    terrain->SetHeight(1, 1, 0.5f);
    terrain->Staticize();
    EXPECT_EQ(terrain->normalmap, nullptr);
    EXPECT_EQ(terrain->weightmap, nullptr);
    terrain->SetHeight(1, 1, 0.25f);
    terrain->SetLayerWeight(0, 3, 3, 1.0f, true);
    terrain->SetTileHidden(4, 4, true);
    EXPECT_NEAR(terrain->GetHeight(1, 1), 0.5f, HalfStep);
    // Weights can still be queried although the weight map is gone. Texel (3, 3) was not painted
    // before Staticize, so it still reads 0.
    EXPECT_EQ(terrain->GetLayerWeight(0, 3, 3), 0.0f);
    EXPECT_FALSE(terrain->GetTileHidden(4, 4));
    // A static terrain can be neither copied nor instantiated; both calls return null.
    EXPECT_EQ(terrain->Copy(world, true, false), nullptr);
    EXPECT_EQ(terrain->Instantiate(world, true, false), nullptr);
}

TEST_F(TerrainTest, StaticizeWithPaintPendingDoesNotRaise)
{
    auto terrain = Make(64, 64);
    terrain->AddLayer(CreateMaterial());
    // The refresh clears the marks left by setup, so the weight painted next is the one still
    // pending when Staticize runs.
    world->RefreshTerrains();
    terrain->SetLayerWeight(0, 2, 2, 0.5f, true);
    // The weights are still marked: they are uploaded before the compressed texture replaces them.
    EXPECT_EQ(ErrorOf([&] { terrain->Staticize(); }), "");
    EXPECT_NE(terrain->material->GetTexture(7), nullptr);
}

TEST_F(TerrainTest, CopyKeepsLayersNotMaps)
{
    auto terrain = Make(128, 64);
    auto grass = CreateMaterial();
    terrain->AddLayer(grass);
    terrain->SetLayerScale(0, 50.0f);
    terrain->SetHeight(3, 3, 0.5f);
    // The source now has both a raised height and a fill with layer 0, and neither may reach the
    // copy.
    terrain->Fill(0);
    auto copy = std::dynamic_pointer_cast<Terrain>(terrain->Copy(world, true, false));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->resolution, iVec2(128, 64));
    EXPECT_EQ(copy->CountLayers(), 1);
    EXPECT_EQ(copy->GetLayerScale(0), 50.0f);
    EXPECT_EQ(copy->FindLayer(grass), 0);
    EXPECT_EQ(copy->GetHeight(3, 3), 0.0f);
    EXPECT_EQ(copy->materialmap, nullptr);
    EXPECT_NE(copy->GetCollider(), terrain->GetCollider()) << "each terrain patches its own physics shape";
}

TEST_F(TerrainTest, InstanceSharesHeightsWithItsOwnTwin)
{
    auto terrain = Make(128, 128);
    terrain->SetHeight(3, 3, 0.5f);
    auto instance = std::dynamic_pointer_cast<Terrain>(terrain->Instantiate(world, true, false));
    ASSERT_NE(instance, nullptr);
    // An instance points at the same height map and material as its source, unlike a copy, which
    // starts flat. The render twin and patches are its own, and its patches must refer to its own
    // twin rather than the source's.
    EXPECT_EQ(instance->heightmap, terrain->heightmap);
    EXPECT_EQ(instance->material, terrain->material);
    EXPECT_NE(instance->GetRenderTerrain(), terrain->GetRenderTerrain());
    ASSERT_EQ(instance->patches.size(), 4u);
    EXPECT_EQ(instance->patches[3]->GetParent(), instance);
    EXPECT_EQ(instance->patches[3]->GetRenderModel()->terrain.lock().get(), instance->GetRenderTerrain().get());
    EXPECT_NEAR(instance->GetHeight(3, 3), 0.5f, HalfStep);
}

TEST_F(TerrainTest, RectanglesPastTheEdgeAreClamped)
{
    auto terrain = Make(64, 64);
    // Gives the terrain a height map before the rectangles are applied to it.
    terrain->SetHeight(1, 1, 0.5f);
    world->RefreshTerrains();
    // Rectangles reaching past the grid must neither raise nor write outside it.
    EXPECT_EQ(ErrorOf([&] {
                  // The rectangles cover each way of leaving the grid: past the low edge, past the
                  // high edge, over both at once, and, from (70, 70), starting wholly outside. The
                  // refresh runs inside the same call because that is where the marked regions are
                  // used.
                  terrain->InvalidateHeights(-10, 60, 100, 100);
                  terrain->InvalidateAlphaMap(-5, -5, 1000, 3);
                  terrain->InvalidateMaterialMap(70, 70, 5, 5);
                  terrain->InvalidateVisibility(-3, -3, 2, 2);
                  terrain->UpdateNormals(-100, -100, 1000, 1000);
                  terrain->UpdateLayerMaps(-1, -1, 500, 500);
                  world->RefreshTerrains();
              }),
              "");
}
