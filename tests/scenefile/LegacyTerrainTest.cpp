/*
 * Builds scene files with LegacyWriter, imports them through the fixture's Load, and checks the
 * terrain entity that comes out: its resolution and scale, heights, painted layers and layer
 * constraints. Material files are written to the temporary folder before Load, so they exist when
 * the import runs. Grids are stored row by row, so the tests set index y * 64 + x and then query
 * the terrain with x first.
 */
#include "LegacyTestSupport.h"

#include "image/Material.h"
#include "scene/Terrain.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class LegacyTerrainTest : public LegacyImportTest
    {
    protected:
        // Returns the first entity in the scene's list that casts to Terrain, or null when there
        // is none, which the test without a terrain relies on.
        std::shared_ptr<Terrain> TerrainOf(const LegacyScene& scene)
        {
            for (const auto& entity : scene.entities)
                if (auto terrain = std::dynamic_pointer_cast<Terrain>(entity))
                    return terrain;
            return nullptr;
        }

        // A layer material file beside a texture path that does not exist.
        std::string LayerTexture(const std::string& name)
        {
            // Just the .mat file is written, yet the .dds path is returned, so a layer gets its
            // material by going from the texture path to the file with the same base name.
            folder.Write(name + ".mat", R"({"material": {"color": [1, 1, 1, 1]}})");
            return folder.Path(name + ".dds");
        }
    };

    TEST_F(LegacyTerrainTest, HeightsScaleBySpacingAndHeightScale)
    {
        const struct
        {
            int version;
            float spacing[3];
            float top;
            Vec3 scale;
        } cases[] = {
            {17, {1, 300, 1}, 300.0f, Vec3(1, 1, 1)}, // no spacing before 18: 1, 300, 1
            {18, {2, 50, 0.5f}, 50.0f, Vec3(2, 1, 0.5f)},
            {43, {1, 10, 1}, 10.0f, Vec3(1, 1, 1)},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE("version " + std::to_string(c.version));
            LegacyWriter writer(c.version);
            writer.terrain.n = 64;
            std::copy(std::begin(c.spacing), std::end(c.spacing), writer.terrain.spacing);
            writer.terrain.heights.assign(64 * 64, 0);
            writer.terrain.heights[5 * 64 + 3] = 65535;
            writer.terrain.heights[7 * 64 + 9] = 32768;
            const auto import = Load(writer);
            ASSERT_TRUE(import.loaded);
            const auto terrain = TerrainOf(*import.scene);
            ASSERT_TRUE(terrain);
            EXPECT_EQ(terrain->name, WString(u"terrain"));
            EXPECT_EQ(terrain->resolution, iVec2(64, 64));
            EXPECT_TRUE(Near(terrain->GetScale(false), c.scale));
            // Heights are stored at half precision.
            EXPECT_NEAR(terrain->GetHeight(3, 5), c.top, c.top * 1e-3f);
            // 32768 / 65535 is just over one half, so with a spacing of 300 the height is about
            // 150.002, well inside the tolerance of 0.3.
            EXPECT_NEAR(terrain->GetHeight(9, 7), c.top * 0.5f, c.top * 1e-3f);
            // The swapped coordinates must read zero, which catches an import that mixes up rows
            // and columns.
            EXPECT_EQ(terrain->GetHeight(5, 3), 0.0f);
        }
    }

    TEST_F(LegacyTerrainTest, NoTerrainBeforeVersion17OrWithResolutionZero)
    {
        // At version 16 the writer leaves out the terrain section, while at 17 it writes one that
        // holds just the resolution 0.
        for (int version : {16, 17})
        {
            LegacyWriter writer(version);
            writer.terrain.n = 0;
            const auto import = Load(writer);
            ASSERT_TRUE(import.loaded);
            EXPECT_FALSE(TerrainOf(*import.scene));
        }
    }

    TEST_F(LegacyTerrainTest, LayersArePaintedFromTheAlphaMaps)
    {
        // The layouts differ: version 40 adds an int between the layers and the alpha maps, and 43
        // adds fog fields to the settings.
        for (int version : {24, 40, 43})
        {
            SCOPED_TRACE("version " + std::to_string(version));
            LegacyWriter writer(version);
            LegacyTerrain& t = writer.terrain;
            t.n = 64;
            t.heights.assign(64 * 64, 0);
            t.layers[0].textures[0] = LayerTexture("grass");
            // File layer 1 names no texture and has no material: it makes no terrain layer.
            t.layers[2].textures[0] = LayerTexture("rock");
            t.layers[8].textures[0] = LayerTexture("sand");
            t.alpha[0].assign(64 * 64 * 4, 0);
            // A texel has four bytes, one per file layer. Byte 2 at column 1, row 1 belongs to
            // file layer 2, which becomes terrain layer 1 because file layer 1 is dropped;
            // likewise file layer 8 becomes terrain layer 2.
            t.alpha[0][(1 * 64 + 1) * 4 + 2] = 255;
            t.alpha[0][(2 * 64 + 2) * 4 + 2] = 128;
            // Layer 0 is painted everywhere whatever its bytes say.
            t.alpha[0][(3 * 64 + 3) * 4 + 0] = 0;
            const auto import = Load(writer);
            ASSERT_TRUE(import.loaded);
            const auto terrain = TerrainOf(*import.scene);
            ASSERT_TRUE(terrain);
            ASSERT_EQ(terrain->CountLayers(), 3);
            EXPECT_EQ(terrain->GetLayerMaterial(0)->path, RealPath(WString(folder.Path("grass.mat"))));
            EXPECT_NEAR(terrain->GetLayerWeight(0, 3, 3), 1.0f, 1e-3f);
            EXPECT_NEAR(terrain->GetLayerWeight(0, 40, 50), 1.0f, 1e-3f);
            EXPECT_NEAR(terrain->GetLayerWeight(1, 1, 1), 1.0f, 1e-3f);
            EXPECT_NEAR(terrain->GetLayerWeight(1, 2, 2), 128.0f / 255.0f, 2e-2f);
            EXPECT_EQ(terrain->GetLayerWeight(1, 5, 5), 0.0f);
            // Alpha map 2 is absent: file layers 8 to 11 are not painted at all.
            for (int y = 0; y < 64; y += 9)
                for (int x = 0; x < 64; x += 7)
                    EXPECT_EQ(terrain->GetLayerWeight(2, x, y), 0.0f);
        }
    }

    TEST_F(LegacyTerrainTest, SlopeAndHeightConstraintsLimitThePaint)
    {
        LegacyWriter writer(43);
        LegacyTerrain& t = writer.terrain;
        t.n = 64;
        t.spacing[1] = 100;
        t.heights.assign(64 * 64, 0);
        // The right half of the terrain is a plateau 50 units high.
        for (int y = 0; y < 64; ++y)
            for (int x = 32; x < 64; ++x)
                t.heights[size_t(y) * 64 + size_t(x)] = 32768;
        t.layers[0].textures[0] = LayerTexture("base");
        t.layers[1].textures[0] = LayerTexture("snow");
        // The plateau lies at 32768 / 65535 * 100, about 50, inside the range 40 to 1000, while
        // the ground at 0 lies below it.
        t.layers[1].height[0] = 40;
        t.layers[1].height[1] = 1000;
        t.alpha[0].assign(64 * 64 * 4, 0);
        // File layer 1 is painted at full strength over the whole map, so the zero weight expected
        // at column 10 comes from the height limit and not from the paint.
        for (size_t texel = 0; texel < 64 * 64; ++texel)
            t.alpha[0][texel * 4 + 1] = 255;
        const auto import = Load(writer);
        ASSERT_TRUE(import.loaded);
        const auto terrain = TerrainOf(*import.scene);
        ASSERT_TRUE(terrain);
        EXPECT_EQ(terrain->GetLayerWeight(1, 10, 10), 0.0f);
        EXPECT_NEAR(terrain->GetLayerWeight(1, 50, 10), 1.0f, 1e-3f);
        EXPECT_TRUE(Near(terrain->GetLayerHeightConstraints(1), Vec3(40, 1000, 0)));
    }
}
