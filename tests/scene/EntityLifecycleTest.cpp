/*
 * Follows entities from creation to death and checks what they leave behind in the world, the
 * octree, the hierarchy and the render and physics twins. Dropping the last shared pointer is what
 * ends an entity here; its twins hear of it only when their command queues are run. So the tests
 * run the queues and clear the trace before the step they examine, then run them again and compare
 * the new lines. The others check world slots, counts up the tree, tags and the listener.
 */
#include "SceneTestSupport.h"

#include "physics/PhysicsNode.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;
using testing::Contains;
using testing::ElementsAre;

namespace
{
    class EntityLifecycleTest : public SceneTest
    {
    };
}

TEST_F(EntityLifecycleTest, KidsOfADestroyedParentAreTopLevelFiledAndKeepTheirPlace)
{
    auto parent = BoxEntity::Create(world, Aabb(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
    auto a = BoxEntity::Create(world, Aabb(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
    auto b = BoxEntity::Create(world, Aabb(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
    parent->SetPosition(100, 0, 0);
    parent->SetRotation(0, 30, 0);
    // With false the kids keep their local transforms, and the positions set below are relative to
    // the moved and turned parent.
    a->SetParent(parent, false);
    b->SetParent(parent, false);
    a->SetPosition(0, 0, 20);
    b->SetPosition(0, 40, 0);
    // Only the parent is found: while they have a parent, the kids are not filed on their own.
    EXPECT_TRUE(world->GetEntitiesInArea(Vec3(-1000, -1000, -1000), Vec3(1000, 1000, 1000)).size() == 1);
    // Taken while the parent still exists. With its offset of 100 and its turn of 30 degrees, a
    // kid that lost the parent's share would end up clearly elsewhere.
    const Mat4 ma = a->GetMatrix(true), mb = b->GetMatrix(true);
    render.Run();
    twins.Clear();
    // Destroys the parent only; a and b still hold the kids.
    parent.reset();
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_TRUE(Near(a->GetMatrix(true), ma));
    EXPECT_TRUE(Near(b->GetMatrix(true), mb));
    const auto found = world->GetEntitiesInArea(Vec3(-1000, -1000, -1000), Vec3(1000, 1000, 1000));
    EXPECT_EQ(found.size(), 2u);
    EXPECT_THAT(found, Contains(std::static_pointer_cast<Entity>(a)));
    PickInfo pick;
    // The ray starts 10 above the kid and ends at its centre, so a hit shows that the kid is filed
    // where it really stands.
    const Vec3 at = b->GetPosition(true);
    EXPECT_TRUE(world->Pick(at + Vec3(0, 10, 0), at, pick));
    EXPECT_EQ(pick.entity, b);
    render.Run();
    // Each kid's render twin was told that it has no parent any more.
    bool cleared = false;
    for (const auto& line : twins.Lines())
        cleared |= line == "RenderNode::SetParent null";
    EXPECT_TRUE(cleared);
}

TEST_F(EntityLifecycleTest, DyingEntityLeavesTheOctreeAndReleasesItsTwinsOnTheirThreads)
{
    auto entity = BoxEntity::Create(world, Aabb(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
    entity->InitPhysics();
    // Files the new entity in the octree, so that it has a node to ask for.
    world->FlushOctree();
    // Fetched now, because the node is examined after the entity is gone.
    auto node = entity->Node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetCounts()[3], 1);
    render.Run();
    RunPhysics();
    twins.Clear();
    entity.reset();
    EXPECT_EQ(node->GetCounts()[3], 0);
    EXPECT_TRUE(node->GetList(3).empty());
    // Dying only posts commands. Nothing may touch the twins until their own queues run.
    EXPECT_TRUE(twins.Lines().empty());
    render.Run();
    RunPhysics();
    EXPECT_THAT(twins.Lines(), ElementsAre("RenderNode::Release", "PhysicsNode::DestroyBody"));
}

TEST_F(EntityLifecycleTest, DyingAfterItsWorldPostsNoPhysicsCommand)
{
    auto entity = CreatePivot(world);
    entity->InitPhysics();
    world.reset();
    render.Run();
    twins.Clear();
    // The slot number survives the world, so it cannot tell whether the world still exists.
    EXPECT_EQ(entity->worldindex, 0);
    entity.reset();
    render.Run();
    EXPECT_THAT(twins.Lines(), ElementsAre("RenderNode::Release"));
}

TEST_F(EntityLifecycleTest, WorldSlotsAreClearedAndReused)
{
    auto a = CreatePivot(world), b = CreatePivot(world);
    EXPECT_EQ(a->worldindex, 0);
    EXPECT_EQ(b->worldindex, 1);
    a.reset();
    EXPECT_TRUE(world->entities[0].expired());
    // The emptied slot 0 is filled before the list grows, so the size stays at 2.
    auto c = CreatePivot(world);
    EXPECT_EQ(c->worldindex, 0);
    EXPECT_EQ(world->entities.size(), 2u);
}

TEST_F(EntityLifecycleTest, PivotWithoutAWorldPostsNothing)
{
    // Empties the queue first, so that the count below belongs to the pivot alone.
    render.Run();
    auto pivot = CreatePivot(nullptr);
    EXPECT_EQ(render.Pending(), 0u);
    EXPECT_EQ(pivot->GetWorld(), nullptr);
    // The index -1 means that the entity has no slot in a world.
    EXPECT_EQ(pivot->worldindex, -1);
    pivot->SetPosition(1, 2, 3);
    EXPECT_EQ(pivot->GetPosition(true), Vec3(1, 2, 3));
}

TEST_F(EntityLifecycleTest, RenderableCountsFollowTheHierarchyAndRefuseToGoNegative)
{
    auto root = CreatePivot(world), child = CreatePivot(world), grandchild = CreatePivot(world);
    child->SetParent(root);
    grandchild->SetParent(child);
    grandchild->IncrementRenderableCount(1);
    EXPECT_EQ(child->GetRenderableCount(), 1u);
    EXPECT_EQ(root->GetRenderableCount(), 1u);
    // 1 - 2 would be -1. The change is refused as a whole, and the counts of the entity and of
    // both ancestors stay at 1.
    EXPECT_EQ(ErrorOf([&] { grandchild->IncrementRenderableCount(-2); }), "Renderable entity count error.");
    EXPECT_EQ(grandchild->GetRenderableCount(), 1u);
    EXPECT_EQ(child->GetRenderableCount(), 1u);
    EXPECT_EQ(root->GetRenderableCount(), 1u);
    // Detaching takes the branch's count off its former ancestors, so the root goes from 1 to 0.
    grandchild->SetParent(nullptr);
    EXPECT_EQ(root->GetRenderableCount(), 0u);
    // Raised while the entity is detached, so the light can reach the root only through the
    // SetParent that follows.
    grandchild->IncrementLightCount(1);
    grandchild->SetParent(child);
    EXPECT_EQ(root->GetLightCount(), 1);
}

TEST_F(EntityLifecycleTest, FreeLeavesTheKidHiddenTopLevelAndInPlace)
{
    auto parent = CreatePivot(world), kid = CreatePivot(world);
    parent->SetPosition(5, 5, 5);
    kid->SetParent(parent, false);
    kid->SetPosition(1, 0, 0);
    kid->Free();
    EXPECT_EQ(kid->GetParent(), nullptr);
    EXPECT_TRUE(kid->GetHidden());
    EXPECT_EQ(kid->GetPhysicsMode(), PHYSICS_DISABLED);
    // The local (1, 0, 0) under a parent at (5, 5, 5) becomes (6, 5, 5) globally once the parent
    // is gone.
    EXPECT_TRUE(Near(kid->GetPosition(true), Vec3(6, 5, 5)));
    EXPECT_TRUE(parent->kids.empty());
}

TEST_F(EntityLifecycleTest, TagsAreFoundWithoutRegardToCase)
{
    auto a = CreatePivot(world), b = CreatePivot(world);
    a->AddTag(u"enemy");
    b->AddTag(u"Enemy");
    // The search uses a third spelling, which neither entity was given.
    EXPECT_EQ(world->GetTaggedEntities(u"ENEMY").size(), 2u);
    b->RemoveTag(u"Enemy");
    EXPECT_EQ(world->GetTaggedEntities(u"enemy").size(), 1u);
    EXPECT_TRUE(world->GetTaggedEntities(u"nobody").empty());
    // The tag was never removed from this entity; its death alone must take it out of the results.
    a.reset();
    EXPECT_TRUE(world->GetTaggedEntities(u"enemy").empty());
}

TEST_F(EntityLifecycleTest, ListenDoesNotKeepTheEntityAlive)
{
    auto camera = CreatePivot(world);
    camera->Listen();
    EXPECT_EQ(world->listener.lock(), camera);
    // A weak pointer does not keep the camera alive, so it expires on reset unless the world holds
    // a strong one.
    std::weak_ptr<Entity> watch = camera;
    camera.reset();
    EXPECT_TRUE(watch.expired());
}
