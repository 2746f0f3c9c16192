/*
 * Drives models from Lua snippets and compares the answers with what C++ sees. Eval runs a snippet
 * and converts what it returns, while ErrorOf gives the message of one that fails. Globals set
 * through lua->script stay for later snippets of the same test. Scripts count levels and meshes
 * from 1, C++ from 0.
 */
#include "SceneLuaSupport.h"

#include "scene/Lod.h"
#include "scene/Model.h"
#include "scene/Skeleton.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::HasSubstr;

namespace
{
    using ModelLuaTest = SceneLuaTest;

    TEST_F(ModelLuaTest, LevelsAndMeshesCountAsScriptsExpect)
    {
        // A new model already has one level, so the first AddLod answers 2.
        EXPECT_EQ(Eval<int>("local m = CreateModel(world) return m:AddLod()"), 2);
        EXPECT_EQ(Eval<int>("local m = CreateModel(world) m:AddLod() return #m.lods"), 2);
        EXPECT_TRUE(Eval<bool>("local m = CreateModel(world) local mesh = m:AddMesh() "
                               "return m.lods[1].meshes[1] == mesh"));
        // The factors put the three constants into separate decimal digits: 210 stands for loop 0,
        // once 1 and stop 2.
        EXPECT_EQ(Eval<int>("return ANIMATION_LOOP + ANIMATION_ONCE * 10 + ANIMATION_STOP * 100"), 210);
        // The level list cannot be replaced, and absurd levels are refused.
        EXPECT_THAT(ErrorOf("local m = CreateModel(world) m.lods = {}"), testing::Not(testing::IsEmpty()));
        EXPECT_THAT(ErrorOf("local m = CreateModel(world) m:AddMesh(CreateMesh(), 100000000)"),
                    HasSubstr("Invalid level of detail."));
    }

    // Level and mesh lists read as arrays (length, index, ipairs) and refuse every write.
    TEST_F(ModelLuaTest, LevelListsReadAsArraysButRefuseWrites)
    {
        lua->script("m = CreateModel(world) mesh = m:AddMesh() m:AddLod()");
        EXPECT_EQ(Eval<int>("return #m.lods"), 2);
        // One mesh on the first level and none on the second add up to 1; ipairs also has to stop
        // after the second level.
        EXPECT_EQ(Eval<int>("local n = 0 for _, lod in ipairs(m.lods) do n = n + #lod.meshes end return n"), 1);
        EXPECT_TRUE(Eval<bool>("return m.lods[1].meshes[1] == mesh and m.lods[3] == nil"));
        for (const char* write : {"m.lods[1] = nil", "m.lods[3] = m.lods[1]", "m.lods[1].meshes[1] = nil",
                                  "m.lods[1].meshes[2] = mesh", "m.lods[1].meshes = {}"})
            EXPECT_THAT(ErrorOf(write), testing::Not(testing::IsEmpty())) << write;
        // A refused write must leave the lists as they were, so the same model is fetched and
        // counted in C++.
        const auto model = Eval<std::shared_ptr<Model>>("return m");
        ASSERT_EQ(model->lods.size(), 2u);
        EXPECT_EQ(model->lods[0]->meshes.size(), 1u);
        EXPECT_TRUE(model->lods[1]->meshes.empty());
    }

    TEST_F(ModelLuaTest, DebugTablesAddTheLevelsAndTheSkeleton)
    {
        lua->script("m = CreateModel(world) m:AddLod() m.note = 'x' info = m:debug()");
        EXPECT_TRUE(Eval<bool>("return #info.lods == 2 and info.lods[2] == m.lods[2] and info.skeleton == nil"));
        EXPECT_TRUE(Eval<bool>("return info.note == 'x' and info.name == ''") ) << "the entity's entries stay";
        auto model = Eval<std::shared_ptr<Model>>("return m");
        auto skeleton = CreateSkeleton(world);
        model->SetSkeleton(skeleton);
        lua->set("skeleton", skeleton);
        // debug() is called again because info was taken before the skeleton was set.
        EXPECT_TRUE(Eval<bool>("return m:debug().skeleton == skeleton"));
    }

    TEST_F(ModelLuaTest, FactoriesTakeTheirFormsAndCastsAnswerNil)
    {
        EXPECT_TRUE(Eval<bool>("return CreateBox(nil) ~= nil"));
        // A box takes three sizes; giving two of them is an error rather than a box with a default
        // depth.
        EXPECT_THAT(ErrorOf("CreateBox(world, 1, 2)"), testing::Not(testing::IsEmpty()));
        // Calling Model or ModelBase casts an entity: a pivot gives nil instead of an error, while
        // a box counts as a model.
        EXPECT_TRUE(Eval<bool>("return Model(CreatePivot(world)) == nil"));
        EXPECT_TRUE(Eval<bool>("local b = CreateBox(world) return Model(b) ~= nil"));
        EXPECT_FALSE(Eval<bool>("local m = CreateModel(world) return m:Animate('missing')"));
        EXPECT_TRUE(Eval<bool>("return ModelClass.new() ~= nil"));
        EXPECT_TRUE(Eval<bool>("return ModelBase(CreatePivot(world)) == nil"));
        EXPECT_TRUE(Eval<bool>("local m = CreateModel(world) m.skeleton = nil return m.skeleton == nil"));
    }
}
