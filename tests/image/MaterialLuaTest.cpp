/*
 * Drives materials from Lua scripts and checks the values that come back, which covers the
 * argument handling of the binding: slot numbers counted from one, optional arguments and
 * overloads. The fixture's Lua state keeps its globals between calls, so later snippets of a test
 * can use what an earlier one created.
 */
#include "ImageAssetFixture.h"

#include "image/Material.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class MaterialLuaTest : public ImageLuaTest
    {
    };
}

TEST_F(MaterialLuaTest, SlotsAreOneBasedAndAnythingButATextureClearsOne)
{
    // Without a slot argument the texture goes to the first slot.
    lua->script("mat = CreateMaterial() tex = CreateTexture(TEXTURE_2D, 4, 4)"
                "mat:SetTexture(tex) mat:SetTexture(tex, TEXTURE_NORMAL)");
    EXPECT_TRUE(Result<bool>("return mat:GetTexture(1) == tex and mat:GetTexture(2) == tex and mat.texture[2] == tex"));
    EXPECT_TRUE(Result<bool>("mat:SetTexture(CreatePixmap(2, 2), 2) return mat:GetTexture(2) == nil"));
    EXPECT_NE(ErrorOf("mat:GetTexture()"), "");
    // Sixteen slots counted from one end at 16, so 17 raises an error.
    EXPECT_NE(ErrorOf("mat:GetTexture(17)"), "");
    EXPECT_EQ(Result<int>("return TEXTURE_OCCLUSION"), 6);
}

TEST_F(MaterialLuaTest, SettersAndGettersReachTheMaterial)
{
    EXPECT_EQ(Result<float>("local m = CreateMaterial() m:SetMetalness(0.25) return m:GetMetalness()"), 0.25f);
    EXPECT_EQ(Result<float>("local m = CreateMaterial() m:SetRoughness(0.5) return m:GetRoughness()"), 0.5f);
    EXPECT_TRUE(Result<bool>("local m = CreateMaterial() m:SetTransparent(true) return m:GetTransparent()"));
    // The colour is given as three numbers, as a Vec4 and as four numbers; a form the binding did
    // not accept would raise an error and fail the snippet.
    EXPECT_TRUE(Result<bool>("local m = CreateMaterial() m:SetColor(1, 0, 0) m:SetColor(Vec4(0, 1, 0, 1))"
                           "m:SetColor(0, 0, 1, 0.5) m:SetDisplacement(0.5) m:SetTessellation(true) m:SetAlphaMask(true)"
                           "return m:GetShaderFamily() == nil"));
    Write("m.mat", R"({"material": {"roughness": 0.125}})");
    EXPECT_EQ(Result<float>("return LoadMaterial('m.mat', LOAD_QUIET):GetRoughness()"), 0.125f);
    EXPECT_TRUE(Result<bool>("return LoadMaterial('m.mat').path ~= ''"));
}
