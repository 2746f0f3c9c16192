/*
 * Tests physics as a game sees it, through entities in a World and not through nodes. A test sets
 * a collider, a mass or a mode on an entity, then Run calls Update so that the change reaches the
 * physics thread and the results return to the entity. The checks follow falling and resting
 * bodies, the collisions reported to a component, and changes of collider, scale or mode while the
 * world is running.
 */
#include "PhysicsTestSupport.h"

#include "../support/RecordingRenderThread.h"

#include "physics/BulletMath.h"
#include "physics/Collider.h"
#include "physics/PhysicsThreadManager.h"
#include "scene/Component.h"
#include "scene/Pivot.h"
#include "scene/World.h"

#include <btBulletDynamicsCommon.h>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Stores what each Collide call reports, with the lists growing together: the same index in
    // all three belongs to the same contact. The contact position is not kept.
    class Hits : public Component
    {
    public:
        void Collide(std::shared_ptr<Entity> other, const Vec3&, const Vec3& normal, float speed) override
        {
            others.push_back(other);
            normals.push_back(normal);
            speeds.push_back(speed);
        }
        std::vector<std::shared_ptr<Entity>> others;
        std::vector<Vec3> normals;
        std::vector<float> speeds;
    };

    // Entities in a world whose physics runs on its own thread.
    class WorldPhysicsTest : public testing::Test
    {
    protected:
        std::shared_ptr<Entity> Body(std::shared_ptr<Collider> collider, float mass, const Vec3& position)
        {
            auto entity = CreatePivot(world);
            entity->SetCollisionType(COLLISION_PROP);
            entity->SetPosition(position, true);
            entity->SetCollider(std::move(collider));
            entity->SetMass(mass);
            return entity;
        }

        void Run(int updates)
        {
            for (int n = 0; n < updates; ++n)
                world->Update(60);
        }

        void TearDown() override
        {
            world.reset();
            render.Run();
        }

        // Declared before the world, so it exists when CreateWorld runs and for the world's whole
        // life. TearDown keeps the same order by releasing the world first.
        RecordingRenderThread render;
        std::shared_ptr<World> world = CreateWorld();
    };
}

TEST_F(WorldPhysicsTest, EntitiesFallRestAndHearTheirCollisions)
{
    auto ground = Body(CreateBoxCollider(20, 1, 20), 0.0f, Vec3());
    auto box = Body(CreateBoxCollider(1, 1, 1), 1.0f, Vec3(0, 3, 0));
    auto hits = std::make_shared<Hits>();
    box->AddComponent(hits);
    box->RecordCollisions(true);
    // Half a second of free fall covers about 1.2 of the 2 units down to the resting height, so
    // the box must be moving fast but must not have hit anything yet.
    Run(30);
    EXPECT_LT(box->GetPosition(true).y, 3.0f);
    EXPECT_LT(box->GetVelocity().y, -2.0f);
    EXPECT_TRUE(hits->others.empty());
    Run(150);
    // The ground's top is at 0.5 and half the box adds another 0.5.
    EXPECT_NEAR(box->GetPosition(true).y, 1.0f, 0.05f);
    ASSERT_FALSE(hits->others.empty());
    EXPECT_EQ(hits->others.front(), ground);
    // A drop of 2 ends at about 6.3 units per second, so the bound of 3 leaves room while still
    // ruling out a resting contact.
    EXPECT_GT(hits->speeds.front(), 3.0f) << "the first contact carries the impact speed";
    EXPECT_FALSE(world->collisions.empty());
    EXPECT_EQ(ground->GetPosition(true), Vec3()) << "a static body is never moved";
}

// A new collider only changes the shape: the body keeps falling from where it is.
TEST_F(WorldPhysicsTest, AColliderChangeKeepsTheBodySimulating)
{
    auto box = Body(CreateBoxCollider(1, 1, 1), 1.0f, Vec3(0, 10, 0));
    Run(20);
    const float before = box->GetPosition(true).y;
    box->SetCollider(CreateSphereCollider(0.5f));
    Run(20);
    // Already falling, the box drops about 1.6 in this third of a second. Had the new collider
    // restarted it from rest, it would drop about 0.55 and miss the bound.
    EXPECT_LT(box->GetPosition(true).y, before - 1.0f);
    box->SetCollider(nullptr);
    Run(5);
    EXPECT_TRUE(box->HasPhysicsNode()) << "a body with mass keeps falling without a shape";
}

// Boxes made alike share their collider's physics twin; each body still takes its entity's scale, and a new
// collider for one leaves the other's body as it was.
TEST_F(WorldPhysicsTest, BodiesOfCollidersMadeAlikeKeepTheirOwnScaleAndShape)
{
    auto a = Body(CreateBoxCollider(1, 1, 1), 0.0f, Vec3(0, 0, 0));
    auto b = Body(CreateBoxCollider(1, 1, 1), 0.0f, Vec3(5, 0, 0));
    // The sharing that the rest of the test depends on; without it the two bodies would be
    // independent from the start.
    ASSERT_EQ(a->GetCollider()->physicsshape, b->GetCollider()->physicsshape);
    a->SetScale(2);
    // The scale is set on the entity, so updates have to run before the body's shape is measured.
    Run(2);
    auto extent = [](const std::shared_ptr<Entity>& entity) {
        btVector3 low, high;
        entity->GetPhysicsNode()->GetBody()->getCollisionShape()->getAabb(btTransform::getIdentity(), low, high);
        return Physics::FromBullet(high - low);
    };
    EXPECT_TRUE(Near(extent(a), Vec3(2, 2, 2), 0.05f));
    EXPECT_TRUE(Near(extent(b), Vec3(1, 1, 1), 0.05f));

    a->SetCollider(CreateSphereCollider(2.0f));
    // Both bodies are measured again after the change: the first must have switched to a sphere,
    // and the second must still be its unit box.
    Run(2);
    EXPECT_EQ(a->GetPhysicsNode()->GetBody()->getCollisionShape()->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
    EXPECT_EQ(b->GetPhysicsNode()->GetBody()->getCollisionShape()->getShapeType(), BOX_SHAPE_PROXYTYPE);
    EXPECT_TRUE(Near(extent(b), Vec3(1, 1, 1), 0.05f));
    EXPECT_TRUE(b->GetCollider()->physicsshape->box);
}

TEST_F(WorldPhysicsTest, ModeChangesReleaseTheOldBodyOnThePhysicsThread)
{
    auto ground = Body(CreateBoxCollider(20, 1, 20), 0.0f, Vec3());
    auto box = Body(CreateBoxCollider(1, 1, 1), 1.0f, Vec3(0, 1.5f, 0));
    Run(10);
    // Each change gets two updates of its own, so the changes are not merged into one. Repeating
    // the cycle makes a leftover show: an old body still in the world would get in the way of the
    // new one, and the box would not come to rest at 1.
    for (int n = 0; n < 5; ++n)
    {
        box->SetPhysicsMode(PHYSICS_DISABLED);
        Run(2);
        box->SetPhysicsMode(PHYSICS_RIGIDBODY);
        Run(2);
    }
    Run(60);
    EXPECT_NEAR(box->GetPosition(true).y, 1.0f, 0.05f) << "exactly one body, resting";
}
