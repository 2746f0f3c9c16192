// What render twins send their culling twins, seen from the culling side once the commands have run.

#include "CullingTestSupport.h"

#include "render/RenderMesh.h"
#include "render/RenderModel.h"
#include "render/RenderNode.h"
#include "render/RenderWorld.h"

#include <gtest/gtest.h>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Only the translation column is set, with w at 1; the rest stays as a default Mat4 has it.
    Mat4 Translation(const Vec3& position)
    {
        Mat4 m;
        m.t = Vec4(position, 1.0f);
        return m;
    }

    void Move(Render::RenderNode& node, const Vec3& position)
    {
        node.SetMatrix(Translation(position), position, Quat(), Vec3(1.0f), Vec4(1.0f), Vec3(), Vec3());
    }
}

TEST(RenderNodeCulling, SyncTransformDrawsTheNewestTransformAndHandsItToTheCullingTwin)
{
    InlineCullingThread thread;
    auto world = std::make_shared<Render::RenderWorld>();
    auto node = std::make_shared<Render::RenderNode>(1);
    node->SetWorld(world);
    // Settles the node at the origin, so the next move has a known start to interpolate from.
    Move(*node, Vec3(0, 0, 0));
    node->Update(1.0f);
    // Clearing the motion list and raising the frame count start a new frame. The move to x = 2
    // then blends from x = 0, and Update(0.5f) draws it halfway, at x = 1.
    world->ClearMotionList();
    ++world->framecount;
    Move(*node, Vec3(2, 0, 0));
    node->Update(0.5f);
    ASSERT_EQ(node->GetRenderMatrix().t.xyz(), Vec3(1, 0, 0));
    // Runs the commands of both moves first, so that they cannot write the twin after it is reset
    // below.
    thread.Pass();
    Culling::CullingNode& twin = *node->cullingnode;
    // The culling side drifted from the drawn node (as a twin does between a move and its next command).
    twin.matrix = Mat4();
    twin.position = Vec3();

    node->SyncTransform();
    EXPECT_EQ(node->GetRenderMatrix().t.xyz(), Vec3(2, 0, 0));
    // If the old start were still kept, half a step would draw x = 1 again.
    node->Update(0.5f);
    EXPECT_EQ(node->GetRenderMatrix().t.xyz(), Vec3(2, 0, 0)) << "nothing left to interpolate from";
    EXPECT_EQ(twin.position, Vec3()) << "the twin changes only when the command runs";
    thread.Pass();
    EXPECT_EQ(twin.position, Vec3(2, 0, 0));
    EXPECT_EQ(twin.matrix.t.xyz(), Vec3(2, 0, 0));
}

TEST(RenderModelCulling, LevelsAndTheirDistanceReachTheCullingModelAsTheRenderModelTakesThem)
{
    InlineCullingThread thread;
    auto model = std::make_shared<Render::RenderModel>();
    // The cast is unchecked: it relies on a render model's culling twin being a CullingModel.
    auto culled = std::static_pointer_cast<Culling::CullingModel>(model->cullingnode);
    auto near = std::make_shared<Render::RenderMesh>(), far = std::make_shared<Render::RenderMesh>();

    // Level 3 comes first, so the list has to grow past levels 1 and 2, which stay empty. Level 64
    // must not make it grow further.
    model->AddMesh(far, 3);
    model->AddMesh(near, 0);
    model->AddMesh(near, 64);
    model->SetLodDistance(0, 25.0f);
    // Index 1 is not set, so it must come out as 0 between 25 and 7.
    model->SetLodDistance(2, 7.0f);
    // A new model already has one level, so the untouched size is 1, not 0.
    EXPECT_EQ(culled->lods.size(), 1u) << "nothing changes before the commands run";
    thread.Pass();
    ASSERT_EQ(culled->lods.size(), 4u) << "an absurd level is refused on the render side";
    EXPECT_EQ(culled->lods[0], (std::vector<std::shared_ptr<Culling::CullingSurface>>{near->cullingsurface}));
    EXPECT_TRUE(culled->lods[1].empty());
    EXPECT_TRUE(culled->lods[2].empty());
    EXPECT_EQ(culled->lods[3], (std::vector<std::shared_ptr<Culling::CullingSurface>>{far->cullingsurface}));
    EXPECT_EQ(culled->loddistances, (std::vector<float>{25.0f, 0.0f, 7.0f}));

    // Clear leaves one empty level, as in a new model, rather than no levels.
    model->Clear();
    thread.Pass();
    ASSERT_EQ(culled->lods.size(), 1u);
    EXPECT_TRUE(culled->lods[0].empty());
}
