/*
 * Checks how a terrain keeps its painted layers. Each texel has four slots: layer ids in
 * materialmap and, slot for slot, byte weights in alphamap; layermap and weightmap are derived
 * from these two when the terrain is refreshed or UpdateLayerMaps is called. The fixture gives
 * each test a new 64 x 64 terrain, and the tests paint it and compare the unpacked texels. For the
 * tests that load maps from disk, MapLoader both writes and reads a small image format, and a
 * LoaderInstalled must be alive while the load runs.
 */
#include "TerrainTestSupport.h"

#include "../support/TempFolder.h"

#include "image/Material.h"
#include "image/Pixmap.h"
#include "assets/GameEngine.h"
#include "assets/Loader.h"
#include "core/Stream.h"
#include "io/Buffer.h"

#include <fstream>

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;

namespace
{
    // Reads the test's own image files: "TMAP", then format, width and height as 32-bit values, then the bytes.
    class MapLoader : public Core::Loader
    {
    public:
        // An asset that is no Pixmap, or a wrong tag, is refused before the pixmap is touched. The
        // four tag bytes are consumed by the check, which leaves the stream at the format field.
        bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags) override
        {
            auto pixmap = std::dynamic_pointer_cast<Pixmap>(asset);
            if (!pixmap || stream->ReadString(4) != String("TMAP"))
                return false;
            // The three declarators are initialized from left to right, so the reads follow the
            // order of the fields in the file.
            const int format = stream->ReadInt(), width = stream->ReadInt(), height = stream->ReadInt();
            pixmap->format = TextureFormat(format);
            pixmap->size = iVec2(width, height);
            // One block per texel and four bytes per block describe an uncompressed image,
            // whatever format number the file holds.
            pixmap->blocks = pixmap->size;
            pixmap->blocksize = 1;
            pixmap->bytesperblock = 4;
            // The sides are widened before the product, so it cannot overflow an int. A 64 x 64
            // map takes 16384 bytes.
            pixmap->pixels = CreateBuffer(uint64_t(width) * uint64_t(height) * 4);
            // A file that ends early fails the load here, after the pixmap's fields have already
            // been set.
            return stream->Read(pixmap->pixels->Data(), pixmap->pixels->GetSize()) == pixmap->pixels->GetSize();
        }

        // Values go out in the machine's own byte order. On a little-endian machine a fill of
        // 0x000000FF becomes the bytes 255, 0, 0, 0 for each texel, which is full weight in slot
        // 0.
        static void Write(const std::string& path, int format, int width, int height, uint32_t fill)
        {
            std::ofstream file(path, std::ios::binary);
            file.write("TMAP", 4);
            for (int value : {format, width, height})
                file.write(reinterpret_cast<const char*>(&value), 4);
            for (int n = 0; n < width * height; ++n)
                file.write(reinterpret_cast<const char*>(&fill), 4);
        }
    };

    // Installs the loader for the test's lifetime.
    class LoaderInstalled
    {
    public:
        LoaderInstalled() { Core::GetGameEngine()->textureloaders.push_back(loader); }
        ~LoaderInstalled()
        {
            auto& list = Core::GetGameEngine()->textureloaders;
            // Compares pointers, so just this object's loader goes and the others keep their
            // order.
            list.erase(std::remove(list.begin(), list.end(), loader), list.end());
        }

    private:
        // Initialized before the constructor's body runs, so the list never receives a null
        // loader.
        std::shared_ptr<Core::Loader> loader = std::make_shared<MapLoader>();
    };

    // Unpacks a texel with the lowest byte first, so that element n is slot n: 0x00000201 gives
    // {1, 2, 0, 0}.
    std::array<int, 4> Bytes(uint32_t texel)
    {
        return {int(texel & 0xFF), int(texel >> 8 & 0xFF), int(texel >> 16 & 0xFF), int(texel >> 24)};
    }

    class TerrainLayerTest : public TerrainTest
    {
    protected:
        void SetUp() override
        {
            // Leaves SetUp when the base fixture failed, so that no terrain is made without what
            // it set up.
            ASSERT_NO_FATAL_FAILURE(TerrainTest::SetUp());
            terrain = Make(64, 64);
        }

        // Ids and Weights need their map to exist. The material map stays null until something
        // paints or loads it, so a test must do that first.
        std::array<int, 4> Ids(int x, int y) { return Bytes(terrain->materialmap->ReadPixel(x, y)); }
        std::array<int, 4> Weights(int x, int y) { return Bytes(terrain->alphamap->ReadPixel(x, y)); }

        void AddLayers(int count)
        {
            for (int n = 0; n < count; ++n)
                terrain->AddLayer(CreateMaterial());
        }

        std::shared_ptr<Terrain> terrain;
    };
}

TEST_F(TerrainLayerTest, FirstPaintMakesBothMaps)
{
    AddLayers(1);
    // 0.5 x 255 is 127.5, stored as 128. Reading the weight back therefore gives 128/255 and not
    // exactly 0.5.
    terrain->SetLayerWeight(0, 5, 5, 0.5f, true);
    ASSERT_NE(terrain->materialmap, nullptr);
    ASSERT_NE(terrain->alphamap, nullptr);
    // Layer 0 has id 0, the same value as an unused slot, so the weights alone show that it was
    // painted.
    EXPECT_EQ(Ids(5, 5), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Weights(5, 5), (std::array<int, 4>{128, 0, 0, 0}));
    EXPECT_EQ(terrain->GetLayerWeight(0, 5, 5), 128.0f / 255.0f);
    // A texel off the terrain reads as weight 0 and raises no error.
    EXPECT_EQ(terrain->GetLayerWeight(0, -1, 5), 0.0f);
}

TEST_F(TerrainLayerTest, ConstrainedPaintingMakesRoom)
{
    AddLayers(4);
    terrain->SetLayerWeight(1, 3, 3, 0.5f, true);
    terrain->SetLayerWeight(2, 3, 3, 0.5f, true);
    // 0.6 x 255 is 153. The 102 that remain are shared by layers 1 and 2, which were equal, so
    // each gets 51 and the sum stays 255.
    terrain->SetLayerWeight(3, 3, 3, 0.6f, true);
    EXPECT_EQ(Ids(3, 3), (std::array<int, 4>{1, 2, 3, 0}));
    EXPECT_EQ(Weights(3, 3), (std::array<int, 4>{51, 51, 153, 0}));
    // Full weight leaves nothing for the others: their slots are emptied and layer 3 moves to slot
    // 0.
    terrain->SetLayerWeight(3, 3, 3, 1.0f, true);
    EXPECT_EQ(Ids(3, 3), (std::array<int, 4>{3, 0, 0, 0}));
    EXPECT_EQ(Weights(3, 3), (std::array<int, 4>{255, 0, 0, 0}));
}

TEST_F(TerrainLayerTest, FifthLayerReplacesTheLightest)
{
    AddLayers(5);
    const float weights[] = {0.4f, 0.3f, 0.1f, 0.2f};
    // With the last argument false the other layers keep their weights, so all four slots fill
    // with the values listed.
    for (int layer = 0; layer < 4; ++layer)
        terrain->SetLayerWeight(layer, 7, 7, weights[layer], false);
    // A zero weight for a layer the texel does not hold must not push out one that it does.
    terrain->SetLayerWeight(4, 7, 7, 0.0f, false);
    EXPECT_EQ(Ids(7, 7), (std::array<int, 4>{0, 1, 2, 3}));
    // Layer 2 is the lightest at 0.1. Layer 4 takes over its slot 2 in place, and the other slots
    // do not move.
    terrain->SetLayerWeight(4, 7, 7, 0.5f, false);
    EXPECT_EQ(Ids(7, 7), (std::array<int, 4>{0, 1, 4, 3}));
    EXPECT_EQ(Weights(7, 7)[2], 128);
}

TEST_F(TerrainLayerTest, RepaintingTheSameWeightMarksNothing)
{
    AddLayers(1);
    terrain->SetLayerWeight(0, 5, 5, 0.5f, true);
    // Empties the list of terrains waiting for a refresh, so an entry found below could come only
    // from the second paint.
    world->RefreshTerrains();
    terrain->SetLayerWeight(0, 5, 5, 0.5f, true);
    EXPECT_TRUE(world->refreshterrains.empty());
}

TEST_F(TerrainLayerTest, SlopeAndHeightConstraintsLimitTheWeight)
{
    AddLayers(2);
    terrain->SetLayerSlopeConstraints(0, 30.0f, 60.0f, 10.0f);
    // A slope per column: the texel x has slope 5 x degrees (heights from the tangent, unit scale).
    terrain->SetScale(1.0f, 1.0f, 1.0f);
    const struct
    {
        // The range 30 to 60 fades over 10 degrees on both sides: 25 lies halfway between 20 and
        // 30 and 65 halfway between 60 and 70, hence 0.5 for both.
        float slope, limit;
    } cases[] = {{15, 0}, {25, 0.5f}, {45, 1}, {65, 0.5f}, {75, 0}};
    int row = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.slope);
        // 57.29578 is degrees per radian. At unit scale the tangent is the height gained per
        // texel: 45 degrees rises by 1.
        const float rise = std::tan(c.slope / 57.29578f);
        for (int i = 0; i < 64; ++i)
            terrain->SetHeight(i, row, 0.01f + rise * float(i) / 64.0f * 0.0f + rise * float(i));
        terrain->SetLayerWeight(0, 20, row, 1.0f, true);
        EXPECT_NEAR(terrain->GetLayerWeight(0, 20, row), c.limit, 0.02f);
        // Rows 10, 15, 20, 25 and 30 are used, so the heights of one case do not border on
        // another's.
        row += 5;
    }
    // Heights: (NaN, 2, 1) blocks above 3 and fades from 2 to 3.
    terrain->SetLayerHeightConstraints(1, NAN, 2.0f, 1.0f);
    terrain->SetScale(1.0f, 10.0f, 1.0f);
    auto flat = Make(64, 64);
    flat->AddLayer(CreateMaterial());
    flat->SetLayerHeightConstraints(0, NAN, 2.0f, 1.0f);
    flat->SetScale(1.0f, 10.0f, 1.0f);
    // The limits apply to scaled heights: 0.1 x 10 is 1, below the fade; 0.25 x 10 is 2.5, halfway
    // through it; 0.35 x 10 is 3.5, above it.
    const struct
    {
        float height, limit;
    } heights[] = {{0.1f, 1}, {0.25f, 0.5f}, {0.35f, 0}};
    int x = 1;
    for (const auto& h : heights)
    {
        SCOPED_TRACE(h.height);
        flat->SetHeight(x, 1, h.height);
        flat->SetLayerWeight(0, x, 1, 1.0f, true);
        EXPECT_NEAR(flat->GetLayerWeight(0, x, 1), h.limit, 0.01f);
        x += 10;
    }
}

TEST_F(TerrainLayerTest, LayerIndexRangeAndLimit)
{
    // A layer without a material still takes an index. Indices 0 to 254 are handed out, and the
    // next AddLayer returns -1.
    for (int n = 0; n < 255; ++n)
        ASSERT_EQ(terrain->AddLayer(nullptr), n);
    EXPECT_EQ(terrain->AddLayer(CreateMaterial()), -1);
    EXPECT_EQ(ErrorOf([&] { terrain->GetLayerScale(255); }), "Index out of range.");
    EXPECT_EQ(ErrorOf([&] { terrain->GetLayerScale(-1); }), "Index out of range.");
    EXPECT_EQ(ErrorOf([&] { terrain->SetLayerWeight(300, 1, 1, 1.0f, true); }), "Index out of range.");
    EXPECT_EQ(ErrorOf([&] { terrain->Fill(255); }), "Index out of range.");
}

TEST_F(TerrainLayerTest, GetLayersSkipsLayerZero)
{
    AddLayers(5);
    terrain->SetLayerWeight(0, 2, 2, 0.5f, false);
    // Both layers have the same weight here, but id 0 cannot be told from an empty slot, so only
    // layer 4 is listed.
    terrain->SetLayerWeight(4, 2, 2, 0.5f, false);
    EXPECT_THAT(terrain->GetLayers(2, 2), ElementsAre(4));
}

TEST_F(TerrainLayerTest, GpuMapsKeepTheFourHeaviestOfACell)
{
    AddLayers(7);
    // Six layers over the four corners of cell (10, 10).
    terrain->SetLayerWeight(1, 10, 10, 0.9f, false);
    terrain->SetLayerWeight(2, 10, 10, 0.1f, false);
    terrain->SetLayerWeight(3, 11, 10, 0.8f, false);
    terrain->SetLayerWeight(4, 11, 10, 0.2f, false);
    terrain->SetLayerWeight(5, 10, 11, 0.7f, false);
    terrain->SetLayerWeight(6, 11, 11, 0.6f, false);
    // The heaviest weights per layer are 0.9, 0.8, 0.7 and 0.6 for layers 1, 3, 5 and 6. Layers 2
    // and 4, at 0.1 and 0.2, find no slot.
    terrain->UpdateLayerMaps(10, 10, 1, 1);
    EXPECT_EQ(Bytes(terrain->layermap->ReadPixel(10, 10)), (std::array<int, 4>{1, 3, 5, 6}));
    // Corner (10, 10) keeps layer 1 only (layer 2 is dropped) and is renormalized to full weight.
    EXPECT_EQ(Bytes(terrain->weightmap->ReadPixel(20, 20)), (std::array<int, 4>{255, 0, 0, 0}));
    // The weight map has two texels per cell each way, one for each corner, so corner (11, 10) is
    // at (21, 20). Its layer 3 sits in slot 1 of the cell.
    EXPECT_EQ(Bytes(terrain->weightmap->ReadPixel(21, 20)), (std::array<int, 4>{0, 255, 0, 0}));
    EXPECT_EQ(Bytes(terrain->weightmap->ReadPixel(21, 21)), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST_F(TerrainLayerTest, SetMaterialClearsLayersAndTheIndex)
{
    auto grass = CreateMaterial(), rock = CreateMaterial();
    terrain->AddLayer(grass);
    terrain->AddLayer(rock);
    terrain->SetMaterial(nullptr);
    EXPECT_EQ(terrain->CountLayers(), 0);
    EXPECT_EQ(terrain->FindLayer(rock), -1) << "a removed layer must not be found";
    // Nothing has been painted in this test, yet the alpha map must exist by now and hold zero
    // weights.
    EXPECT_EQ(Weights(1, 1), (std::array<int, 4>{0, 0, 0, 0}));
    terrain->SetMaterial(rock);
    EXPECT_EQ(terrain->FindLayer(rock), 0);
    EXPECT_EQ(Weights(1, 1), (std::array<int, 4>{255, 0, 0, 0}));
    // Replacing a layer's material must update the lookup both ways: the new one is found and the
    // old one is not.
    terrain->SetLayerMaterial(0, grass);
    EXPECT_EQ(terrain->FindLayer(grass), 0);
    EXPECT_EQ(terrain->FindLayer(rock), -1);
}

TEST_F(TerrainLayerTest, NonFiniteWeightsAreRefused)
{
    AddLayers(1);
    terrain->SetLayerWeight(0, 1, 1, NAN, false);
    terrain->SetLayerWeight(0, 1, 1, INFINITY, true);
    // A refused weight must return before the maps are made, with or without the constraint.
    EXPECT_EQ(terrain->materialmap, nullptr);
}

TEST_F(TerrainLayerTest, LoadedMapsAreTheTerrainsOwn)
{
    TempFolder folder;
    // Declared after the folder, so the loader is removed before the folder goes.
    LoaderInstalled loader;
    const std::string path = folder.Path("alpha.tmap");
    MapLoader::Write(path, TEXTURE_RGBA, 64, 64, 0x000000FFu);
    auto other = Make(64, 64);
    ASSERT_TRUE(terrain->LoadAlphamap(WString::FromUtf8Lossy(path)));
    // The same path is loaded twice on purpose: if both terrains held one pixmap, the paint below
    // would show in both.
    ASSERT_TRUE(other->LoadAlphamap(WString::FromUtf8Lossy(path)));
    EXPECT_NE(terrain->alphamap, other->alphamap);
    AddLayers(2);
    terrain->SetLayerWeight(1, 4, 4, 1.0f, true);
    EXPECT_EQ(Bytes(other->alphamap->ReadPixel(4, 4)), (std::array<int, 4>{255, 0, 0, 0}))
        << "painting one terrain must not change the other";
    const std::string small = folder.Path("small.tmap");
    MapLoader::Write(small, TEXTURE_RGBA, 32, 32, 0);
    // A map must have the terrain's own size; 32 x 32 does not fit 64 x 64.
    EXPECT_FALSE(terrain->LoadAlphamap(WString::FromUtf8Lossy(small)));
    EXPECT_FALSE(terrain->LoadMaterialMap(WString::FromUtf8Lossy(path))) << "the material map is format 41";
    const std::string ids = folder.Path("ids.tmap");
    MapLoader::Write(ids, 41, 64, 64, 0x00000201u);
    ASSERT_TRUE(terrain->LoadMaterialMap(WString::FromUtf8Lossy(ids)));
    EXPECT_EQ(Ids(9, 9), (std::array<int, 4>{1, 2, 0, 0}));
}

TEST_F(TerrainLayerTest, MaterialMapLoadAloneRebuildsTheGpuMaps)
{
    AddLayers(3);
    terrain->SetLayerWeight(2, 6, 6, 1.0f, true);
    // Builds the GPU maps from the painted state first, so the later change from 2 to 1 proves a
    // second rebuild.
    world->RefreshTerrains();
    EXPECT_EQ(Bytes(terrain->layermap->ReadPixel(6, 6))[0], 2);
    // Only the material map changes: the GPU maps follow at the next refresh all the same.
    terrain->materialmap->WritePixel(6, 6, 1u);
    // WritePixel changes the pixmap directly, so the terrain has to be told which rectangle is out
    // of date.
    terrain->InvalidateMaterialMap(6, 6, 1, 1);
    world->RefreshTerrains();
    EXPECT_EQ(Bytes(terrain->layermap->ReadPixel(6, 6))[0], 1);
}
