// A cell is sent its contents every frame while its nodes move in it. Sent what it holds, it keeps its nodes and
// what it filed of them; sent anything else (other nodes, another order, other counts), it takes the new contents.
// Either way each view lists the render twins of the nodes it is offered, in the cell's order.

#include "CellScene.h"

#include "culling/CameraVisibilityList.h"
#include "culling/CullingModel.h"
#include "culling/CullingOctreeNode.h"
#include "culling/VisibilityList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // The render twins a view of the scene listed, in order.
    std::vector<Render::RenderNode*> Listed(CellScene& scene)
    {
        Culling::VisibilityList visibility;
        auto list = scene.camera.culled->Cull(scene.world, scene.buffer, visibility);
        return list ? list->nodes : std::vector<Render::RenderNode*>{};
    }

    // The ids a cell filed for a surface, in any shadow class, in order.
    std::vector<uint16_t> Filed(Culling::CullingOctreeNode& cell, const std::shared_ptr<Culling::CullingSurface>& surface)
    {
        std::vector<uint16_t> ids;
        for (auto& batches : cell.batches)
            if (const auto found = batches.find(surface); found != batches.end())
                ids.insert(ids.end(), found->second.ids.begin(), found->second.ids.end());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
}

TEST(CellContents, ACellKeepsContentsSentAgainAndTakesChangedOnes)
{
    CellScene scene;
    TestModel a(5, Vec3(2, 2, 20), scene.mesh), b(6, Vec3(4, 2, 30), scene.mesh), c(7, Vec3(6, 2, 40), scene.mesh);
    Render::RenderNode *ta = a.rendertwin.get(), *tb = b.rendertwin.get(), *tc = c.rendertwin.get();
    using Nodes = std::vector<std::shared_ptr<Culling::CullingNode>>;
    struct Step
    {
        const char* what;
        // Run before the contents are sent.
        void (*before)(TestModel& a, TestModel& b, TestModel& c);
        Nodes held;
        int32_t count;
        std::vector<Render::RenderNode*> listed;
        // The ids the cell filed for the mesh, and which nodes it keeps apart as occlusion culled.
        std::vector<uint16_t> filed;
        Nodes occluding;
    };
    const auto none = [](TestModel&, TestModel&, TestModel&) {};
    const std::vector<Step> steps{
        {"first contents", none, {a.culled, b.culled}, 2, {ta, tb}, {5, 6}, {}},
        {"the same again", none, {a.culled, b.culled}, 2, {ta, tb}, {5, 6}, {}},
        {"the same, one node moved out of view",
         [](TestModel&, TestModel& b, TestModel&) { b.culled->SetBounds(BoxAround(Vec3(4, 2, -30), 0.5f), 1); },
         {a.culled, b.culled},
         2,
         {ta},
         {5, 6},
         {}},
        {"a node added, the other back in view",
         [](TestModel&, TestModel& b, TestModel&) { b.culled->SetBounds(BoxAround(Vec3(4, 2, 30), 0.5f), 1); },
         {a.culled, b.culled, c.culled},
         3,
         {ta, tb, tc},
         {5, 6, 7},
         {}},
        {"the same nodes in another order", none, {c.culled, a.culled, b.culled}, 3, {tc, ta, tb}, {5, 6, 7}, {}},
        {"the same nodes, another count", none, {c.culled, a.culled, b.culled}, 4, {tc, ta, tb}, {5, 6, 7}, {}},
        {"the same, one node culled by occlusion",
         [](TestModel& a, TestModel&, TestModel&) { a.culled->SetOcclusionCulling(true); },
         {c.culled, a.culled, b.culled},
         4,
         {tc, ta, tb},
         {6, 7},
         {a.culled}},
        {"the same, no longer culled by occlusion",
         [](TestModel& a, TestModel&, TestModel&) { a.culled->SetOcclusionCulling(false); },
         {c.culled, a.culled, b.culled},
         4,
         {tc, ta, tb},
         {5, 6, 7},
         {}},
        {"a node taken out", none, {c.culled, b.culled}, 2, {tc, tb}, {6, 7}, {}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.before(a, b, c);
        Culling::CullingOctreeNode::Contents lists;
        lists[4] = step.held;
        scene.root->SetContents({0, 0, 0, 0, step.count}, lists);
        EXPECT_EQ(scene.root->contents[4], step.held);
        EXPECT_EQ(scene.root->bandcounts[4], step.count);
        for (const auto& node : step.held)
            EXPECT_EQ(node->octreecell.lock(), scene.root);
        EXPECT_EQ(Listed(scene), step.listed);
        EXPECT_EQ(Filed(*scene.root, scene.mesh.surface), step.filed);
        EXPECT_EQ(scene.root->occlusionnodes, step.occluding);
        // A second view of the same contents lists the same.
        EXPECT_EQ(Listed(scene), step.listed);
    }
}

// What a cell filed of its nodes follows them when it is sent the same contents: a held model's new surfaces, ids
// and skeleton are filed anew (the cell files its contents at every sending).
TEST(CellContents, ContentsSentAgainAreFiledAnewWithWhatTheirNodesHoldNow)
{
    CellScene scene;
    DrawableMesh other(scene.material.material);
    TestModel a(5, Vec3(2, 2, 20), scene.mesh), b(6, Vec3(4, 2, 30), scene.mesh);
    const auto send = [&] {
        Culling::CullingOctreeNode::Contents lists;
        lists[4] = {a.culled, b.culled};
        scene.root->SetContents({0, 0, 0, 0, 2}, lists);
    };
    const auto skeletons = [&](const std::shared_ptr<Culling::CullingSurface>& surface) {
        for (auto& batches : scene.root->batches)
            if (const auto found = batches.find(surface); found != batches.end())
                return found->second.values;
        return std::vector<uint16_t>{};
    };
    send();
    ASSERT_EQ(Filed(*scene.root, scene.mesh.surface), (std::vector<uint16_t>{5, 6}));
    a.culled->Clear();
    a.culled->AddMesh(other.surface, 0);
    b.culled->SetIDHandle(HandleAt(9));
    b.culled->SetSkeleton(4);
    send();
    EXPECT_EQ(Filed(*scene.root, scene.mesh.surface), (std::vector<uint16_t>{9}));
    EXPECT_EQ(Filed(*scene.root, other.surface), (std::vector<uint16_t>{5}));
    EXPECT_EQ(skeletons(scene.mesh.surface), (std::vector<uint16_t>{4}));
}

// A cell offers each held node by its sphere whatever test its caller asks for: its contents, and its whole walk,
// asked without the hull test still leave out a node wholly outside the view.
TEST(CellContents, HeldNodesAreTestedByTheirSpheresWhateverTheCallerAsks)
{
    CellScene scene;
    TestModel ahead(5, Vec3(0, 0, 20), scene.mesh), behind(6, Vec3(0, 0, -20), scene.mesh);
    scene.Hold({ahead.culled, behind.culled});
    auto& camera = *scene.camera.culled;
    camera.UpdateProjection(scene.buffer);
    for (bool walk : {false, true})
    {
        SCOPED_TRACE(walk);
        auto list = std::make_shared<Culling::CameraVisibilityList>();
        std::shared_ptr<Render::RenderCamera> twin = scene.camera.rendertwin;
        const Culling::CullingView view{list, list->batchmaps, scene.world, scene.buffer, camera, twin, nullptr,
                                        camera.position, 2};
        if (walk)
            scene.root->Cull(view, true, false, 0);
        else
            scene.root->CullContents(view, 0, false, 0);
        EXPECT_EQ(list->nodes, (std::vector<Render::RenderNode*>{ahead.rendertwin.get()}));
    }
}
