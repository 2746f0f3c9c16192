#include "SceneLuaSupport.h"

#include "scene/Lod.h"
#include "scene/Model.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::HasSubstr;

namespace
{
    using ModelLuaTest = SceneLuaTest;

    TEST_F(ModelLuaTest, LevelsAndMeshesCountAsScriptsExpect)
    {
        EXPECT_EQ(Eval<int>("local m = CreateModel(world) return m:AddLod()"), 2);
        EXPECT_EQ(Eval<int>("local m = CreateModel(world) m:AddLod() return #m.lods"), 2);
        EXPECT_TRUE(Eval<bool>("local m = CreateModel(world) local mesh = m:AddMesh() "
                               "return m.lods[1].meshes[1] == mesh"));
        EXPECT_EQ(Eval<int>("return ANIMATION_LOOP + ANIMATION_ONCE * 10 + ANIMATION_STOP * 100"), 210);
        // The level list cannot be replaced, and absurd levels are refused.
        EXPECT_THAT(ErrorOf("local m = CreateModel(world) m.lods = {}"), testing::Not(testing::IsEmpty()));
        EXPECT_THAT(ErrorOf("local m = CreateModel(world) m:AddMesh(CreateMesh(), 100000000)"),
                    HasSubstr("Invalid level of detail."));
    }

    TEST_F(ModelLuaTest, FactoriesTakeTheirFormsAndCastsAnswerNil)
    {
        EXPECT_TRUE(Eval<bool>("return CreateBox(nil) ~= nil"));
        EXPECT_THAT(ErrorOf("CreateBox(world, 1, 2)"), testing::Not(testing::IsEmpty()));
        EXPECT_TRUE(Eval<bool>("return Model(CreatePivot(world)) == nil"));
        EXPECT_TRUE(Eval<bool>("local b = CreateBox(world) return Model(b) ~= nil"));
        EXPECT_FALSE(Eval<bool>("local m = CreateModel(world) return m:Animate('missing')"));
        EXPECT_TRUE(Eval<bool>("return ModelClass.new() ~= nil"));
        EXPECT_TRUE(Eval<bool>("return ModelBase(CreatePivot(world)) == nil"));
        EXPECT_TRUE(Eval<bool>("local m = CreateModel(world) m.skeleton = nil return m.skeleton == nil"));
    }
}
