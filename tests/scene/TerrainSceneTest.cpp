/*
 * Saves a terrain into a JSON entry plus a binary stream, loads the pair into a new terrain and
 * compares the two. The entry holds size, layers and, for each stored map, a record with its
 * position and data size; the map bytes themselves go to the stream. Materials travel through the
 * Map object: Save fills savedmaterials, and Load resolves layer indices against materials. A
 * loading terrain must already exist with the right size, and the tests rewind the stream before a
 * Load that follows a Save. The later tests feed Load malformed records and check that it raises
 * nothing and falls back to defaults.
 */
#include "TerrainTestSupport.h"

#include "image/Material.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "scene/Model.h"
#include "scenefile/Map.h"

#include <cstring>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class TerrainSceneTest : public TerrainTest
    {
    protected:
        // A 256 x 256 terrain with heights, three painted layers (one material without a file) and holes.
        std::shared_ptr<Terrain> Painted()
        {
            auto terrain = Make(256, 256);
            // Heights run from 0 to 255/512, just under 0.5; texel (10, 2), for example, gets
            // 76/512.
            Shape(*terrain, [](int i, int j) { return float((i * 7 + j * 3) % 256) / 512.0f; });
            material = CreateMaterial();
            terrain->AddLayer(material);
            // A layer without a material must still keep its place, so that the indices of the
            // layers after it do not shift on loading.
            terrain->AddLayer(nullptr);
            terrain->AddLayer(CreateMaterial());
            terrain->SetLayerScale(0, 100.0f);
            terrain->SetLayerTextureMapping(2, TERRAINMAPPING_TRILINEAR);
            terrain->SetLayerHeightConstraints(2, NAN, 2.0f, 1.0f);
            terrain->SetLayerSlopeConstraints(1, 5.0f, 80.0f, 3.0f);
            // Cycles through the three layers and the weights 0.25, 0.5, 0.75 and 1. Since 37 is
            // odd, n * 37 takes a different value modulo 256 for each n here, so no texel is
            // painted twice. For n = 5, layer 2 gets weight 0.5 at (185, 55).
            for (int n = 0; n < 200; ++n)
                terrain->SetLayerWeight(n % 3, (n * 37) % 256, (n * 11) % 256, 0.25f + float(n % 4) * 0.25f, false);
            // Hides tiles 64 to 127 by 0 to 63, which is exactly one whole 64 x 64 patch: column
            // 1, row 0.
            for (int i = 0; i < 64; ++i)
                for (int j = 0; j < 64; ++j)
                    terrain->SetTileHidden(64 + i, j, true);
            // One lone hole in column 0, row 3 gives patch 3 a hidden count without hiding the
            // patch as a whole.
            terrain->SetTileHidden(3, 200, true);
            return terrain;
        }

        std::shared_ptr<BufferStream> Stream() { return CreateBufferStream(CreateBuffer(0)); }

        // The ASSERT lines leave only this helper, not the calling test. They stop it before a
        // null map is dereferenced, and the equal sizes make the one length given to memcmp valid
        // for both buffers.
        static void ExpectSameBytes(const std::shared_ptr<Pixmap>& a, const std::shared_ptr<Pixmap>& b)
        {
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            ASSERT_EQ(a->pixels->GetSize(), b->pixels->GetSize());
            EXPECT_EQ(std::memcmp(a->pixels->Data(), b->pixels->Data(), size_t(a->pixels->GetSize())), 0);
        }

        // Layer 0's material, kept by Painted so that a test can check that loading gives back the
        // same object.
        std::shared_ptr<Material> material;
    };
}

// With no edits the entry holds just the size and an empty layer list, and not a single byte goes
// to the stream.
TEST_F(TerrainSceneTest, FlatTerrainSavesSizeAndNoMaps)
{
    auto terrain = Make(128, 64);
    nlohmann::json entry;
    Map map;
    auto data = Stream();
    ASSERT_TRUE(terrain->Save(entry, data, map, 0));
    EXPECT_EQ(entry["terrain"], nlohmann::json::parse(R"({"size": [128, 64], "layers": []})"));
    EXPECT_EQ(data->GetSize(), 0u);
}

TEST_F(TerrainSceneTest, RoundTripKeepsEverything)
{
    auto terrain = Painted();
    nlohmann::json entry;
    Map map;
    auto data = Stream();
    ASSERT_TRUE(terrain->Save(entry, data, map, 0));
    const auto& layers = entry["terrain"]["layers"];
    ASSERT_EQ(layers.size(), 3u);
    // Material indices count from 1, so 1 means the first saved material. A layer without a
    // material has no such key at all.
    EXPECT_EQ(layers[0]["material"], 1);
    EXPECT_FALSE(layers[1].contains("material"));
    // An unset limit is NaN in memory. JSON has no NaN, so it is stored as null and must come back
    // as NaN.
    EXPECT_EQ(layers[2]["heightconstraints"], nlohmann::json::parse("[null, 2.0, 1.0]"));

    Map loading;
    // Handing over the saved list makes index 1 resolve to the very object that was saved, which
    // the pointer comparison below relies on.
    loading.materials = map.savedmaterials;
    auto loaded = CreateTerrain(world, entry["terrain"]["size"][0].get<int>(), entry["terrain"]["size"][1].get<int>());
    data->Seek(0);
    ASSERT_TRUE(loaded->Load(entry, data, loading, 0));
    ASSERT_EQ(loaded->CountLayers(), 3);
    EXPECT_EQ(loaded->GetLayerMaterial(0), material);
    EXPECT_EQ(loaded->GetLayerMaterial(1), nullptr);
    EXPECT_EQ(loaded->GetLayerScale(0), 100.0f) << "scales are read back";
    EXPECT_EQ(loaded->GetLayerTextureMapping(2), TERRAINMAPPING_TRILINEAR) << "mappings are read back";
    EXPECT_EQ(loaded->GetLayerSlopeConstraints(1), Vec3(5.0f, 80.0f, 3.0f));
    const Vec3 heightlimits = loaded->GetLayerHeightConstraints(2);
    // NaN is unequal even to itself, so this component needs isnan instead of a comparison of the
    // whole vector.
    EXPECT_TRUE(std::isnan(heightlimits.x));
    EXPECT_EQ(heightlimits.y, 2.0f);
    ExpectSameBytes(terrain->heightmap, loaded->heightmap);
    ExpectSameBytes(terrain->materialmap, loaded->materialmap);
    ExpectSameBytes(terrain->alphamap, loaded->alphamap);
    ExpectSameBytes(terrain->visibilitymap, loaded->visibilitymap);
    // What the maps imply follows them: bounds, holes in picking and the per-patch counts.
    EXPECT_EQ(loaded->GetBounds(BOUNDS_LOCAL).max.y, terrain->GetBounds(BOUNDS_LOCAL).max.y);
    EXPECT_EQ(loaded->hiddencounts, terrain->hiddencounts);
    // Patches are stored column by column with four to a column, so column 1, row 0 is index 1 * 4
    // + 0 = 4, the patch hidden completely.
    EXPECT_TRUE(loaded->patches[4]->GetHidden());
    PickInfo info;
    // Texel (74, 10), inside the hidden block, lies at local (-53.5, -117.5).
    EXPECT_FALSE(loaded->Pick(Vec3(-53.5f, 5, -117.5f), Vec3(-53.5f, -5, -117.5f), info, 0, true, false, nullptr, nullptr))
        << "a loaded hole is not picked";
    // Twenty units to the left is texel (54, 10), outside the hidden block. This hit shows that
    // the miss above came from the hole and not from a badly placed ray.
    EXPECT_TRUE(loaded->Pick(Vec3(-73.5f, 5, -117.5f), Vec3(-73.5f, -5, -117.5f), info, 0, true, false, nullptr, nullptr));
    // Tile (3, 200) is the only hole in patch 3, so showing it again must bring a count restored
    // by loading from 1 down to 0.
    loaded->SetTileHidden(3, 200, false);
    EXPECT_EQ(loaded->hiddencounts[3], 0);
    world->RefreshTerrains();
    for (size_t p = 0; p < loaded->patches.size(); ++p)
        EXPECT_EQ(loaded->patches[p]->GetBounds(BOUNDS_LOCAL).max.y, terrain->patches[p]->GetBounds(BOUNDS_LOCAL).max.y);
}

TEST_F(TerrainSceneTest, TwoTerrainsReadTheirOwnMaps)
{
    auto first = Make(64, 64), second = Make(64, 64);
    first->SetHeight(1, 1, 0.25f);
    second->SetHeight(1, 1, 0.75f);
    nlohmann::json a, b;
    Map map;
    auto data = Stream();
    // Both terrains write into one stream, so the second map lies behind the first. Each entry
    // must record its own place, or both loads would read the same heights.
    first->Save(a, data, map, 0);
    second->Save(b, data, map, 0);
    auto one = Make(64, 64), two = Make(64, 64);
    data->Seek(0);
    one->Load(a, data, map, 0);
    data->Seek(0);
    two->Load(b, data, map, 0);
    EXPECT_NEAR(one->GetHeight(1, 1), 0.25f, HalfStep);
    EXPECT_NEAR(two->GetHeight(1, 1), 0.75f, HalfStep);
}

// Map records of hostile files: sizes that do not match the map, and places outside the data block.
TEST_F(TerrainSceneTest, MapRecordsThatDoNotFitAreSkipped)
{
    auto terrain = Make(64, 64);
    terrain->SetHeight(5, 5, 0.5f);
    nlohmann::json entry;
    Map map;
    auto data = Stream();
    terrain->Save(entry, data, map, 0);
    const nlohmann::json good = entry["terrain"]["heightmap"];
    const uint64_t size = good["datasize"].get<uint64_t>();
    // Position and size are JSON values so that a case can also hold the wrong type. The "far past
    // the end" case targets overflow: 2^64 - 5 plus size wraps round to size - 5, which looks as
    // if it fitted the block.
    const struct
    {
        const char* name;
        nlohmann::json position, datasize;
    } cases[] = {{"one byte more", 0, size + 1},
                 {"one byte less", 0, size - 1},
                 {"huge", 0, uint64_t(1) << 62},
                 {"past the end", 1, size},
                 {"far past the end", ~uint64_t(0) - 4, size},
                 {"negative place", -8, size},
                 {"fractional size", 0, double(size) + 0.5},
                 {"text", "0", size}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy of the good entry, so only the two replaced fields
        // can make Load skip the map.
        nlohmann::json hostile = entry;
        hostile["terrain"]["heightmap"]["position"] = c.position;
        hostile["terrain"]["heightmap"]["datasize"] = c.datasize;
        auto loaded = Make(64, 64);
        data->Seek(0);
        EXPECT_EQ(ErrorOf([&] { loaded->Load(hostile, data, map, 0); }), "");
        EXPECT_EQ(loaded->heightmap, nullptr) << "the map is skipped, not partly read";
    }
}

TEST_F(TerrainSceneTest, LayerRecordsOfTheWrongKindKeepDefaults)
{
    auto terrain = Make(64, 64);
    auto entry = nlohmann::json::parse(R"({"terrain": {"size": [64, 64], "layers": [
        {"material": 4, "slopeconstraints": [1, "x", 3], "heightconstraints": [1, 2], "scale": "big", "mapping": 7},
        {"material": {"path": 3}},
        5,
        {"material": 1.9}
    ], "heightmap": [1, 2]}})");
    Map map;
    map.materials = {CreateMaterial(), CreateMaterial(), CreateMaterial()};
    EXPECT_EQ(ErrorOf([&] { terrain->Load(entry, Stream(), map, 0); }), "");
    // The bare 5 is no layer record and is dropped, so four entries give three layers and the last
    // entry becomes layer 2.
    ASSERT_EQ(terrain->CountLayers(), 3);
    EXPECT_EQ(terrain->GetLayerMaterial(0), nullptr) << "material 4 of 3";
    // Constraints of the right length are taken element by element: only the text in the middle
    // falls back, to 90. The height constraints have two elements instead of three, so none of
    // them is used.
    EXPECT_EQ(terrain->GetLayerSlopeConstraints(0), Vec3(1.0f, 90.0f, 3.0f));
    EXPECT_TRUE(std::isnan(terrain->GetLayerHeightConstraints(0).x));
    EXPECT_EQ(terrain->GetLayerScale(0), 400.0f);
    EXPECT_EQ(terrain->GetLayerTextureMapping(0), TERRAINMAPPING_HORIZONTAL);
    // A fractional material index is cut to its whole part: 1.9 becomes 1, the first material.
    // Mappings are stricter, as the next test shows.
    EXPECT_EQ(terrain->GetLayerMaterial(2), map.materials[0]);
}

// A layer's material index and mapping written as 1.0 and 2.0 are the integers 1 and 2; a mapping with a fraction is
// no mapping and leaves the default.
TEST_F(TerrainSceneTest, LayerIntegersWrittenWithAZeroFractionAreThoseIntegers)
{
    Map map;
    map.materials = {CreateMaterial(), CreateMaterial(), CreateMaterial()};
    const struct
    {
        const char* layer;
        int mapping;
    } cases[] = {{R"({"material": 1, "mapping": 2})", TERRAINMAPPING_TRILINEAR},
                 {R"({"material": 1.0, "mapping": 2.0})", TERRAINMAPPING_TRILINEAR},
                 {R"({"material": 1e0, "mapping": 1E0})", TERRAINMAPPING_VERTICAL},
                 {R"({"material": 1.0, "mapping": 1.5})", TERRAINMAPPING_HORIZONTAL}};
    // Loads a plain integer 1 as the reference, so the cases compare against what Load itself
    // makes of that index.
    const auto expected = [&] {
        auto terrain = Make(64, 64);
        auto entry = nlohmann::json::parse(R"({"terrain": {"size": [64, 64], "layers": [{"material": 1}]}})");
        terrain->Load(entry, Stream(), map, 0);
        return terrain->GetLayerMaterial(0);
    }();
    // Without this check, null on both sides would let the material comparisons pass.
    ASSERT_NE(expected, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.layer);
        auto terrain = Make(64, 64);
        // The layer is pasted in as text because the spelling matters: the parser stores 1 as an
        // integer but 1.0 and 1e0 as floating-point numbers.
        auto entry = nlohmann::json::parse(std::string(R"({"terrain": {"size": [64, 64], "layers": [)") + c.layer +
                                           "]}}");
        EXPECT_EQ(ErrorOf([&] { terrain->Load(entry, Stream(), map, 0); }), "");
        ASSERT_EQ(terrain->CountLayers(), 1);
        EXPECT_EQ(terrain->GetLayerMaterial(0), expected);
        EXPECT_EQ(terrain->GetLayerTextureMapping(0), c.mapping);
    }
}
