// Twin operations that only keep a value or pass it on: a skeleton's slot and the batch that keeps its twin, a
// node's hidden state through its parents and its kept values, and a light that stays static, takes its far range
// as its clear value and keeps the descriptor it was sent.

#include "../support/RecordingRenderThread.h"

#include "render/RenderLight.h"
#include "render/RenderModel.h"
#include "render/RenderSkeleton.h"
#include "render/RenderWorld.h"
#include "assets/GameEngineInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Vornek;

TEST(RenderTwinOperations, ASkeletonTakesItsSlotAndIsKeptToTheEndOfTheBatch)
{
    Testing::RecordingRenderThread renderthread;
    auto& manager = *Core::GetGameEngine()->renderingthread;
    auto skeleton = std::make_shared<Render::RenderSkeleton>();
    EXPECT_EQ(skeleton->index, -1) << "no slot before SetIndex";

    skeleton->SetIndex(3);
    // SetIndex does not look for an earlier entry. It lists the twin again, so after 3 and 5 the
    // batch holds two equal pointers while the index holds only 5.
    skeleton->SetIndex(5);
    EXPECT_EQ(skeleton->index, 5) << "the later slot";
    EXPECT_EQ(std::count(manager.batchobjects.begin(), manager.batchobjects.end(), skeleton), 2)
        << "listed once a call";
    // The batch's list holds shared pointers, so a listed twin outlives its other owners until
    // EndUpdate empties the list.
    manager.EndUpdate();
    EXPECT_TRUE(manager.batchobjects.empty()) << "the batch's end lets go of them";
}

TEST(RenderTwinOperations, ANodeIsHiddenBelowAHiddenParentAndKeepsItsAuxValues)
{
    Testing::RecordingRenderThread renderthread;
    auto world = std::make_shared<Render::RenderWorld>();
    auto top = std::make_shared<Render::RenderNode>(1);
    auto middle = std::make_shared<Render::RenderNode>(1);
    auto leaf = std::make_shared<Render::RenderNode>(1);
    middle->SetParent(top);
    leaf->SetParent(middle);
    EXPECT_FALSE(leaf->GetHidden());
    // Only top's own flag changes here, so leaf's answer has to come from top by way of middle.
    top->SetHidden(true);
    EXPECT_TRUE(leaf->GetHidden()) << "two levels below a hidden node";
    EXPECT_TRUE(middle->GetHidden());
    // Top is shown again so that leaf's own flag is the only one set. Middle's answer then shows
    // that hiding works downwards only.
    top->SetHidden(false);
    leaf->SetHidden(true);
    EXPECT_TRUE(leaf->GetHidden());
    EXPECT_FALSE(middle->GetHidden()) << "a hidden kid hides nothing above it";

    leaf->SetWorld(world);
    // Whatever the earlier calls queued is flushed first, so the emptiness check below speaks for
    // SetAuxIndex and SetAuxCount alone.
    world->FlushNodeUpdates(nullptr);
    leaf->SetAuxIndex(4);
    leaf->SetAuxCount(9);
    EXPECT_TRUE(world->modifiednodes.empty()) << "the index and count change no record";
    leaf->SetAuxFlag(true);
    EXPECT_EQ(std::count(world->modifiednodes.begin(), world->modifiednodes.end(), leaf), 1);
    EXPECT_TRUE(leaf->GetAuxFlag());
    EXPECT_EQ(leaf->GetAuxIndex(), 4);
    EXPECT_EQ(leaf->GetAuxCount(), 9);
    leaf->EmptyHook();

    auto patch = std::make_shared<Render::RenderModel>();
    patch->SetPatch(6, 11);
    EXPECT_EQ(patch->GetPatch(), iVec2(6, 11));
}

TEST(RenderTwinOperations, AStaticLightStaysStaticAndItsFarRangeIsItsClearValue)
{
    Testing::RecordingRenderThread renderthread;
    auto world = std::make_shared<Render::RenderWorld>();
    auto light = std::make_shared<Render::RenderLight>();
    light->Initialize(world, 1);
    LightDescriptor sent;
    sent.type = 1;
    sent.range = Vec2(0.5f, 30.0f);
    sent.renderid = 77;
    // The received descriptor keeps the sent values whole, while the light's own descriptor does
    // not take over the render id. 77 serves to tell the two apart.
    light->SetDescriptor(sent);
    EXPECT_EQ(light->GetReceivedDescriptor().renderid, 77) << "kept as it came";
    EXPECT_NE(light->GetDescriptor().renderid, 77) << "the twin keeps its own render id";

    // With the list flushed, the count of 1 below can only come from SetRange, which also puts the
    // far range 40 into the clear colour's y.
    world->FlushNodeUpdates(nullptr);
    light->SetRange(0.5f, 40.0f);
    EXPECT_EQ(light->GetClearColor().y, 40.0f);
    EXPECT_EQ(std::count(world->modifiednodes.begin(), world->modifiednodes.end(), light), 1);

    light->SetStatic(true);
    // Passing false does not undo the earlier true, so the move to x = 5 must not reach the target
    // matrix.
    light->SetStatic(false);
    Mat4 moved;
    moved.t = Vec4(5, 0, 0, 1);
    light->SetMatrix(moved, Vec3(5, 0, 0), Quat(), Vec3(1.0f), Vec4(1.0f), Vec3(), Vec3());
    EXPECT_NE(light->GetTargetMatrix().t.x, 5.0f) << "a second call leaves the light static";

    auto probe = std::make_shared<Render::RenderLight>();
    // This one gets type 0 and no world, where the light above got type 1. Its clear colour is
    // read before SetRange, so the check holds for whatever value Initialize left.
    probe->Initialize(nullptr, 0);
    const float before = probe->GetClearColor().y;
    probe->SetRange(0.1f, 25.0f);
    EXPECT_EQ(probe->GetClearColor().y, before) << "a probe's clear colour is its own";
}
