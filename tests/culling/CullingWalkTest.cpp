#include "CullingTestSupport.h"
#include "CellScene.h"
#include "ViewOracle.h"

#include "math/ScalarMath.h"
#include "render/RenderModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>

using namespace Vornek;
using namespace Vornek::Culling;
using namespace Vornek::Testing;

namespace
{
    using Scene = CellScene;
}

TEST(CullingWalk, ModelsInFrontAreFiledNearestFirstAndOthersAreNot)
{
    Scene scene;
    TestModel nearmodel(3, Vec3(0, 0, 5), scene.mesh), farmodel(4, Vec3(1, 0, 50), scene.mesh),
        behind(5, Vec3(0, 0, -5), scene.mesh), beyond(6, Vec3(0, 0, 1500), scene.mesh);
    scene.Hold({farmodel.culled, behind.culled, nearmodel.culled, beyond.culled});
    EXPECT_EQ(scene.Seen(), (std::vector<uint16_t>{3, 4}));
}

TEST(CullingWalk, KidsFollowLayersHiddenFlagsAndRenderableCounts)
{
    Scene scene;
    TestModel parent(3, Vec3(0, 0, 10), scene.mesh, 4.0f), layerless(4, Vec3(0, 0, 10), scene.mesh, 2.0f),
        grandkid(5, Vec3(0, 0, 10), scene.mesh), hiddenkid(6, Vec3(0, 0, 11), scene.mesh),
        underhidden(7, Vec3(0, 0, 11), scene.mesh), emptykid(8, Vec3(0, 0, 12), scene.mesh);
    layerless.culled->SetParent(parent.culled);
    grandkid.culled->SetParent(layerless.culled);
    hiddenkid.culled->SetParent(parent.culled);
    underhidden.culled->SetParent(hiddenkid.culled);
    emptykid.culled->SetParent(parent.culled);
    layerless.culled->SetRenderLayers(2);
    hiddenkid.culled->SetHidden(true);
    emptykid.culled->SetRenderableCount(0);
    scene.Hold({parent.culled});

    VisibilityList visibility;
    auto list = scene.camera.culled->Cull(scene.world, scene.buffer, visibility);
    auto ids = list->batchmaps[0][scene.mesh.surface->serial]->ids;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint16_t>{3, 5}));
    // The layer-less kid's render twin is not recorded; the parent's and the grandchild's are.
    EXPECT_EQ(list->nodes.size(), 2u);
    EXPECT_TRUE(std::find(list->nodes.begin(), list->nodes.end(), layerless.rendertwin.get()) == list->nodes.end());
}

TEST(CullingWalk, RecordedTwinsKeepTheOrderTheNodesAreHeldInPassAfterPass)
{
    // 300 nodes in a row across the edge of the view, plain nodes with models among them (a model's own cull
    // records its twin between the plain ones) and some hidden; passes seeing all, few, then all again of them,
    // each into a list sized like the last one's.
    Scene scene;
    std::vector<std::shared_ptr<Render::RenderNode>> plaintwins;
    std::vector<std::unique_ptr<TestModel>> models;
    std::vector<std::shared_ptr<CullingNode>> held;
    for (int n = 0; n < 300; ++n)
    {
        const Vec3 place(float(n) - 150.0f, 0.0f, 100.0f);
        if (n % 5 == 2)
        {
            models.push_back(std::make_unique<TestModel>(10 + n, place, scene.mesh));
            held.push_back(models.back()->culled);
            continue;
        }
        auto twin = std::make_shared<Render::RenderNode>(1);
        auto node = twin->cullingnode;
        twin->LinkCullingTwin();
        node->SetIDHandle(HandleAt(10 + n));
        node->SetBounds(BoxAround(place, 0.5f), 0);
        node->SetBounds(BoxAround(place, 0.5f), 1);
        node->SetHidden(n % 7 == 3);
        plaintwins.push_back(twin);
        held.push_back(node);
    }
    scene.Hold(held);
    scene.camera.culled->SetRange(0.1f, 5000.0f);
    for (float back : {-1000.0f, 90.0f, -1000.0f, -1000.0f, 50.0f})
    {
        SCOPED_TRACE(back);
        scene.camera.culled->SetMatrix(At(Vec3(0.0f, 0.0f, back)), true);
        VisibilityList visibility;
        auto list = scene.camera.culled->Cull(scene.world, scene.buffer, visibility);
        ASSERT_TRUE(list);
        std::vector<Render::RenderNode*> expected;
        const ViewOracle oracle = ViewOracle::Of(*scene.camera.culled, scene.buffer->size);
        for (const auto& node : held)
            if (!node->hidden && oracle.SphereVisible(node->bounds[1].center, node->bounds[1].radius))
                expected.push_back(node->rendernode.lock().get());
        EXPECT_GT(expected.size(), 0u);
        EXPECT_EQ(list->nodes, expected) << list->nodes.size() << " recorded, " << expected.size() << " expected";
    }
}

namespace
{
    // Plain nodes in a tree under the scene's root: eight children of 1024 units, each with eight of 512, and a
    // few nodes within the box of every cell. By default every node is of band 3 or 4, most cells hold only shown
    // nodes of the camera's layer, and every third leaf also holds a node that is hidden, of another layer or
    // without an id; a layout may draw a cell's nodes from other bands and give other cells the odd node.
    struct PlainTree
    {
        struct Layout
        {
            // By the cell's walk index: the bands its nodes are drawn from, and whether it holds an odd node.
            std::function<std::vector<size_t>(size_t)> bands = [](size_t) { return std::vector<size_t>{3, 4}; };
            std::function<bool(size_t)> odd = [](size_t at) { return at % 3 == 2; };
        };
        struct Cell
        {
            std::shared_ptr<CullingOctreeNode> cell;
            Aabb box;
            // Nodes by band.
            std::array<std::vector<std::shared_ptr<CullingNode>>, 5> held;
            std::vector<size_t> children;
            size_t parent = 0;
        };
        // Cells in the order a walk visits them: a cell, then the subtrees of its children in index order.
        std::vector<Cell> cells;
        std::vector<std::shared_ptr<Render::RenderNode>> twins;
        Layout layout;
        std::mt19937 random{4343};
        int nextid = 10;
        // The size of the target the views are culled for.
        iVec2 target;

        explicit PlainTree(Scene& scene) : PlainTree(scene, Layout()) {}
        PlainTree(Scene& scene, Layout shape) : layout(std::move(shape)), target(scene.buffer->size)
        {
            cells.push_back(Cell{scene.root, BoxAround(Vec3(), 1024.0f), {}, {}, 0});
            Fill(0);
            Grow(0, 2);
            Send();
        }

        void Grow(size_t at, int levels)
        {
            if (levels == 0)
                return;
            for (int octant = 0; octant < 8; ++octant)
            {
                const Vec3 half = cells[at].box.size * 0.5f;
                const Vec3 low = cells[at].box.min + Vec3(float(octant >> 2) * half.x,
                                                          float((octant >> 1) & 1) * half.y, float(octant & 1) * half.z);
                Aabb box(low, low + half);
                box.Update();
                auto cell = std::make_shared<CullingOctreeNode>();
                cell->SetBounds(box);
                cells[at].cell->SetChild(octant >> 2, (octant >> 1) & 1, octant & 1, cell);
                const size_t index = cells.size();
                cells[at].children.push_back(index);
                cells.push_back(Cell{cell, box, {}, {}, at});
                Fill(index);
                Grow(index, levels - 1);
            }
        }

        std::shared_ptr<CullingNode> MakeNode(const Aabb& within)
        {
            std::uniform_real_distribution<float> unit(0.0f, 1.0f), size(0.5f, 3.0f);
            const float half = size(random);
            const Vec3 span = within.size - Vec3(2.0f * half);
            const Vec3 centre = within.min + Vec3(half) + Vec3(unit(random) * span.x, unit(random) * span.y,
                                                              unit(random) * span.z);
            auto twin = std::make_shared<Render::RenderNode>(1);
            auto node = twin->cullingnode;
            twin->LinkCullingTwin();
            node->SetIDHandle(HandleAt(nextid++));
            node->SetBounds(BoxAround(centre, half), 0);
            node->SetBounds(BoxAround(centre, half), 1);
            twins.push_back(twin);
            return node;
        }

        // The held nodes of the farthest band the cell has any of.
        std::vector<std::shared_ptr<CullingNode>>& Farthest(size_t at)
        {
            size_t band = 4;
            while (band > 0 && cells[at].held[band].empty())
                --band;
            return cells[at].held[band];
        }

        void Fill(size_t at)
        {
            const int count = 1 + int(random() % 9);
            // The nodes of a cell above the leaves near its middle, so that a view may hold them and not all of
            // the cells below.
            const Aabb& box = cells[at].box;
            const Aabb within = at % 9 == 1 ? BoxAround(box.center, box.size.x / 8.0f) : box;
            const std::vector<size_t> bands = layout.bands(at);
            for (int n = 0; n < count; ++n)
                cells[at].held[bands[random() % bands.size()]].push_back(MakeNode(within));
            if (!layout.odd(at))
                return;
            auto& held = Farthest(at);
            auto& odd = held[held.size() / 2];
            if (at % 9 == 2)
                odd->SetHidden(true);
            else if (at % 9 == 5)
                odd->SetRenderLayers(2);
            else
                odd->SetIDHandle(nullptr);
        }

        // Every node held at or below the cell, by band.
        std::array<int32_t, 8> Counts(size_t at) const
        {
            std::array<int32_t, 8> counts{};
            for (size_t band = 0; band < 5; ++band)
                counts[band] = int32_t(cells[at].held[band].size());
            for (size_t child : cells[at].children)
            {
                const auto below = Counts(child);
                for (size_t band = 0; band < 5; ++band)
                    counts[band] += below[band];
            }
            return counts;
        }

        void SendCell(size_t at)
        {
            CullingOctreeNode::Contents lists;
            for (size_t band = 0; band < 5; ++band)
                lists[band] = cells[at].held[band];
            cells[at].cell->SetContents(Counts(at), lists);
        }

        // Every cell's contents, the cells below a cell first.
        void Send(size_t at)
        {
            for (size_t child : cells[at].children)
                Send(child);
            SendCell(at);
        }
        void Send() { Send(0); }

        // One cell's contents again, and the counts of the cells above it.
        void Resend(size_t at)
        {
            for (;; at = cells[at].parent)
            {
                SendCell(at);
                if (at == 0)
                    return;
            }
        }

        // Per cell, the twins of the nodes it holds that the view sees, in the order it holds them (nodes of band 3
        // only while the nearest point of the cell is within the view's range).
        std::vector<std::vector<Render::RenderNode*>> Seen(const CullingCamera& viewer, const Vec3& place) const
        {
            const ViewOracle oracle = ViewOracle::Of(viewer, target);
            std::vector<std::vector<Render::RenderNode*>> seen(cells.size());
            for (size_t at = 0; at < cells.size(); ++at)
            {
                const bool nearer = Distance(cells[at].box, place) < double(oracle.range.y);
                for (size_t band = nearer ? 3 : 4; band < 5; ++band)
                    for (const auto& node : cells[at].held[band])
                        if (!node->hidden && (node->renderlayers & viewer.renderlayers) != 0 &&
                            oracle.SphereVisible(node->bounds[1].center, node->bounds[1].radius))
                            seen[at].push_back(node->rendernode.lock().get());
            }
            return seen;
        }

        static double Distance(const Aabb& box, const Vec3& place)
        {
            double square = 0.0;
            for (int axis = 0; axis < 3; ++axis)
            {
                const double gap =
                    std::max({double(box.min[axis]) - place[axis], 0.0, double(place[axis]) - box.max[axis]});
                square += gap * gap;
            }
            return std::sqrt(square);
        }

        // The list cut into the runs of one cell's twins each, by cell (a cell whose twins are not one run is
        // given the runs one after another, which never equals what it holds).
        std::vector<std::vector<Render::RenderNode*>> Runs(const std::vector<Render::RenderNode*>& list) const
        {
            std::map<const Render::RenderNode*, size_t> cellof;
            for (size_t at = 0; at < cells.size(); ++at)
                for (const auto& band : cells[at].held)
                    for (const auto& node : band)
                        cellof[node->rendernode.lock().get()] = at;
            std::vector<std::vector<Render::RenderNode*>> runs(cells.size());
            std::vector<bool> ended(cells.size(), false);
            size_t last = cells.size();
            for (Render::RenderNode* twin : list)
            {
                const auto found = cellof.find(twin);
                const size_t at = found == cellof.end() ? 0 : found->second;
                if (at != last && last < cells.size())
                    ended[last] = true;
                if (found == cellof.end() || ended[at])
                    runs[at].push_back(nullptr);
                runs[at].push_back(twin);
                last = at;
            }
            return runs;
        }

        // What a camera's walk records, worked out node by node from the tree as it stands: the whole list, in
        // order. Every cell gives its children's subtrees in index order, then its own nodes, whether or not its
        // subtree lies wholly in the view. An occluded cell gives nothing from its whole subtree. A cell offers its nodes of the bands from its own
        // on; a node of a band below 3 only within that band's limit, its sphere measured.
        // (A light view is offered only the nodes that cast shadows, a probe's only those also reflected.)
        std::vector<Render::RenderNode*> Expected(const CullingCamera& viewer, const CullingWorld& world,
                                                  const CullingLight* light = nullptr) const
        {
            std::vector<Render::RenderNode*> list;
            const ViewOracle oracle = ViewOracle::Of(viewer, target);
            Walk(0, {viewer, oracle, world, light}, list);
            return list;
        }

    private:
        // The view's settings, and its volume worked out apart from the camera's own.
        struct View
        {
            const CullingCamera& viewer;
            const ViewOracle& oracle;
            const CullingWorld& world;
            const CullingLight* light;
        };

        void Walk(size_t at, const View& view, std::vector<Render::RenderNode*>& list) const
        {
            const CullingCamera& viewer = view.viewer;
            if (at != 0 && Occluded(at, viewer))
                return;
            for (size_t child : cells[at].children)
                Walk(child, view, list);
            Own(at, view, list);
        }

        bool Occluded(size_t at, const CullingCamera& viewer) const
        {
            const auto& states = cells[at].cell->occlusionstates;
            const auto state = states.find(viewer.serial);
            return state != states.end() && state->second == 1;
        }

        // Only a perspective view measures bands.
        void Own(size_t at, const View& view, std::vector<Render::RenderNode*>& list) const
        {
            const CullingCamera& viewer = view.viewer;
            const ViewOracle& oracle = view.oracle;
            const bool perspective = oracle.mode == 2;
            const std::array<double, 4> limits{view.world.detaildistances[0], view.world.detaildistances[1],
                                               view.world.detaildistances[2], double(oracle.range.y)};
            const double distance = Distance(cells[at].box, oracle.position);
            const size_t cellband = perspective ? size_t(std::count_if(limits.begin(), limits.end(), [distance](double limit) {
                return distance >= limit;
            }))
                                                : 0;
            for (size_t band = cellband; band < 5; ++band)
                for (const auto& node : cells[at].held[band])
                {
                    const Aabb& box = node->bounds[1];
                    if (perspective && band < 3 &&
                        (box.center - oracle.position).Length() - box.radius >= limits[band])
                        continue;
                    if (!Offered(*node, view) || !oracle.SphereVisible(box.center, box.radius))
                        continue;
                    if (node->occlusionculling && node->occlusionstates.count(viewer.serial) &&
                        node->occlusionstates.at(viewer.serial) == 1)
                        continue;
                    Record(*node, view, list);
                }
        }

        static bool Offered(const CullingNode& node, const View& view)
        {
            if (view.light && (!node.shadows || (view.light->descriptor.type == 0 && !node.reflection)))
                return false;
            return node.renderablecount > 0 && !node.hidden &&
                   ((node.renderlayers & view.viewer.renderlayers) != 0 || !node.kids.empty());
        }

        // A node's own twin when it is in the view's layers, then its kids' that the view meets.
        static void Record(const CullingNode& node, const View& view, std::vector<Render::RenderNode*>& list)
        {
            const CullingCamera& viewer = view.viewer;
            if (node.renderlayers & viewer.renderlayers)
                list.push_back(node.rendernode.lock().get());
            for (const auto& kid : node.kids)
            {
                const auto state = kid->occlusionstates.find(viewer.serial);
                if (!Offered(*kid, view) || (state != kid->occlusionstates.end() && state->second != 0))
                    continue;
                if (view.oracle.Contains(kid->bounds[1]) || view.oracle.Meets(kid->bounds[1]))
                    Record(*kid, view, list);
            }
        }
    };
}

TEST(CullingWalk, PlainNodesOfATreeAreRecordedInWalkOrderAsCellsChange)
{
    // Views seeing the whole tree, part of it from outside and from within, part of it beyond their range, between
    // changes: a node moved inside its cell, hidden and shown again, a cell given one node more (or one more group),
    // and a new layer.
    Scene scene;
    PlainTree tree(scene);
    auto& camera = *scene.camera.culled;
    struct Place
    {
        Vec3 at;
        float range;
        float zoom;
    };
    const std::vector<Place> places{{Vec3(0.0f, 0.0f, -5000.0f), 10000.0f, 1.0f},
                                    {Vec3(0.0f, 0.0f, -1100.0f), 10000.0f, 1.0f},
                                    {Vec3(300.0f, 200.0f, 0.0f), 10000.0f, 1.0f},
                                    {Vec3(-700.0f, -300.0f, -900.0f), 10000.0f, 1.0f},
                                    {Vec3(0.0f, 0.0f, -1100.0f), 1800.0f, 1.0f},
                                    {Vec3(100.0f, 50.0f, -1300.0f), 1500.0f, 0.25f},
                                    {Vec3(0.0f, 0.0f, -1100.0f), 1300.0f, 1.0f},
                                    {Vec3(-148.0f, 124.0f, -812.0f), 817.0f, 0.25f}};
    PlainTree::Cell& leaf = tree.cells[3];
    PlainTree::Cell& other = tree.cells[7];
    auto& some = tree.Farthest(3);
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"none", [] {}},
        {"moved", [&] {
             const Aabb moved = BoxAround(leaf.box.center, 1.0f);
             some[0]->SetBounds(moved, 0);
             some[0]->SetBounds(moved, 1);
         }},
        {"hidden", [&] { some.back()->SetHidden(true); }},
        {"shown", [&] { some.back()->SetHidden(false); }},
        {"one more", [&] {
             other.held[3].push_back(tree.MakeNode(other.box));
             tree.Send();
         }},
        {"four more", [&] {
             for (int n = 0; n < 4; ++n)
                 leaf.held[4].push_back(tree.MakeNode(leaf.box));
             tree.Send();
         }},
        {"layer", [&] { camera.SetRenderLayers(3); }},
    };
    size_t whole = 0;
    for (const auto& [name, change] : changes)
    {
        change();
        for (const auto& [place, range, zoom] : places)
        {
            SCOPED_TRACE(std::string(name) + " from " + std::to_string(place.x) + ", " + std::to_string(place.z) +
                         " to " + std::to_string(range));
            camera.SetRange(0.1f, range);
            camera.SetZoom(zoom);
            camera.SetMatrix(At(place), true);
            VisibilityList visibility;
            auto list = camera.Cull(scene.world, scene.buffer, visibility);
            ASSERT_TRUE(list);
            // A walk records the twins of a cell together, in the order the cell holds them; a cell whose subtree
            // it tests comes after the cells below it, one whose subtree lies in the view before them.
            const auto expected = tree.Seen(camera, place);
            EXPECT_EQ(tree.Runs(list->nodes), expected);
            whole = std::max(whole, list->nodes.size());
        }
    }
    // The view from afar sees every node shown in its layers.
    EXPECT_GT(whole, tree.twins.size() * 3 / 4);
}

namespace
{
    // Where two lists of twins part, for a failure message.
    std::string FirstDifference(const std::vector<Render::RenderNode*>& recorded,
                                const std::vector<Render::RenderNode*>& expected)
    {
        size_t at = 0;
        while (at < recorded.size() && at < expected.size() && recorded[at] == expected[at])
            ++at;
        return std::to_string(recorded.size()) + " recorded, " + std::to_string(expected.size()) +
               " expected, first apart at " + std::to_string(at);
    }
}

TEST(CullingWalk, CellsCopiedWholeFollowEveryChangeToTheNodesTheyHold)
{
    // Nodes of every band in the subtrees of the first four children of the root, with an odd node in every third
    // leaf; the others hold only nodes of bands 3 and 4 (the last only of band 4), odd nodes in one of them. Views
    // see the tree whole, one child's subtree whole, the middle of a child (its own nodes) alone, and parts from
    // near and from within; wide views hold cells and whole subtrees in their corners beyond their range; some
    // views see other layers, and spot lights see the nodes that cast shadows. After each change to nodes of cells
    // a walk copies (a cell seen alone, leaves taken one by one, a subtree taken whole, a cell of band 4 nodes
    // only), every list equals the tree's own working out, twin for twin, and so do the instances of the meshes it
    // files.
    struct Place
    {
        Vec3 at;
        float range;
        float zoom;
        uint32_t layers = 1;
    };
    const std::vector<Place> places{
        {Vec3(0.0f, 0.0f, -5000.0f), 10000.0f, 1.0f},    {Vec3(0.0f, 0.0f, -5000.0f), 4500.0f, 1.0f},
        {Vec3(0.0f, 0.0f, -5000.0f), 10000.0f, 1.0f, 2},  {Vec3(-1500.0f, 0.0f, -1100.0f), 1400.0f, 0.25f, 3},
        {Vec3(512.0f, 512.0f, -3000.0f), 10000.0f, 3.0f}, {Vec3(512.0f, 512.0f, -3000.0f), 2600.0f, 3.0f},
        {Vec3(512.0f, -512.0f, -5000.0f), 3000.0f, 8.0f}, {Vec3(512.0f, -512.0f, -5000.0f), 10000.0f, 8.0f},
        {Vec3(-512.0f, -512.0f, -2000.0f), 3000.0f, 6.0f}, {Vec3(-512.0f, -512.0f, -1300.0f), 1500.0f, 4.0f},
        {Vec3(-600.0f, -500.0f, -700.0f), 1500.0f, 1.0f}, {Vec3(300.0f, 200.0f, 0.0f), 10000.0f, 1.0f},
        {Vec3(0.0f, 0.0f, -1100.0f), 1300.0f, 1.0f},      {Vec3(-148.0f, 124.0f, -812.0f), 817.0f, 0.25f},
        {Vec3(-1500.0f, 0.0f, -1100.0f), 1400.0f, 0.25f}, {Vec3(-1500.0f, 0.0f, -1100.0f), 1600.0f, 0.25f},
        {Vec3(-1600.0f, 512.0f, -600.0f), 1650.0f, 0.25f}, {Vec3(-1600.0f, 512.0f, -1624.0f), 1650.0f, 0.25f}};
    PlainTree::Layout layout;
    layout.bands = [](size_t at) {
        return at < 37 ? std::vector<size_t>{0, 1, 2, 3, 4} : at < 64 ? std::vector<size_t>{3, 4} : std::vector<size_t>{4};
    };
    layout.odd = [](size_t at) { return at % 3 == 2 && (at < 37 || (at >= 46 && at < 55)); };
    // A child's middle seen alone, a leaf, a leaf of a subtree seen whole, and a child of band 4 nodes only.
    const std::array<size_t, 4> targets{37, 40, 57, 64};

    struct Change
    {
        const char* name;
        // Made before the first passes, then after them.
        std::function<void(PlainTree&, Scene&)> before, after;
    };
    const auto none = [](PlainTree&, Scene&) {};
    const auto each = [&targets](const std::function<void(PlainTree&, size_t, CullingNode&)>& change) {
        return [&targets, change](PlainTree& tree, Scene&) {
            for (size_t at : targets)
                change(tree, at, *tree.Farthest(at).front());
        };
    };
    const auto kid = [](PlainTree& tree, CullingNode& parent) {
        auto node = tree.MakeNode(BoxAround(parent.bounds[1].center, 1.5f));
        node->SetParent(std::static_pointer_cast<CullingNode>(parent.shared_from_this()));
        return node;
    };
    const auto toband = [](PlainTree& tree, size_t at, size_t band) {
        auto& from = tree.Farthest(at);
        tree.cells[at].held[band].push_back(from.front());
        from.erase(from.begin());
        tree.Resend(at);
    };
    const std::vector<Change> changes{
        {"none", none, none},
        {"hidden", none, each([](PlainTree&, size_t, CullingNode& node) { node.SetHidden(true); })},
        {"shown again", each([](PlainTree&, size_t, CullingNode& node) { node.SetHidden(true); }),
         each([](PlainTree&, size_t, CullingNode& node) { node.SetHidden(false); })},
        {"nothing to draw", none, each([](PlainTree&, size_t, CullingNode& node) { node.SetRenderableCount(0); })},
        {"another layer", none, each([](PlainTree&, size_t, CullingNode& node) { node.SetRenderLayers(2); })},
        {"back in the layer", each([](PlainTree&, size_t, CullingNode& node) { node.SetRenderLayers(2); }),
         each([](PlainTree&, size_t, CullingNode& node) { node.SetRenderLayers(1); })},
        {"a whole cell in another layer", none, [&targets](PlainTree& tree, Scene&) {
             for (size_t at : targets)
                 for (const auto& band : tree.cells[at].held)
                     for (const auto& node : band)
                         node->SetRenderLayers(2);
         }},
        {"moved to a corner", none, each([](PlainTree& tree, size_t at, CullingNode& node) {
             const Aabb corner = BoxAround(tree.cells[at].box.min + Vec3(3.0f), 2.0f);
             node.SetBounds(corner, 0);
             node.SetBounds(corner, 1);
         })},
        {"moved to a corner without an id", none, each([](PlainTree& tree, size_t at, CullingNode& node) {
             const Aabb corner = BoxAround(tree.cells[at].box.min + Vec3(3.0f), 2.0f);
             node.SetBounds(corner, 0);
             node.SetBounds(corner, 1);
             node.SetIDHandle(nullptr);
         })},
        {"shadows switched", none, each([](PlainTree&, size_t, CullingNode& node) { node.SetShadows(!node.shadows); })},
        {"occlusion culled", none, [&targets](PlainTree& tree, Scene& scene) {
             for (size_t at : targets)
             {
                 CullingNode& node = *tree.Farthest(at).front();
                 node.SetOcclusionCulling(true);
                 node.OcclusionState(scene.camera.culled->serial) = 1;
             }
         }},
        {"a cell occluded", none, [&targets](PlainTree& tree, Scene& scene) {
             for (size_t at : targets)
                 tree.cells[at].cell->SetOcclusionState(*scene.camera.culled, 1);
         }},
        {"a kid", none, each([kid](PlainTree& tree, size_t, CullingNode& node) { kid(tree, node); })},
        {"a kid of another layer", none, each([kid](PlainTree& tree, size_t, CullingNode& node) {
             node.SetRenderLayers(2);
             kid(tree, node);
         })},
        {"the kid gone", each([kid](PlainTree& tree, size_t, CullingNode& node) { kid(tree, node); }),
         each([](PlainTree&, size_t, CullingNode& node) { node.kids.front()->SetParent(nullptr); })},
        {"made a kid", none, [](PlainTree& tree, Scene&) {
             // The first node of a cell becomes a kid of the last of another and leaves its own cell, whose
             // contents are sent again; the other cell is told of its node's kid alone.
             for (const auto& [at, to] : {std::pair<size_t, size_t>{37, 40}, {57, 64}})
             {
                 auto& from = tree.Farthest(at);
                 auto moved = from.front();
                 from.erase(from.begin());
                 moved->SetParent(tree.Farthest(to).back());
                 tree.Resend(at);
             }
         }},
        {"a whole subtree in another layer", none, [](PlainTree& tree, Scene&) {
             for (size_t at = 64; at < tree.cells.size(); ++at)
                 for (const auto& band : tree.cells[at].held)
                     for (const auto& node : band)
                         node->SetRenderLayers(2);
         }},
        {"a mesh", none, [&targets](PlainTree& tree, Scene& scene) {
             for (size_t at : targets)
                 tree.Farthest(at).front()->SetMesh(scene.mesh.surface);
         }},
        {"the mesh gone", [&targets](PlainTree& tree, Scene& scene) {
             for (size_t at : targets)
                 tree.Farthest(at).front()->SetMesh(scene.mesh.surface);
         }, each([](PlainTree&, size_t, CullingNode& node) { node.SetMesh(nullptr); })},
        {"released", none, each([](PlainTree&, size_t, CullingNode& node) { node.Release(); })},
        {"released and taken out", none, each([](PlainTree& tree, size_t at, CullingNode& node) {
             node.Release();
             auto& held = tree.Farthest(at);
             held.erase(held.begin());
             tree.Resend(at);
         })},
        {"one band nearer", none, each([toband](PlainTree& tree, size_t at, CullingNode&) {
             size_t band = 4;
             while (tree.cells[at].held[band].empty())
                 --band;
             toband(tree, at, band - 1);
         })},
        {"one band nearer, the groups as they were", [&targets](PlainTree& tree, Scene&) {
             // One node of band 3 and three of band 4 in each cell, then two of each: the cell's twins split
             // apart anew while its groups stay as they were.
             for (size_t at : targets)
             {
                 const Aabb& box = tree.cells[at].box;
                 for (auto& band : tree.cells[at].held)
                     band.clear();
                 for (size_t n = 0; n < 4; ++n)
                     tree.cells[at].held[n == 0 ? 3 : 4].push_back(
                         tree.MakeNode(BoxAround(box.center, box.size.x / 8.0f)));
                 tree.Resend(at);
             }
         }, each([toband](PlainTree& tree, size_t at, CullingNode&) { toband(tree, at, 3); })},
        {"into band 1", none, each([toband](PlainTree& tree, size_t at, CullingNode&) { toband(tree, at, 1); })},
    };
    // Spot lights: one over the whole tree, a narrow one over two children's subtrees.
    struct Lamp
    {
        Vec3 at;
        float range;
        float cone;
    };
    const std::vector<Lamp> lamps{{Vec3(0.0f, 0.0f, -5000.0f), 10000.0f, 60.0f},
                                  {Vec3(512.0f, 512.0f, -3000.0f), 10000.0f, 25.0f}};
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        Scene scene;
        scene.world->SetDetailDistances({200.0, 450.0, 800.0, 1000.0});
        PlainTree tree(scene, layout);
        for (const auto& cell : tree.cells)
            for (const auto& band : cell.held)
                for (const auto& node : band)
                    node->SetShadows(node->id % 2 == 0);
        auto& camera = *scene.camera.culled;
        camera.SetDrawMeshes(true);
        TestLight light;
        light.culled->SetWorld(scene.world);
        const auto check = [&](CullingCamera& viewer, const CullingLight* lit) {
            VisibilityList visibility;
            auto list = viewer.Cull(scene.world, scene.buffer, visibility);
            ASSERT_TRUE(list);
            const auto expected = tree.Expected(viewer, *scene.world, lit);
            EXPECT_TRUE(list->nodes == expected) << FirstDifference(list->nodes, expected);
            std::vector<uint16_t> meshed;
            for (const Render::RenderNode* twin : expected)
                if (!lit && twin->cullingnode->mesh)
                    meshed.push_back(uint16_t(twin->cullingnode->id));
            const auto found = list->batchmaps[0].find(scene.mesh.surface->serial);
            std::vector<uint16_t> filed =
                found == list->batchmaps[0].end() ? std::vector<uint16_t>{} : found->second->ids;
            std::sort(meshed.begin(), meshed.end());
            std::sort(filed.begin(), filed.end());
            EXPECT_EQ(filed, meshed);
        };
        change.before(tree, scene);
        for (int pass = 0; pass < 2; ++pass)
        {
            if (pass == 1)
                change.after(tree, scene);
            const auto where = [pass](const Vec3& at, float range) {
                return "pass " + std::to_string(pass) + " from " + std::to_string(at.x) + ", " +
                       std::to_string(at.y) + ", " + std::to_string(at.z) + " to " + std::to_string(range);
            };
            for (const Place& place : places)
            {
                SCOPED_TRACE(where(place.at, place.range));
                camera.SetRange(0.1f, place.range);
                camera.SetZoom(place.zoom);
                camera.SetRenderLayers(place.layers);
                camera.SetMatrix(At(place.at), true);
                check(camera, nullptr);
            }
            for (const Lamp& lamp : lamps)
            {
                SCOPED_TRACE("light " + where(lamp.at, lamp.range));
                LightDescriptor record;
                record.type = 1;
                record.range = Vec2(0.1f, lamp.range);
                record.coneangles = Vec2(lamp.cone, lamp.cone - 5.0f);
                light.culled->SetDescriptor(record);
                light.culled->SetMatrix(At(lamp.at), true);
                check(*light.culled, light.culled.get());
            }
        }
    }
}

TEST(CullingWalk, ACellBeyondTheRangeInACornerOfTheViewOffersOnlyItsFarthestBand)
{
    // A wide view with a short range: a cell off to the side lies inside its planes but wholly beyond its range, so
    // of the plain nodes it holds only those of band 4 are recorded, the cell being walked alone or with the cells
    // below it. A node behind the view keeps the root from being taken whole.
    Scene scene;
    auto& camera = *scene.camera.culled;
    camera.SetZoom(0.25f);
    camera.SetRange(0.1f, 100.0f);
    camera.SetMatrix(At(Vec3()), true);
    std::vector<std::shared_ptr<Render::RenderNode>> twins;
    const auto plain = [&](const Vec3& place) {
        auto twin = std::make_shared<Render::RenderNode>(1);
        auto node = twin->cullingnode;
        twin->LinkCullingTwin();
        node->SetIDHandle(HandleAt(int32_t(20 + twins.size())));
        node->SetBounds(BoxAround(place, 0.5f), 0);
        node->SetBounds(BoxAround(place, 0.5f), 1);
        twins.push_back(twin);
        return node;
    };
    Aabb side(Vec3(150.0f, -10.0f, 60.0f), Vec3(230.0f, 10.0f, 90.0f));
    side.Update();
    for (bool below : {false, true})
    {
        SCOPED_TRACE(below);
        auto cell = std::make_shared<CullingOctreeNode>();
        cell->SetBounds(side);
        scene.root->SetChild(1, 0, 1, cell);
        CullingOctreeNode::Contents lists;
        std::vector<Render::RenderNode*> expected;
        for (int n = 0; n < 10; ++n)
        {
            const Vec3 place(155.0f + float(n) * 7.0f, float(n % 3) - 1.0f, 65.0f + float(n) * 2.0f);
            lists[size_t(3 + n % 2)].push_back(plain(place));
            if (n % 2 == 1)
                expected.push_back(twins.back().get());
        }
        std::array<int32_t, 8> counts{};
        counts[3] = 5;
        counts[4] = 5;
        if (below)
        {
            // The same nodes one level down.
            auto child = std::make_shared<CullingOctreeNode>();
            child->SetBounds(side);
            cell->SetChild(0, 0, 0, child);
            child->SetContents(counts, lists);
            cell->SetContents(counts, {});
        }
        else
            cell->SetContents(counts, lists);
        CullingOctreeNode::Contents top;
        top[4].push_back(plain(Vec3(0.0f, 0.0f, -50.0f)));
        std::array<int32_t, 8> topcounts = counts;
        topcounts[4] += 1;
        scene.root->SetContents(topcounts, top);
        VisibilityList visibility;
        auto list = camera.Cull(scene.world, scene.buffer, visibility);
        ASSERT_TRUE(list);
        for (const auto* twin : expected)
            ASSERT_TRUE(camera.SphereVisible(twin->cullingnode->bounds[1].center, 0.5f));
        EXPECT_EQ(list->nodes, expected);
    }
}

TEST(CullingWalk, ACellBesideAnEdgeOfTheViewThatMissesItOffersNothing)
{
    // A cell beside an edge of a turned view (where two side planes meet), moved out from it until it misses
    // the view while no plane alone has it wholly in front (only the hull's own test can tell): a model filling
    // it, whose sphere every plane passes, is not offered; the same cell touching the edge offers it.
    const Mat4 turned(Vec3(), Vec3(20.0f, 30.0f, 10.0f), Vec3(1.0f));
    Scene scene;
    scene.camera.culled->SetMatrix(turned, true);
    scene.Seen();
    const CullingCamera& viewer = *scene.camera.culled;
    const std::vector<Vec3>& corners = viewer.frustum->vertices;
    const Vec3 along = corners[6] - corners[5];
    const Vec3 edge = corners[5] + along * 0.2f;
    // Straight out from the edge, between the two planes through it.
    Vec3 outwards;
    for (int n = 0; n < viewer.PlaneCount(); ++n)
    {
        const Plane& p = viewer.Planes()[size_t(n)];
        if (std::fabs(p.DistanceToPoint(edge)) < 1.0e-2f)
            outwards = outwards + Vec3(p.x, p.y, p.z);
    }
    outwards = outwards - along * (outwards.Dot(along) / along.Dot(along));
    outwards = outwards * (1.0f / outwards.Length());
    float missing = 0.0f, half = 0.0f;
    for (float size : {10.0f, 5.0f, 20.0f})
        for (float out = 0.25f; out < 100.0f && missing == 0.0f; out += 0.25f)
            if (const Aabb box = BoxAround(edge + outwards * out, size);
                !viewer.frustum->IntersectsAabb(box) && !viewer.OutsideBox(box))
            {
                missing = out;
                half = size;
            }
    ASSERT_GT(missing, 0.0f);
    for (float out : {0.0f, missing})
    {
        SCOPED_TRACE(out);
        Scene placed;
        placed.camera.culled->SetMatrix(turned, true);
        const Vec3 centre = edge + outwards * out;
        ASSERT_TRUE(viewer.SphereVisible(centre, BoxAround(centre, half).radius));
        auto cell = std::make_shared<CullingOctreeNode>();
        cell->SetBounds(BoxAround(centre, half));
        placed.root->SetChild(1, 1, 1, cell);
        TestModel model(3, centre, placed.mesh, half);
        CullingOctreeNode::Contents lists;
        lists[4] = {model.culled};
        cell->SetContents({0, 0, 0, 0, 1}, lists);
        placed.root->SetContents({0, 0, 0, 0, 1}, {});
        EXPECT_EQ(placed.Seen().size(), out == 0.0f ? 1u : 0u);
    }
}

TEST(CullingWalk, StraddlingKidsAreTestedAndAKidWhollyOutsideIsSkipped)
{
    Scene scene;
    TestModel parent(3, Vec3(0, 0, 10), scene.mesh, 100.0f), inside(4, Vec3(0, 0, 20), scene.mesh),
        outside(5, Vec3(0, 0, -20), scene.mesh);
    parent.culled->SetBounds(BoxAround(Vec3(0, 0, 10), 100.0f), 1);
    inside.culled->SetParent(parent.culled);
    outside.culled->SetParent(parent.culled);
    inside.culled->SetRenderableCount(1);
    outside.culled->SetRenderableCount(1);
    scene.Hold({parent.culled});
    auto ids = scene.Seen();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint16_t>{3, 4}));
}

TEST(CullingWalk, DistanceBandsSkipCellsWithoutObjectsOfAFartherBand)
{
    // Band counts 0, 0, 5, 0, 0 (objects seen up to 100 units): a cell 50 units away (band 2) is visited, one
    // 150 away (band 3) is not, and an orthographic view never skips by band.
    struct Case
    {
        float distance;
        int mode;
        bool visited;
    };
    for (const Case& c : {Case{50.0f, 2, true}, Case{150.0f, 2, false}, Case{150.0f, 1, true}})
    {
        SCOPED_TRACE(c.distance);
        Scene scene;
        scene.camera.culled->SetProjectionMode(c.mode);
        scene.camera.culled->SetZoom(c.mode == 1 ? 0.1f : 1.0f);
        auto cell = std::make_shared<CullingOctreeNode>();
        cell->SetBounds(BoxAround(Vec3(0, 0, c.distance + 10.0f), 10.0f));
        scene.root->SetChild(0, 0, 1, cell);
        std::array<int32_t, 8> counts{0, 0, 5, 0, 0};
        scene.root->SetContents(counts, {});
        TestModel model(3, Vec3(0, 0, c.distance + 10.0f), scene.mesh);
        CullingOctreeNode::Contents lists;
        lists[2] = {model.culled};
        cell->SetContents(counts, lists);
        EXPECT_EQ(scene.Seen().size(), c.visited ? 1u : 0u);
    }
}

TEST(CullingOctreeNode, ABandCountsTheLimitsTheDistanceToTheCellReaches)
{
    // Cells in front of a camera at the origin, their near face at a distance just short of, at and just past each
    // limit (15, 30, 100, 1000 and the far range 2000) by a few units in the last place and by a part in a hundred
    // thousand; then limits that do not rise, and limits past what a float's square holds.
    struct Case
    {
        std::array<double, 4> limits;
        float far;
    };
    const std::vector<Case> cases{{{15.0, 30.0, 100.0, 1000.0}, 2000.0f},
                                  {{100.0, 30.0, 15.0, 1000.0}, 2000.0f},
                                  {{15.0, 30.0, 1.0e30, 1.0e31}, 3.0e38f}};
    for (const Case& c : cases)
    {
        TestCamera camera;
        auto world = std::make_shared<CullingWorld>();
        world->SetDetailDistances(c.limits);
        camera.culled->SetRange(0.1f, c.far);
        std::shared_ptr<CameraVisibilityList> list;
        BatchMaps batches;
        std::shared_ptr<CullingBuffer> buffer;
        std::shared_ptr<Render::RenderCamera> twin = camera.rendertwin;
        const CullingView view{list, batches, world, buffer, *camera.culled, twin, nullptr, Vec3(), 2};
        std::vector<float> distances{0.0f, 1.0e20f};
        for (double limit : {c.limits[0], c.limits[1], c.limits[2], c.limits[3], double(c.far)})
            for (double step : {-1.0e-5, 0.0, 1.0e-5})
            {
                const float d = float(limit * (1.0 + step));
                distances.push_back(d);
                for (float below = d, above = d, ulp = 0; ulp < 3; ++ulp)
                {
                    below = std::nextafter(below, 0.0f);
                    above = std::nextafter(above, 3.4e38f);
                    distances.push_back(below);
                    distances.push_back(above);
                }
            }
        for (float d : distances)
        {
            SCOPED_TRACE(d);
            auto cell = std::make_shared<CullingOctreeNode>();
            Aabb box(Vec3(-1.0f, -1.0f, d), Vec3(1.0f, 1.0f, d + 1.0f));
            box.Update();
            cell->SetBounds(box);
            const float measured = box.DistanceToPoint(Vec3(), 0.0f);
            int expected = 4;
            for (int band = 0; band < 3 && expected == 4; ++band)
                if (double(measured) < c.limits[size_t(band)])
                    expected = band;
            if (expected == 4 && measured < c.far)
                expected = 3;
            EXPECT_EQ(cell->Band(view), expected) << "limits from " << c.limits[0] << ", far " << c.far;
        }
    }
}

TEST(CullingWalk, OccludedCellsAndNodesStayOutOfThatViewOnly)
{
    Scene scene;
    auto cell = std::make_shared<CullingOctreeNode>();
    cell->SetBounds(BoxAround(Vec3(0, 0, 20), 10.0f));
    scene.root->SetChild(0, 0, 1, cell);
    std::array<int32_t, 8> counts{0, 0, 0, 0, 1};
    scene.root->SetContents(counts, {});
    TestModel model(3, Vec3(0, 0, 20), scene.mesh);
    CullingOctreeNode::Contents lists;
    lists[4] = {model.culled};
    cell->SetContents(counts, lists);
    TestCamera other;
    other.culled->SetWorld(scene.world);

    cell->occlusionstates[scene.camera.culled->serial] = 1;
    EXPECT_TRUE(scene.Seen().empty());
    EXPECT_EQ(scene.Seen(*other.culled).size(), 1u);

    // Becoming visible resets the cell's occlusion-culled nodes for that view.
    model.culled->SetOcclusionCulling(true);
    model.culled->OcclusionState(scene.camera.culled->serial) = 1;
    cell->SetContents(counts, lists);
    cell->SetOcclusionState(*scene.camera.culled, 0);
    EXPECT_EQ(model.culled->OcclusionState(scene.camera.culled->serial), 0);
    EXPECT_EQ(scene.Seen().size(), 1u);
    model.culled->SetOcclusionCulling(false);
    EXPECT_TRUE(model.culled->occlusionstates.empty());
}

TEST(CullingWalk, LightViewsVisitOnlyShadowCastersAndProbesOnlyReflectedNodes)
{
    Scene scene;
    TestModel caster(3, Vec3(0, 0, 5), scene.mesh), noshadow(4, Vec3(0, 0, 6), scene.mesh),
        noreflection(5, Vec3(0, 0, 7), scene.mesh);
    noshadow.culled->SetShadows(false);
    noreflection.culled->SetReflection(false);
    scene.Hold({caster.culled, noshadow.culled, noreflection.culled});
    struct Case
    {
        int type;
        std::vector<uint16_t> seen;
    };
    for (const Case& c : {Case{1, {3, 5}}, Case{0, {3}}})
    {
        SCOPED_TRACE(c.type);
        TestLight light;
        LightDescriptor record;
        record.type = c.type;
        record.range = Vec2(0.1f, 100.0f);
        record.coneangles = Vec2(60.0f, 50.0f);
        light.culled->SetDescriptor(record);
        light.culled->SetWorld(scene.world);
        auto ids = scene.Seen(*light.culled);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.seen);
    }
}

TEST(CullingWalk, ModelsInLightViews)
{
    Scene scene;
    DrawableMaterial glass(3, true), matte(4);
    matte.material->SetShadow(false);
    DrawableMesh pane(glass.material), dull(matte.material);
    TestModel mover(3, Vec3(0, 0, 5), scene.mesh), fixed(4, Vec3(0, 0, 6), scene.mesh), window(5, Vec3(0, 0, 7), pane),
        flat(6, Vec3(0, 0, 8), dull);
    fixed.culled->SetStatic(true);
    scene.Hold({mover.culled, fixed.culled, window.culled, flat.culled});

    TestLight light;
    LightDescriptor record;
    record.type = 1;
    record.range = Vec2(0.1f, 100.0f);
    record.coneangles = Vec2(60.0f, 50.0f);
    light.culled->SetDescriptor(record);
    light.culled->SetWorld(scene.world);
    VisibilityList visibility;
    auto list = light.culled->Cull(scene.world, scene.buffer, visibility);
    ASSERT_TRUE(list);
    // A static model files into map 1, the rest into map 0; transparent and non-shadow materials stay out.
    EXPECT_EQ(list->batchmaps[0][scene.mesh.surface->serial]->ids, (std::vector<uint16_t>{3}));
    EXPECT_EQ(list->batchmaps[1][scene.mesh.surface->serial]->ids, (std::vector<uint16_t>{4}));
    EXPECT_EQ(list->batchmaps[0].size(), 1u);
    EXPECT_TRUE(list->sortedobjects.empty());

    // Once the light caches its static shadows, the static model files nothing of its own.
    light.culled->CacheStaticShadows();
    EXPECT_EQ(scene.Seen(*light.culled), (std::vector<uint16_t>{3}));

    // A camera files the transparent surface as a sorted object of its own.
    VisibilityList cameravisibility;
    auto cameralist = scene.camera.culled->Cull(scene.world, scene.buffer, cameravisibility);
    ASSERT_EQ(cameralist->sortedobjects.size(), 1u);
    EXPECT_EQ(cameralist->sortedobjects[0].batch->count, 1);
    EXPECT_NEAR(cameralist->sortedobjects[0].batch->sortdistance, 7.0f, 1e-5f);
}

TEST(CullingModel, LevelOfDetailByDistance)
{
    CullingModel model;
    model.AddMesh(std::make_shared<CullingSurface>(), 2);
    struct Case
    {
        float distance;
        int level;
    };
    for (const Case& c : {Case{10.0f, 0}, Case{10.5f, 1}, Case{20.0f, 1}, Case{25.0f, 2}, Case{1000.0f, 2}})
        EXPECT_EQ(model.ChooseLevel(c.distance), c.level) << c.distance;
    model.SetLodDistance(3, 50.0f);
    EXPECT_EQ(model.loddistances, (std::vector<float>{10.0f, 0.0f, 0.0f, 50.0f}));
    EXPECT_EQ(model.ChooseLevel(15.0f), 1);
    // A level-0 distance of 0 or less: every distance above it passes every doubled limit, to the last level; a
    // distance of 0 at a limit of 0 stays at level 0.
    for (const float limit : {0.0f, -3.0f})
    {
        model.SetLodDistance(0, limit);
        EXPECT_EQ(model.ChooseLevel(1000.0f), 2);
        EXPECT_EQ(model.ChooseLevel(0.5f), 2);
    }
    model.SetLodDistance(0, 0.0f);
    EXPECT_EQ(model.ChooseLevel(0.0f), 0);
    model.Clear();
    EXPECT_EQ(model.lods.size(), 1u);
    model.AddMesh(std::make_shared<CullingSurface>(), 2);
    EXPECT_EQ(model.lods.size(), 3u);
    EXPECT_TRUE(model.lods[0].empty());
}

TEST(CullingNode, ParentsKidsAndTransforms)
{
    auto parent = std::make_shared<CullingNode>();
    auto a = std::make_shared<CullingNode>(), b = std::make_shared<CullingNode>();
    a->SetParent(parent);
    b->SetParent(parent);
    a->SetParent(parent);
    EXPECT_EQ(parent->kids, (std::vector<std::shared_ptr<CullingNode>>{b, a}));
    b->SetParent(nullptr);
    EXPECT_EQ(parent->kids, (std::vector<std::shared_ptr<CullingNode>>{a}));
    parent->SetHidden(true);
    EXPECT_TRUE(a->GetHidden());
    // Release hides the node and takes it out of its parent.
    a->Release();
    EXPECT_TRUE(parent->kids.empty());
    EXPECT_TRUE(a->hidden);

    InlineCullingThread thread;
    thread.manager->frame = 7;
    auto node = std::make_shared<CullingNode>();
    node->SetMatrix(At(Vec3(1, 0, 0)), true);
    node->SetMatrix(At(Vec3(2, 0, 0)), true);
    EXPECT_EQ(node->prevposition, Vec3(0, 0, 0));
    EXPECT_EQ(node->position, Vec3(2, 0, 0));
    // The rotations go with the matrices: the previous one is the one before the frame's first change.
    const Quat quarter(0.0f, std::sin(0.25f * 3.14159265f), 0.0f, std::cos(0.25f * 3.14159265f));
    Mat4 turned;
    turned.MakeTransform(Vec3(4, 0, 0), quarter, Vec3(1.0f));
    thread.manager->frame = 8;
    node->SetMatrix(turned, true);
    node->SetMatrix(turned, true);
    const auto same = [](const Quat& a, const Quat& b) {
        return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f &&
               std::fabs(a.w - b.w) < 1e-6f;
    };
    EXPECT_TRUE(same(node->GetRotation(), quarter));
    EXPECT_TRUE(same(node->GetPreviousRotation(), Quat()));
    node->UpdatePreviousTransform();
    EXPECT_TRUE(same(node->GetPreviousRotation(), quarter));
    thread.manager->frame = 7;
    EXPECT_FALSE(node->GetMoved());
    node->SetMatrix(At(Vec3(3, 0, 0)), false);
    EXPECT_TRUE(node->GetMoved());
}

TEST(CullingOctreeNode, ChildrenContentsAndInvalidation)
{
    auto parent = std::make_shared<CullingOctreeNode>();
    auto child = std::make_shared<CullingOctreeNode>(), other = std::make_shared<CullingOctreeNode>();
    parent->SetChild(1, 0, 1, child);
    EXPECT_EQ(parent->children[5], child);
    EXPECT_EQ(child->parent.lock(), parent);
    parent->SetChild(1, 0, 1, other);
    EXPECT_EQ(parent->children[5], other);

    // Held nodes without ids leave the content box at the cell's box.
    const Aabb cellbox = BoxAround(Vec3(), 8.0f);
    child->SetBounds(cellbox);
    auto plain = std::make_shared<CullingNode>();
    plain->SetBounds(BoxAround(Vec3(100, 0, 0), 1.0f), 1);
    CullingOctreeNode::Contents lists;
    lists[0] = {plain};
    child->SetContents({1}, lists);
    EXPECT_TRUE(child->contentempty);
    EXPECT_EQ(child->contentbounds.min, cellbox.min);
    EXPECT_EQ(plain->octreecell.lock(), child);

    // Invalidating stops at the first ancestor that is already dirty.
    parent->SetChild(0, 0, 0, child);
    parent->UpdateBatches();
    child->UpdateBatches();
    ASSERT_FALSE(parent->batchesdirty);
    child->batchesdirty = true;
    child->InvalidateBatches();
    EXPECT_FALSE(parent->batchesdirty);
    child->batchesdirty = false;
    child->InvalidateBatches();
    EXPECT_TRUE(parent->batchesdirty);
}

// A cell's list of what its bounds were gathered from never keeps a cell alive: a tree let go by its world goes,
// with the nodes it holds.
TEST(CullingOctreeNode, ATreeWhoseBoundsWereGatheredGoesWhenLetGo)
{
    std::weak_ptr<CullingOctreeNode> root, cell;
    std::weak_ptr<CullingNode> held;
    {
        auto parent = std::make_shared<CullingOctreeNode>(), child = std::make_shared<CullingOctreeNode>();
        parent->SetBounds(BoxAround(Vec3(), 16.0f));
        child->SetBounds(BoxAround(Vec3(8, 8, 8), 8.0f));
        parent->SetChild(1, 1, 1, child);
        auto node = std::make_shared<CullingNode>();
        node->SetIDHandle(HandleAt(3));
        node->SetBounds(BoxAround(Vec3(8, 8, 8), 1.0f), 1);
        CullingOctreeNode::Contents lists;
        lists[4] = {node};
        child->SetContents({0, 0, 0, 0, 1}, lists);
        ASSERT_TRUE(parent->UpdateBounds());
        ASSERT_FALSE(child->boundsdirty);
        root = parent;
        cell = child;
        held = node;
    }
    EXPECT_TRUE(root.expired());
    EXPECT_TRUE(cell.expired());
    EXPECT_TRUE(held.expired());
}

TEST(CullingOctreeNode, CollectFilesLevelZeroSurfacesByShadowClassAndKeepsOccludersApart)
{
    auto cell = std::make_shared<CullingOctreeNode>();
    auto surface = std::make_shared<CullingSurface>();
    auto caster = std::make_shared<CullingModel>(), fixed = std::make_shared<CullingModel>(),
         plain = std::make_shared<CullingModel>(), occluder = std::make_shared<CullingModel>();
    for (auto* model : {&caster, &fixed, &plain, &occluder})
        (*model)->AddMesh(surface, 0);
    caster->SetIDHandle(HandleAt(3));
    fixed->SetIDHandle(HandleAt(4));
    plain->SetIDHandle(HandleAt(5));
    caster->shadows = fixed->shadows = true;
    fixed->SetStatic(true);
    occluder->SetOcclusionCulling(true);
    CullingOctreeNode::Contents lists;
    lists[2] = {caster, fixed, plain, occluder};
    cell->SetContents({0, 0, 4}, lists);
    EXPECT_EQ(cell->batches[0][surface].ids, (std::vector<uint16_t>{5}));
    EXPECT_EQ(cell->batches[1][surface].ids, (std::vector<uint16_t>{4}));
    EXPECT_EQ(cell->batches[2][surface].ids, (std::vector<uint16_t>{3}));
    EXPECT_EQ(cell->occlusionnodes, (std::vector<std::shared_ptr<CullingNode>>{occluder}));
    // A changed shadow flag makes the cell file again.
    plain->SetShadows(true);
    EXPECT_TRUE(cell->contentsdirty);
    cell->UpdateBatches();
    EXPECT_EQ(cell->subtreebatches[2][surface].ids, (std::vector<uint16_t>{3, 5}));
}
