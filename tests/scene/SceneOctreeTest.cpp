/*
 * Checks how the world's octree files entities by their bounds and answers area queries and picks.
 * Changes to an entity are gathered and take effect in the tree at a flush, so the tests flush
 * before they look at an entity's node. The first fixture covers single rules with small scenes
 * whose nodes and counts can be worked out by hand. The second builds a large random scene,
 * changes it in rounds and compares the answers with a plain scan over its entities, which never
 * looks at the tree.
 */
#include "SceneTestSupport.h"

#include "render/RenderOctreeNode.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <limits>
#include <set>

using namespace Vornek;
using namespace Vornek::Testing;
using testing::ElementsAre;

namespace
{
    class SceneOctreeTest : public SceneTest
    {
    };

    Aabb Box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        return Aabb(Vec3(x0, y0, z0), Vec3(x1, y1, z1));
    }

    // Creating an entity does not file it yet; the flush does, so Node() can be used on what this
    // returns.
    std::shared_ptr<BoxEntity> Filed(const std::shared_ptr<World>& world, const Aabb& box)
    {
        auto entity = BoxEntity::Create(world, box);
        world->FlushOctree();
        return entity;
    }

    // Counts the steps up to the root, which has depth 0. The parameter is a copy, so walking it
    // upwards leaves the caller's pointer alone.
    int Depth(std::shared_ptr<Core::OctreeNode> node)
    {
        int depth = 0;
        while ((node = node->parent.lock()))
            ++depth;
        return depth;
    }
}

TEST_F(SceneOctreeTest, RootBoxAndLevelFollowTheWorldSize)
{
    struct Case
    {
        float size;
        int level;
        Aabb box;
    };
    // The level is the number of halvings from the world size down to 16: 1024 / 16 = 64 = 2^6
    // gives 6, and 32 / 16 = 2 gives 1. The box is centred on the origin, except that it reaches
    // 10 further down in y.
    const Case cases[] = {
        {1024, 6, Box(-512, -522, -512, 512, 512, 512)},
        {2048, 7, Box(-1024, -1034, -1024, 1024, 1024, 1024)},
        {32, 1, Box(-16, -26, -16, 16, 16, 16)},
    };
    for (const Case& c : cases)
    {
        world->SetOctreeSize(c.size);
        auto root = world->GetOctree();
        EXPECT_EQ(root->level, c.level) << c.size;
        EXPECT_EQ(root->bounds.min, c.box.min);
        EXPECT_EQ(root->bounds.max, c.box.max);
    }
    auto root = world->GetOctree();
    // The last case left the size at 32, so asking for 32 again must keep the tree as it is; the
    // other values are no usable size. Comparing root pointers shows that no new tree was built.
    for (float refused : {32.0f, 0.0f, -5.0f, std::numeric_limits<float>::infinity(), std::nanf("")})
    {
        world->SetOctreeSize(refused);
        EXPECT_EQ(world->GetOctree(), root);
    }
}

TEST_F(SceneOctreeTest, ResizingTheTreeMovesEveryFiledEntity)
{
    std::vector<std::shared_ptr<BoxEntity>> boxes;
    for (int n = 0; n < 100; ++n)
        boxes.push_back(BoxEntity::Create(world, Box(-1, -1, -1, 1, 1, 1)));
    for (int n = 0; n < 100; ++n)
        boxes[n]->SetPosition(float(n * 7 - 350), float(n % 13), float(n * 3 - 150));
    // No flush comes before this query, so it has to take in the waiting moves by itself.
    EXPECT_EQ(world->GetEntitiesInArea(Vec3(-2000, -2000, -2000), Vec3(2000, 2000, 2000)).size(), 100u);
    world->SetOctreeSize(2048);
    // The nodes are read right after the resize, again without a flush: each entity must already
    // have a node, and one that belongs to this world.
    for (const auto& box : boxes)
        EXPECT_EQ(box->Node()->world.lock(), world);
    EXPECT_EQ(world->GetEntitiesInArea(Vec3(-2000, -2000, -2000), Vec3(2000, 2000, 2000)).size(), 100u);
    // The root counts what is filed below it too. Index 3 is the category these boxes have by
    // default.
    EXPECT_EQ(world->GetOctree()->GetCounts()[3], 100);
}

TEST_F(SceneOctreeTest, PlacementDescendsToTheDeepestContainingNode)
{
    // This box spans x = 0, where the root's children meet, so no child can contain it.
    auto crossing = Filed(world, Box(-1, 10, 10, 1, 12, 12));
    EXPECT_EQ(crossing->Node(), world->GetOctree());
    // A box beyond the root's edge at 512 is not refused; the root takes it.
    auto outside = Filed(world, Box(600, 0, 0, 601, 1, 1));
    EXPECT_EQ(outside->Node(), world->GetOctree());
    auto small = Filed(world, Box(1, 1, 1, 2, 2, 2));
    // The level of a 1024 world is 6, so this node is as deep as the tree goes: 1024 / 64 = 16
    // wide, and 1034 / 64 = 16.15625 high because of the extra 10 below.
    EXPECT_EQ(Depth(small->Node()), 6);
    EXPECT_EQ(small->Node()->bounds.size, Vec3(16, 16.15625f, 16));
    // Moving within the node's box to a place that a child contains goes down; leaving the box starts again at
    // the root.
    auto mover = Filed(world, Box(-1, -1, -1, 1, 1, 1));
    EXPECT_EQ(mover->Node(), world->GetOctree());
    mover->SetPosition(300, 300, 300);
    world->FlushOctree();
    EXPECT_GT(Depth(mover->Node()), 0);
    EXPECT_TRUE(mover->Node()->bounds.ContainsAabb(mover->GetBounds(BOUNDS_RECURSIVE)));
    mover->SetPosition(-300, -300, -300);
    world->FlushOctree();
    EXPECT_TRUE(mover->Node()->bounds.ContainsAabb(mover->GetBounds(BOUNDS_RECURSIVE)));
    // A child of the root on the negative side ends at exactly x = 0, so a maximum below 0 means
    // that the entity went down at least two levels on its new side.
    EXPECT_EQ(mover->Node()->bounds.max.x < 0, true);
}

TEST_F(SceneOctreeTest, ChildTwinsGetTheParentsBoxThenJoinTheParent)
{
    // Runs and forgets what setting up the world recorded, so that the lines below come from
    // GetChild alone.
    render.Run();
    twins.Clear();
    auto root = world->GetOctree();
    auto child = root->GetChild(1, 0, 1);
    render.Run();
    // The child's twin is sent the box of its parent, not its own, and that comes after
    // Initialize.
    EXPECT_THAT(twins.LinesOf(child->rendernode.get()),
                ElementsAre("RenderOctreeNode::Initialize", "RenderOctreeNode::SetBounds " +
                                                                Render::TwinBoxText(root->bounds)));
    EXPECT_THAT(twins.LinesOf(root->rendernode.get()),
                ElementsAre("RenderOctreeNode::SetChild 1 0 1 " + Render::TwinText(static_cast<const void*>(child->rendernode.get()))));
    // The indices choose the lower or upper half on each axis: 1, 0, 1 is upper x, lower y and
    // upper z, so the child starts at (0, -522, 0).
    EXPECT_EQ(child->bounds.min, Vec3(0, -522, 0));
}

TEST_F(SceneOctreeTest, LightsCountInTheirCategoryAndInTheLightCounter)
{
    struct Case
    {
        int category;
        std::array<int, 5> counts;
    };
    // A light of category 2 counts at index 2 and again at index 4, the light counter. Category 4
    // has no counter of its own, so that light shows up once.
    const Case cases[] = {{2, {0, 0, 1, 0, 1}}, {4, {0, 0, 0, 0, 1}}};
    for (const Case& c : cases)
    {
        auto light = BoxEntity::Create(world, Box(1, 1, 1, 2, 2, 2));
        light->lightmarker = 1;
        light->SetViewRange(c.category);
        world->FlushOctree();
        auto root = world->GetOctree();
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_EQ(root->GetCounts()[k], c.counts[k]) << k;
            // The light lies deep in the tree, yet the root and the light's own node must show the
            // same numbers: counts are carried up to the parents.
            EXPECT_EQ(light->Node()->GetCounts()[k], c.counts[k]) << k;
        }
        EXPECT_EQ(light->Node()->GetLights().size(), 1u);
        // This was the last handle, so the entity is destroyed here; the counts must drop at once,
        // without a flush.
        light.reset();
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(root->GetCounts()[k], 0);
    }
}

TEST_F(SceneOctreeTest, AreaQueriesLeaveOutCategoryFourAndPicksDoNot)
{
    auto far = Filed(world, Box(-1, -1, -1, 1, 1, 1));
    far->SetViewRange(4);
    EXPECT_TRUE(world->GetEntitiesInArea(Vec3(-5, -5, -5), Vec3(5, 5, 5)).empty());
    PickInfo pick;
    EXPECT_TRUE(world->Pick(Vec3(0, 10, 0), Vec3(0, -10, 0), pick));
    EXPECT_EQ(pick.entity, far);
}

TEST_F(SceneOctreeTest, HidingTakesAnEntityOutAtOnceAndShowingFilesItAtTheNextFlush)
{
    auto entity = Filed(world, Box(1, 1, 1, 2, 2, 2));
    // Holding the node lets its counts be read after the entity has left it, and shows later that
    // the entity returns to the same one.
    auto node = entity->Node();
    entity->SetHidden(true);
    EXPECT_EQ(entity->Node(), nullptr);
    EXPECT_EQ(node->GetCounts()[3], 0);
    entity->SetHidden(false);
    EXPECT_EQ(entity->Node(), nullptr);
    world->FlushOctree();
    EXPECT_EQ(entity->Node(), node);
    auto parent = Filed(world, Box(5, 5, 5, 6, 6, 6));
    entity->SetParent(parent);
    // An entity with a parent is not filed itself; it is found through the recursive bounds of its
    // top-level ancestor.
    EXPECT_EQ(entity->Node(), nullptr);
}

TEST_F(SceneOctreeTest, PickWithoutClosestStopsAtTheFirstHitAndWithClosestFindsTheNearest)
{
    auto near = Filed(world, Box(-1, -1, 4, 1, 1, 5));
    auto far = Filed(world, Box(-1, -1, 8, 1, 1, 9));
    PickInfo pick;
    // The ray enters the near box at z = 4 and the far one at z = 8.
    EXPECT_TRUE(world->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), pick, 0, true));
    EXPECT_EQ(pick.entity, near);
    EXPECT_NEAR(pick.position.z, 4.0f, 1e-4f);
    // Without closest the order of the walk decides, so either box is a right answer.
    EXPECT_TRUE(world->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), pick, 0, false));
    EXPECT_TRUE(pick.entity == near || pick.entity == far);
    EXPECT_FALSE(world->Pick(Vec3(0, 5, 0), Vec3(0, 5, 20), pick));
}

TEST_F(SceneOctreeTest, AFilterThatHidesAndDestroysDuringAPickIsSafe)
{
    std::vector<std::shared_ptr<BoxEntity>> boxes;
    for (int n = 0; n < 20; ++n)
        boxes.push_back(Filed(world, Box(-1, -1, float(n * 3), 1, 1, float(n * 3 + 1))));
    PickInfo pick;
    int calls = 0;
    // The first call drops the test's handles to all the boxes while the pick is still walking the
    // tree. The walk may therefore not rely on anyone else to keep the entities alive or the
    // nodes' lists unchanged.
    const bool hit = world->Pick(Vec3(0, 0, -5), Vec3(0, 0, 100), pick, 0, true,
                                 [&](const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>&) {
                                     ++calls;
                                     entity->SetHidden(true);
                                     boxes.clear();
                                     return false;
                                 });
    EXPECT_FALSE(hit);
    // How many boxes are still offered after the first call is left open; at least one call shows
    // that the filter did run.
    EXPECT_GT(calls, 0);
}

// The oracle: a scan over every entity, computing what the tree should answer.
class SceneOctreeSlow : public SceneTest
{
protected:
    struct Segment
    {
        Vec3 p0, p1;
    };

    // Rebuilds the recursive bounds from the global boxes on every call, so bounds that the entity
    // failed to refresh show up as a difference. Hidden kids are included.
    static Aabb Recursive(const std::shared_ptr<Entity>& entity)
    {
        Aabb box = entity->GetBounds(BOUNDS_GLOBAL);
        for (const auto& kid : entity->kids)
        {
            const Aabb inner = Recursive(kid);
            box.min = Vec3(std::min(box.min.x, inner.min.x), std::min(box.min.y, inner.min.y), std::min(box.min.z, inner.min.z));
            box.max = Vec3(std::max(box.max.x, inner.max.x), std::max(box.max.y, inner.max.y), std::max(box.max.z, inner.max.z));
        }
        return box;
    }

    // Boxes that only touch count as overlapping.
    static bool Overlap(const Aabb& a, const Aabb& b)
    {
        return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
               a.min.z <= b.max.z && a.max.z >= b.min.z;
    }

    // The fraction of the segment where it enters the box, or -1.
    static float Entry(const Aabb& box, const Vec3& p0, const Vec3& p1)
    {
        // Each axis narrows the stretch of the segment inside the box: t0 is the latest entry, t1
        // the earliest exit. For z from 0 to 20 and a box from 4 to 5 that gives 0.2 to 0.25, and
        // 0.2 is returned. A start inside the box gives 0.
        float t0 = 0, t1 = 1;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float d = p1[axis] - p0[axis];
            // A segment that does not move along this axis would divide by zero; it is either
            // between the two faces all the way or misses.
            if (d == 0)
            {
                if (p0[axis] < box.min[axis] || p0[axis] > box.max[axis])
                    return -1;
                continue;
            }
            float a = (box.min[axis] - p0[axis]) / d, b = (box.max[axis] - p0[axis]) / d;
            // When the segment runs towards the negative side it meets the box's maximum first.
            if (a > b)
                std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
            if (t0 > t1)
                return -1;
        }
        return t0;
    }

    std::set<Entity*> ExpectedInArea(const Aabb& area) const
    {
        std::set<Entity*> found;
        // Only visible top-level entities below category 4 can be reported, each judged by the box
        // of its whole subtree.
        for (const auto& entity : all)
            if (!entity->GetParent() && !entity->GetHidden() && entity->GetViewRange() < 4 &&
                Overlap(Recursive(entity), area))
                found.insert(entity.get());
        return found;
    }

    float ExpectedPick(const Segment& s) const
    {
        float best = -1;
        // A hidden kid is skipped but its own kids are still tried, whereas a hidden top-level
        // entity takes its whole tree out of the pick. Category plays no part here, unlike in the
        // area scan.
        std::function<void(const std::shared_ptr<Entity>&)> visit = [&](const std::shared_ptr<Entity>& entity) {
            if (!entity->GetHidden())
            {
                const float t = Entry(entity->GetBounds(BOUNDS_GLOBAL), s.p0, s.p1);
                if (t >= 0 && (best < 0 || t < best))
                    best = t;
            }
            for (const auto& kid : entity->kids)
                visit(kid);
        };
        for (const auto& entity : all)
            if (!entity->GetParent() && !entity->GetHidden())
                visit(entity);
        return best;
    }

    // Every draw moves the shared generator on, so adding or removing one changes the rest of the
    // random scene.
    Vec3 RandomPoint(float range)
    {
        std::uniform_real_distribution<float> d(-range, range);
        return Vec3(d(random), d(random), d(random));
    }

    // A failing ASSERT leaves only this function, so the calling test goes on with its next step.
    void Check(int queries)
    {
        std::uniform_real_distribution<float> size(1, 150);
        for (int q = 0; q < queries; ++q)
        {
            const Vec3 c = RandomPoint(500);
            const Vec3 h = Vec3(size(random), size(random), size(random));
            const Aabb area(c - h, c + h);
            const auto found = world->GetEntitiesInArea(area.min, area.max);
            std::set<Entity*> got;
            for (const auto& entity : found)
                got.insert(entity.get());
            // The set would hide an entity that was listed twice; the sizes give it away.
            ASSERT_EQ(got.size(), found.size()) << "an entity was reported twice";
            ASSERT_EQ(got, ExpectedInArea(area)) << "query " << q;

            const Segment s{RandomPoint(600), RandomPoint(600)};
            PickInfo pick;
            const bool hit = world->Pick(s.p0, s.p1, pick, 0, true);
            const float expected = ExpectedPick(s);
            ASSERT_EQ(hit, expected >= 0) << "pick " << q;
            if (hit)
            {
                // Distances are compared, not entities, because overlapping boxes can be entered
                // at the same point. The scan gives a fraction of the segment, so it is multiplied
                // by the segment's length.
                ASSERT_NEAR((pick.position - s.p0).Length(), expected * (s.p1 - s.p0).Length(), 1e-2f) << "pick " << q;
            }
        }
    }

    void Shake(int operations)
    {
        std::uniform_int_distribution<int> pickone(0, int(all.size()) - 1), kind(0, 9);
        for (int n = 0; n < operations && !all.empty(); ++n)
        {
            // The range is made anew for each step because dropping an entity makes the list
            // shorter.
            const int index = std::uniform_int_distribution<int>(0, int(all.size()) - 1)(random);
            auto& entity = all[index];
            switch (kind(random))
            {
            case 0:
            case 1:
            // Positions up to 520 lie a little outside a 1024 root, so some entities land beyond
            // its edge.
            case 2: entity->SetPosition(RandomPoint(520)); break;
            case 3: entity->SetHidden(!entity->GetHidden()); break;
            case 4:
            {
                auto other = all[std::uniform_int_distribution<int>(0, int(all.size()) - 1)(random)];
                // Only an entity without kids may be attached, and only to one without a parent,
                // so trees stay two levels deep and no loop can form.
                if (other != entity && !other->GetParent() && entity->kids.empty())
                    entity->SetParent(other, kind(random) < 5);
                break;
            }
            case 5: entity->SetParent(nullptr, true); break;
            case 6:
                // The last entry fills the gap, which avoids shifting the list. The entity is
                // destroyed here unless a parent still holds it.
                all[index] = all.back();
                all.pop_back();
                break;
            // Two draws in ten give category 4, which takes the entity out of area queries but
            // leaves it open to picks.
            case 7: entity->SetViewRange(kind(random) < 2 ? 4 : 3); break;
            case 8: entity->SetScale(1 + kind(random) * 0.3f); break;
            default: entity->Move(RandomPoint(10)); break;
            }
        }
        // Kids whose holders dropped them live on through their parents; keep them in the scan.
        std::set<Entity*> known;
        for (const auto& entity : all)
            known.insert(entity.get());
        std::vector<std::shared_ptr<Entity>> more;
        std::function<void(const std::shared_ptr<Entity>&)> gather = [&](const std::shared_ptr<Entity>& entity) {
            for (const auto& kid : entity->kids)
            {
                // Insertion succeeds only for a kid not yet in the list, so none is added twice.
                // Once back in the list, a kid can be moved, hidden or detached again in later
                // rounds.
                if (known.insert(kid.get()).second)
                    more.push_back(kid);
                gather(kid);
            }
        };
        for (const auto& entity : std::vector(all))
            gather(entity);
        all.insert(all.end(), more.begin(), more.end());
    }

    void TearDown() override
    {
        // The entities must go before the base class drops the world; as members they would
        // otherwise outlive it.
        all.clear();
        SceneTest::TearDown();
    }

    // The fixed seed makes a failing scene come back on the next run of the same build.
    std::mt19937 random{20261217};
    std::vector<std::shared_ptr<Entity>> all;
};

TEST_F(SceneOctreeSlow, QueriesAndPicksMatchABruteForceScanOnRandomScenes)
{
    std::uniform_real_distribution<float> size(0.25f, 12.0f);
    for (int n = 0; n < 10000; ++n)
    {
        const Vec3 half(size(random), size(random), size(random));
        auto entity = BoxEntity::Create(world, Aabb(half * -1.0f, half));
        entity->SetPosition(RandomPoint(500));
        all.push_back(entity);
    }
    Check(100);
    for (int round = 0; round < 4; ++round)
    {
        Shake(3000);
        render.Discard();
        Check(60);
    }
    // The resize meets a scene already changed by the rounds above. Entities beyond the old edge
    // at 512 now lie well inside the root, which reaches 2048, so they have to be filed further
    // down.
    world->SetOctreeSize(4096);
    Check(60);
    Shake(2000);
    Check(60);
}
