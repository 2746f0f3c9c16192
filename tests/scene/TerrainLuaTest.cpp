/*
 * Runs the terrain's Lua binding through scripts and checks the results from C++. Layer indices
 * count from one in Lua, while texel coordinates still start at zero. Scripts leave their results
 * in global variables, which later Eval calls read, so each script has to run before the checks
 * that follow it.
 */
#include "SceneLuaSupport.h"

#include "scene/Terrain.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    using TerrainLuaTest = SceneLuaTest;
}

TEST_F(TerrainLuaTest, LayersCountFromOne)
{
    lua->script(R"(
        terrain = CreateTerrain(world, 64)
        mat = CreateMaterial()
        first = terrain:AddLayer(mat)
        terrain:Fill(1)
        empty = #terrain:GetLayers(0, 0)
        second = terrain:AddLayer(CreateMaterial())
        terrain:SetLayerWeight(2, 0, 0, 0.5)
        layers = terrain:GetLayers(0, 0)
        terrain:SetLayerHeightConstraints(1, 0, 0.5, 0.1)
        slope = terrain:GetLayerSlopeConstraints(1)
        height = terrain:GetLayerHeightConstraints(1)
    )");
    // The first layer is 1 here, where the C++ AddLayer returns 0.
    EXPECT_EQ(Eval<int>("return first"), 1);
    EXPECT_EQ(Eval<int>("return empty"), 0) << "layer 1 is id 0, which reads as empty";
    EXPECT_EQ(Eval<int>("return second"), 2);
    EXPECT_EQ(Eval<int>("return #layers"), 1);
    EXPECT_EQ(Eval<int>("return layers[1]"), 2);
    // No slope constraint was set, so these are the defaults: 0 to 90 degrees with a fade of 10.
    EXPECT_EQ(Eval<Vec3>("return slope"), Vec3(0, 90, 10));
    EXPECT_NEAR(Eval<Vec3>("return height").y, 0.5f, 1e-6f);
    EXPECT_EQ(Eval<float>("return terrain:GetLayerScale(1)"), 400.0f);
    EXPECT_NEAR(Eval<float>("return terrain:GetLayerWeight(2, 0, 0)"), 128.0f / 255.0f, 1e-6f);
    // Reading the weight of a layer that does not exist gives 0, whereas SetLayerWeight raises an
    // error.
    EXPECT_EQ(Eval<float>("return terrain:GetLayerWeight(9, 0, 0)"), 0.0f);
}

TEST_F(TerrainLuaTest, LayerIndicesOutsideTheListRaise)
{
    // With a single layer, 0 and 2 are the nearest indices outside the valid range on either side.
    lua->script("terrain = CreateTerrain(world, 64) terrain:AddLayer(CreateMaterial())");
    for (const char* code : {"terrain:GetLayerScale(0)", "terrain:GetLayerScale(2)", "terrain:Fill(0)",
                             "terrain:SetLayerWeight(2, 1, 1, 1)", "terrain:SetLayerTextureMapping(-1, 0)"})
        EXPECT_NE(ErrorOf(code).find("Index out of range."), std::string::npos) << code;
}

TEST_F(TerrainLuaTest, FactoryFormsAndResolution)
{
    // An unsupported size gives nil and raises no error.
    EXPECT_TRUE(Eval<bool>("return CreateTerrain(world, 100) == nil"));
    EXPECT_EQ(Eval<iVec2>("return CreateTerrain(world, 512, 256).resolution"), iVec2(512, 256));
    EXPECT_EQ(Eval<iVec2>("return CreateTerrain(world, iVec2(128, 64)).resolution"), iVec2(128, 64));
    EXPECT_EQ(Eval<int>("return TERRAINMAPPING_TRILINEAR"), 2);
    EXPECT_NE(ErrorOf("TerrainClass.new()"), "") << "a terrain without a size cannot be made";
}

TEST_F(TerrainLuaTest, HeightsAndElevationForms)
{
    lua->script(R"(
        terrain = CreateTerrain(world, 64)
        terrain:SetScale(1, 10, 1)
        terrain:SetHeight(33, 33, 0.5)
        terrain:SetHeight(2, 2, 0 / 0)
        terrain:SetTileHidden(iVec2(4, 4), true)
    )");
    EXPECT_NEAR(Eval<float>("return terrain:GetHeight(33, 33)"), 0.5f, 1.0f / 1024.0f);
    EXPECT_NEAR(Eval<float>("return terrain:GetElevation(33, 33)"), 5.0f, 0.01f);
    // The terrain is centred on the origin, so world x and z of 1 fall on texel 1 + 32 = 33, the
    // one raised above.
    EXPECT_NEAR(Eval<float>("return terrain:GetElevation(1, 0, 1)"), 5.0f, 0.01f) << "three numbers: a world position";
    // 0 / 0 is NaN in Lua. It must leave the height at 0, and the normal at the neighbouring texel
    // (3, 3) must still point straight up.
    EXPECT_EQ(Eval<float>("return terrain:GetHeight(2, 2)"), 0.0f);
    EXPECT_TRUE(Eval<bool>("return terrain:GetNormal(iVec2(3, 3)).y == 1"));
    auto terrain = lua->get<std::shared_ptr<Terrain>>("terrain");
    EXPECT_TRUE(terrain->GetTileHidden(4, 4));
}
