// Nodes that move every frame inside their octree cell: each pass's walk sees their newest boxes, however many
// boxes a node sends between two passes and whichever of the cell's nodes move.

#include "CellScene.h"

#include "culling/CullingModel.h"
#include "culling/CullingNodeChanges.h"
#include "culling/CullingOctreeNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // The boxes a moving render twin sends its culling twin in a frame: global, recursive and local.
    void SendBoxes(Culling::CullingNode& node, const Vec3& at)
    {
        node.SetMatrix(At(at), true);
        node.SetBounds(BoxAround(at, 0.5f), 0);
        node.SetBounds(BoxAround(at, 0.5f), 1);
        node.SetBounds(BoxAround(Vec3(), 0.5f), 2);
    }

    std::vector<uint16_t> Sorted(std::vector<uint16_t> ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }
}

TEST(MovingNodeCull, EveryPassSeesTheNewestBoxesOfNodesMovingInTheirCell)
{
    CellScene scene;
    auto child = std::make_shared<Culling::CullingOctreeNode>();
    child->SetBounds(BoxAround(Vec3(512.0f), 512.0f));
    scene.root->SetChild(1, 1, 1, child);
    TestModel mover(5, Vec3(2, 2, 20), scene.mesh), stayer(6, Vec3(4, 2, 30), scene.mesh),
        other(7, Vec3(6, 2, 40), scene.mesh);
    Culling::CullingOctreeNode::Contents lists;
    lists[4] = {mover.culled, stayer.culled, other.culled};
    child->SetContents({0, 0, 0, 0, 3}, lists);
    // The counts of a cell cover its subtree.
    scene.root->SetContents({0, 0, 0, 0, 3}, {});

    const Vec3 inview(2, 2, 20), behind(2, 2, -20), aside(900, 2, 20);
    struct Step
    {
        const char* what;
        std::vector<Vec3> moves;
        // Whether the third model moves to behind the camera (true) or back into view in the same frame.
        int otherbehind;
        std::vector<uint16_t> seen;
    };
    const std::vector<Step> steps{
        {"all in view", {}, -1, {5, 6, 7}},
        {"the mover behind the camera", {behind}, -1, {6, 7}},
        {"back in view", {inview}, -1, {5, 6, 7}},
        {"aside, then behind, in one frame", {aside, behind}, -1, {6, 7}},
        {"back, and another node behind", {inview}, 1, {5, 6}},
        {"both back", {inview}, 0, {5, 6, 7}},
        {"a frame without moves", {}, -1, {5, 6, 7}},
        {"behind again", {behind}, -1, {6, 7}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        for (const Vec3& at : step.moves)
            SendBoxes(*mover.culled, at);
        if (step.otherbehind >= 0)
            SendBoxes(*other.culled, step.otherbehind ? Vec3(6, 2, -40) : Vec3(6, 2, 40));
        SendBoxes(*stayer.culled, Vec3(4, 2, 30));
        EXPECT_EQ(Sorted(scene.Seen()), step.seen);
        // A second view of the same pass sees the same.
        EXPECT_EQ(Sorted(scene.Seen()), step.seen);
    }
}

// The same through runs of changes, as the render side sends them: every node's matrix, then every node's global
// box, then every recursive box, for nodes of two cells in a mixed order and a node that no cell holds. A cell the
// run told for one node must not stand for another node's cell.
TEST(MovingNodeCull, RunsOfBoxesTellEachNodesOwnCell)
{
    CellScene scene;
    auto right = std::make_shared<Culling::CullingOctreeNode>();
    auto left = std::make_shared<Culling::CullingOctreeNode>();
    right->SetBounds(BoxAround(Vec3(512.0f), 512.0f));
    left->SetBounds(BoxAround(Vec3(-512.0f, 512.0f, 512.0f), 512.0f));
    scene.root->SetChild(1, 1, 1, right);
    scene.root->SetChild(0, 1, 1, left);
    TestModel a(5, Vec3(2, 2, 20), scene.mesh), b(6, Vec3(4, 2, 30), scene.mesh), c(7, Vec3(-4, 2, 30), scene.mesh),
        d(8, Vec3(6, 2, 40), scene.mesh), loose(9, Vec3(8, 2, 50), scene.mesh);
    Culling::CullingOctreeNode::Contents rightlists, leftlists;
    rightlists[4] = {a.culled, b.culled, d.culled};
    leftlists[4] = {c.culled};
    right->SetContents({0, 0, 0, 0, 3}, rightlists);
    left->SetContents({0, 0, 0, 0, 1}, leftlists);
    scene.root->SetContents({0, 0, 0, 0, 4}, {});

    // The order of the run: two of the right cell, the left cell's node, the right again, the node of no cell.
    const std::vector<Culling::CullingNode*> order{a.culled.get(), b.culled.get(), c.culled.get(), d.culled.get(),
                                                   loose.culled.get()};
    struct Step
    {
        const char* what;
        // Per node of `order`, in view (false: behind the camera).
        std::array<bool, 5> inview;
        std::vector<uint16_t> seen;
    };
    const std::vector<Step> steps{
        {"all in view", {true, true, true, true, true}, {5, 6, 7, 8}},
        {"the left cell's node behind", {true, true, false, true, true}, {5, 6, 8}},
        {"the right cell's last node behind", {true, true, true, false, true}, {5, 6, 7}},
        {"every other node behind", {false, true, false, true, false}, {6, 8}},
        {"all back", {true, true, true, true, true}, {5, 6, 7, 8}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        std::vector<Vec3> places;
        for (size_t n = 0; n < order.size(); ++n)
        {
            const Vec3 at = order[n]->position;
            places.push_back(Vec3(at.x, at.y, step.inview[n] ? std::fabs(at.z) : -std::fabs(at.z)));
        }
        Culling::CullingNodeChanges run;
        for (size_t n = 0; n < order.size(); ++n)
            run.AddMatrix(*order[n], At(places[n]));
        for (int kind : {0, 1})
            for (size_t n = 0; n < order.size(); ++n)
                run.AddBox(*order[n], BoxAround(places[n], 0.5f), kind);
        run.Close()();
        EXPECT_EQ(Sorted(scene.Seen()), step.seen);
    }
}
