/*
 * Runs short Lua scripts to check that shader families and post effects can be loaded, created and
 * inspected from a script.
 */
#include "ImageAssetFixture.h"

#include "image/PostEffect.h"
#include "image/ShaderFamily.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class ShaderFamilyLuaTest : public ImageLuaTest
    {
    };
}

TEST_F(ShaderFamilyLuaTest, FamiliesAndPostEffectsLoadFromScripts)
{
    Write("Shaders/Empty.fam", R"({"shaderfamily": {"static": {}}})");
    EXPECT_TRUE(Result<bool>("return LoadShaderFamily('Shaders/Empty.fam') ~= nil"));
    // A failed load reaches the script as nil and not as a Lua error.
    EXPECT_TRUE(Result<bool>("return LoadShaderFamily('Shaders/None.fam', LOAD_QUIET) == nil"));
    EXPECT_TRUE(Result<bool>("return ShaderFamilyClass.new() ~= nil"));
    EXPECT_TRUE(Result<bool>("return type(LoadShaderFamily('Shaders/Empty.fam'):debug()) == 'table'"));

    Write("fx.json", R"({"posteffect": {"subpasses": []}})");
    EXPECT_TRUE(Result<bool>("return LoadPostEffect('fx.json') ~= nil"));
    // The new effect comes from no file, so "strength" is a field the script itself adds and reads
    // back.
    EXPECT_EQ(Result<int>("local e = PostEffectClass.new() e.strength = 3 return e.strength"), 3);
}
