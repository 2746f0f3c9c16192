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
#include <functional>
#include <string>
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

namespace
{
    // A box joined from boxes one at a time, each join deriving centre, size and radius afresh from the corners.
    struct JoinedOneByOne
    {
        Vec3 low, high;
        bool empty = true;

        void Join(const Vec3& centre, float half)
        {
            const Vec3 lo(centre.x - half, centre.y - half, centre.z - half);
            const Vec3 hi(centre.x + half, centre.y + half, centre.z + half);
            low = empty ? lo : Vec3(std::min(low.x, lo.x), std::min(low.y, lo.y), std::min(low.z, lo.z));
            high = empty ? hi : Vec3(std::max(high.x, hi.x), std::max(high.y, hi.y), std::max(high.z, hi.z));
            empty = false;
        }
        Vec3 Size() const { return Vec3(high.x - low.x, high.y - low.y, high.z - low.z); }
        Vec3 Centre() const
        {
            const Vec3 size = Size();
            return Vec3(low.x + size.x * 0.5f, low.y + size.y * 0.5f, low.z + size.z * 0.5f);
        }
        float Radius() const
        {
            const Vec3 size = Size();
            return std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z) * 0.5f;
        }
    };
}

// A cell whose nodes move repacks its content box from their newest boxes each pass: its corners, centre, size and
// radius equal the box joined from the nodes with an id one at a time, and a node without an id takes no part.
TEST(MovingNodeCull, ACellsContentBoxIsItsNodesNewestBoxesJoined)
{
    CellScene scene;
    auto child = std::make_shared<Culling::CullingOctreeNode>();
    const Aabb cellbox = BoxAround(Vec3(512.0f), 512.0f);
    child->SetBounds(cellbox);
    scene.root->SetChild(1, 1, 1, child);
    const std::vector<float> halves{0.5f, 2.0f, 0.25f, 7.5f, 1.0f, 3.0f};
    std::vector<TestModel> models;
    Culling::CullingOctreeNode::Contents lists;
    for (size_t n = 0; n < halves.size(); ++n)
    {
        models.emplace_back(int(n) + 5, Vec3(2.0f + float(n), 2.0f, 20.0f + float(n)), scene.mesh, halves[n]);
        lists[n % 2 ? 4 : 3].push_back(models.back().culled);
    }
    // A node without an id, far off: no part of the content box.
    auto unnamed = std::make_shared<Culling::CullingNode>();
    unnamed->SetBounds(BoxAround(Vec3(900.0f), 4.0f), 0);
    unnamed->SetBounds(BoxAround(Vec3(900.0f), 4.0f), 1);
    lists[4].push_back(unnamed);
    child->SetContents({0, 0, 0, 3, 4}, lists);
    scene.root->SetContents({0, 0, 0, 3, 4}, {});

    struct Step
    {
        const char* what;
        // Per model, where it moves (a step of the model's index times this, along a diagonal).
        Vec3 spread;
        // How many models keep their place.
        size_t still;
    };
    const std::vector<Step> steps{
        {"spread out", Vec3(13.0f, -7.0f, 31.0f), 0},
        {"drawn in", Vec3(0.5f, 0.25f, -0.125f), 0},
        {"the first two still", Vec3(-40.0f, 11.0f, 3.0f), 2},
        {"one far model moves back", Vec3(1.0f, 1.0f, 1.0f), 5},
    };
    std::vector<Vec3> places;
    for (const TestModel& model : models)
        places.push_back(model.culled->position);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        JoinedOneByOne expected;
        for (size_t n = 0; n < models.size(); ++n)
        {
            if (n >= step.still)
            {
                places[n] = Vec3(100.0f, 100.0f, 100.0f) + step.spread * float(n);
                SendBoxes(*models[n].culled, places[n]);
                models[n].culled->SetBounds(BoxAround(places[n], halves[n]), 0);
                models[n].culled->SetBounds(BoxAround(places[n], halves[n]), 1);
            }
            expected.Join(places[n], halves[n]);
        }
        scene.Seen();
        const Aabb& content = child->contentbounds;
        EXPECT_EQ(content.min, expected.low);
        EXPECT_EQ(content.max, expected.high);
        EXPECT_EQ(content.size, expected.Size());
        EXPECT_EQ(content.center, expected.Centre());
        EXPECT_EQ(content.radius, expected.Radius());
    }
}

// A node that moves and changes what the walk reads of it in one frame, in either order: the next pass sees the
// change, however the cell was told of the move (the moving node's cell packs only boxes again when nothing else
// changed).
TEST(MovingNodeCull, AChangeMadeInTheFrameANodeMovesIsSeenWhicheverCameFirst)
{
    CellScene scene;
    auto child = std::make_shared<Culling::CullingOctreeNode>();
    child->SetBounds(BoxAround(Vec3(512.0f), 512.0f));
    scene.root->SetChild(1, 1, 1, child);
    TestModel mover(5, Vec3(2, 2, 20), scene.mesh), b(6, Vec3(4, 2, 30), scene.mesh), c(7, Vec3(6, 2, 40), scene.mesh);
    Culling::CullingOctreeNode::Contents lists;
    lists[4] = {b.culled, mover.culled, c.culled};
    child->SetContents({0, 0, 0, 0, 3}, lists);
    scene.root->SetContents({0, 0, 0, 0, 3}, {});
    ASSERT_EQ(Sorted(scene.Seen()), (std::vector<uint16_t>{5, 6, 7}));

    Culling::CullingNode& node = *mover.culled;
    struct Step
    {
        const char* what;
        std::function<void()> change;
        std::vector<uint16_t> seen;
    };
    const std::vector<Step> steps{
        {"hidden", [&] { node.SetHidden(true); }, {6, 7}},
        {"shown", [&] { node.SetHidden(false); }, {5, 6, 7}},
        {"out of the camera's layers", [&] { node.SetRenderLayers(2); }, {6, 7}},
        {"back in them", [&] { node.SetRenderLayers(1); }, {5, 6, 7}},
        {"another id", [&] { node.SetIDHandle(HandleAt(9)); }, {6, 7, 9}},
        {"its id again", [&] { node.SetIDHandle(HandleAt(5)); }, {5, 6, 7}},
        {"nothing to draw", [&] { node.SetRenderableCount(0); }, {6, 7}},
        {"something to draw", [&] { node.SetRenderableCount(1); }, {5, 6, 7}},
    };
    float z = 20.0f;
    for (const bool movefirst : {true, false})
        for (const Step& step : steps)
        {
            SCOPED_TRACE(std::string(step.what) + (movefirst ? ", after the move" : ", before the move"));
            z += 1.0f;
            Culling::CullingNodeChanges run;
            for (Culling::CullingNode* moving : {b.culled.get(), mover.culled.get(), c.culled.get()})
            {
                const Vec3 at(moving->position.x, 2.0f, z + moving->position.x);
                run.AddMatrix(*moving, At(at));
                for (int kind : {0, 1})
                    run.AddBox(*moving, BoxAround(at, 0.5f), kind);
            }
            if (!movefirst)
                step.change();
            run.Close()();
            if (movefirst)
                step.change();
            EXPECT_EQ(Sorted(scene.Seen()), step.seen);
            // A frame without changes keeps what the pass saw.
            EXPECT_EQ(Sorted(scene.Seen()), step.seen);
        }
}
