#include "SceneTestSupport.h"

#include "scene/ModelPrimitives.h"
#include "scene/Pivot.h"
#include "scene/QueuedEntities.h"

#include <algorithm>

using namespace Vornek;

namespace
{
    bool Holds(const QueuedEntities& queue, const std::shared_ptr<Entity>& entity)
    {
        return std::any_of(queue.begin(), queue.end(), [&](const std::weak_ptr<Entity>& queued) {
            return queued.lock() == entity;
        });
    }

    bool Lists(const std::vector<std::shared_ptr<Entity>>& found, const std::shared_ptr<Entity>& entity)
    {
        return std::find(found.begin(), found.end(), entity) != found.end();
    }
}

// The entity queued last is remembered only while it is in the queue: once the queue is taken or cleared, the
// same entity is queued again.
TEST(QueuedEntities, AnEntityIsQueuedOnceAndAgainAfterTheQueueWasTakenOrCleared)
{
    auto world = CreateWorld();
    std::shared_ptr<Entity> a = CreatePivot(world);
    std::shared_ptr<Entity> b = CreatePivot(world);
    QueuedEntities queue;
    queue.insert(a);
    queue.insert(a);
    queue.insert(b);
    queue.insert(a);
    EXPECT_EQ(queue.size(), 2u);

    const EntitySet taken = queue.Take();
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_TRUE(queue.empty());
    queue.insert(a);
    EXPECT_TRUE(Holds(queue, a)) << "queued last before the queue was taken";

    queue.clear();
    queue.insert(a);
    EXPECT_TRUE(Holds(queue, a)) << "queued last before the queue was cleared";
    EXPECT_EQ(queue.size(), 1u);
}

// An entity made after the one queued last has gone (perhaps at its address) is not taken for it.
TEST(QueuedEntities, AnEntityMadeAfterTheOneQueuedLastWentIsQueued)
{
    auto world = CreateWorld();
    QueuedEntities queue;
    for (int round = 0; round < 50; ++round)
    {
        std::shared_ptr<Entity> gone = CreatePivot(world);
        queue.insert(gone);
        gone.reset();
        std::shared_ptr<Entity> made = CreatePivot(world);
        queue.insert(made);
        ASSERT_TRUE(Holds(queue, made)) << "round " << round;
    }
}

// A box filed and then moved is filed where it is now, and its move is offered to the next navigation step, each
// time: the octree and navigation queues take it again after each of their steps.
TEST(QueuedEntities, AMadeBoxMovedAfterEachStepIsFiledAndOfferedWhereItIsNow)
{
    auto world = CreateWorld();
    std::shared_ptr<Entity> box = CreateBox(world);
    const Vec3 places[] = {Vec3(0, 0, 0), Vec3(40, 0, 0), Vec3(-40, 5, 20), Vec3(40, 0, 0)};
    for (const Vec3& place : places)
    {
        box->SetPosition(place, true);
        EXPECT_FALSE(world->navobstaclemoves.empty()) << "a moved obstacle waits for the navigation step";
        const Vec3 reach(1, 1, 1);
        EXPECT_TRUE(Lists(world->GetEntitiesInArea(place - reach, place + reach), box)) << place.x;
        for (const Vec3& other : places)
        {
            const bool far = other.DistanceToPoint(place) > 10;
            EXPECT_FALSE(far && Lists(world->GetEntitiesInArea(other - reach, other + reach), box)) << other.x;
        }
        world->Update(60, 0, 1, 1);
        EXPECT_TRUE(world->navobstaclemoves.empty());
    }
}
