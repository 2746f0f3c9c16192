/*
 * Checks how an entity drives its physics twin, the node that stands for it on the physics side.
 * Setters on the entity post commands, RunPhysics executes them, and the twins recorder keeps a
 * text line for each one, which the tests compare by content and order. Lines pile up until Clear,
 * so tests that need an exact list flush and clear first. Other tests cover unit and space
 * conversion, velocity at a point, turning two rotations into an angular velocity, and when
 * collision reporting switches off.
 */
#include "SceneTestSupport.h"

#include "math/Transform.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class EntityPhysicsTest : public SceneTest
    {
    protected:
        // A new entity has no twin yet; giving it a mass or a physics mode creates one.
        std::shared_ptr<Entity> NewEntity() { return BoxEntity::Create(world, Aabb(Vec3(), Vec3(1, 1, 1))); }

        // The physics lines of one twin, with the commands posted so far run first.
        std::vector<std::string> PhysicsLinesOf(const std::shared_ptr<Entity>& entity)
        {
            RunPhysics();
            return twins.LinesOf(entity->GetPhysicsNode());
        }

        // Counts exact matches over the twins together, not those of one entity, since the last
        // Clear.
        int CountLines(const std::string& line)
        {
            RunPhysics();
            const auto lines = twins.Lines();
            return int(std::count(lines.begin(), lines.end(), line));
        }
    };
}

TEST_F(EntityPhysicsTest, ModeChangesLeaveExactlyOneBody)
{
    auto entity = NewEntity();
    entity->SetPhysicsMode(PHYSICS_RIGIDBODY);
    // Going back and forth replaces the twin with one of another class, which the casts confirm. A
    // switch that forgot to destroy the old body would add to the surplus with each round.
    for (int round = 0; round < 3; ++round)
    {
        entity->SetPhysicsMode(PHYSICS_PLAYER);
        EXPECT_NE(dynamic_cast<const Physics::PhysicsPlayer*>(entity->GetPhysicsNode()), nullptr);
        entity->SetPhysicsMode(PHYSICS_RIGIDBODY);
        EXPECT_EQ(dynamic_cast<const Physics::PhysicsPlayer*>(entity->GetPhysicsNode()), nullptr);
    }
    // Compares creations with destructions, so the result is the number of live bodies whatever
    // the number of rounds.
    EXPECT_EQ(CountLines("PhysicsNode::CreateBody") - CountLines("PhysicsNode::DestroyBody"), 1);

    // Kept just to compare addresses; the pointer owns nothing.
    const auto* twin = entity->GetPhysicsNode();
    entity->SetPhysicsMode(PHYSICS_KINEMATICBODY + 1);
    EXPECT_EQ(entity->GetPhysicsNode(), twin) << "a mode without a body kind of its own keeps the twin";
    entity->SetPhysicsMode(PHYSICS_DISABLED);
    EXPECT_FALSE(entity->HasPhysicsNode());
    EXPECT_EQ(CountLines("PhysicsNode::CreateBody") - CountLines("PhysicsNode::DestroyBody"), 0);
    EXPECT_EQ(entity->physicsrecord["physicsmode"], 0);
}

TEST_F(EntityPhysicsTest, ANewTwinGetsItsCommandsInOrder)
{
    // An empty lines list means that no twin is expected, as for the soft body.
    struct Case
    {
        int mode;
        bool swept;
        bool reporting;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {PHYSICS_DISABLED, false, false, {"PhysicsNode::CreateBody", "PhysicsNode::SetMass 0"}},
        {PHYSICS_KINEMATICBODY, true, false,
         {"PhysicsNode::CreateBody", "PhysicsNode::SetMass 0", "PhysicsNode::SetSweptCollision true"}},
        {PHYSICS_DISABLED, false, true,
         {"PhysicsNode::CreateBody", "PhysicsNode::SetMass 0", "PhysicsNode::SetCollisionReporting true"}},
        {PHYSICS_SOFTBODY, false, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Runs what the previous case left pending and then clears it, so those lines can't appear
        // in this case's list.
        RunPhysics();
        twins.Clear();
        auto entity = NewEntity();
        entity->SetPhysicsMode(c.mode);
        entity->SetSweptCollision(c.swept);
        entity->InternalRecordCollisions(c.reporting);
        RunPhysics();
        // Called after the settings are in place. Whichever call makes the twin, CreateBody must
        // appear once, followed by the mass and then the options that were switched on.
        entity->InitPhysics();
        EXPECT_EQ(entity->HasPhysicsNode(), !c.lines.empty());
        // An entity set to the disabled mode reports itself as a rigid body after InitPhysics;
        // other modes are kept.
        EXPECT_EQ(entity->GetPhysicsMode(), c.mode == PHYSICS_DISABLED ? PHYSICS_RIGIDBODY : c.mode);
        if (entity->HasPhysicsNode())
        {
            EXPECT_EQ(PhysicsLinesOf(entity), c.lines);
        }
    }
}

TEST_F(EntityPhysicsTest, SettersPostOnlyChangesAndRecordWhatTheyWereGiven)
{
    auto entity = NewEntity();
    // Without a twin the values are stored on the entity, as the elasticity read below shows, but
    // nothing enters physicsrecord.
    entity->SetFriction(0.5f, 0.9f);
    entity->SetElasticity(0.7f);
    EXPECT_FALSE(entity->HasPhysicsNode());
    EXPECT_FALSE(entity->physicsrecord.contains("staticFriction")) << "no twin, no record";
    EXPECT_FALSE(entity->physicsrecord.contains("elasticity"));
    EXPECT_FLOAT_EQ(entity->GetElasticity(), 0.7f);

    // This call also creates the twin. The entity clamps the mass to 0 while the record keeps the
    // raw -5.
    entity->SetMass(-5.0f);
    EXPECT_EQ(entity->GetMass(), 0.0f);
    EXPECT_EQ(entity->physicsrecord["mass"], -5.0f);
    entity->SetMass(0.0f);
    entity->SetFriction(0.25f, 0.75f);
    entity->SetFriction(0.25f, 0.75f);
    entity->SetDamping(0.2f, 0.3f);
    entity->SetGravityMode(false);
    entity->SetCollisionType(COLLISION_SCENE);
    entity->SetCollisionType(COLLISION_SCENE);
    // Friction and collision type are each set twice to the same value but appear once, because an
    // unchanged value posts nothing.
    const std::vector<std::string> expected = {
        "PhysicsNode::CreateBody",        "PhysicsNode::SetMass 0",         "PhysicsNode::SetMass 0",
        "PhysicsNode::SetFriction 0.25 0.75", "PhysicsNode::SetDamping 0.2 0.3", "PhysicsNode::SetGravityMode false",
        "PhysicsNode::SetCollisionType 2",
    };
    EXPECT_EQ(PhysicsLinesOf(entity), expected);
    // The first argument of SetFriction is the kinetic value and the second the static one, so
    // 0.75 is recorded as static.
    EXPECT_EQ(entity->physicsrecord["staticFriction"], 0.75f);
    EXPECT_EQ(entity->physicsrecord["kineticFriction"], 0.25f);
    EXPECT_EQ(entity->physicsrecord["collisiontype"], COLLISION_SCENE);
    EXPECT_EQ(entity->GetFriction(), Vec2(0.25f, 0.75f));
}

TEST_F(EntityPhysicsTest, BodySpaceForcesAndVelocitiesTurnWithTheEntity)
{
    auto entity = NewEntity();
    entity->AddForce(1, 2, 3);
    entity->SetMass(1.0f);
    entity->SetRotation(0, 90, 0);
    // The scale of 3 makes it visible that body-space vectors are scaled as well as turned: a
    // local force of length 1 arrives with length 3.
    entity->SetScale(3, 3, 3);
    RunPhysics();
    twins.Clear();
    // The global image of the entity's own x axis is the first row of its rotation.
    const Mat4 m = entity->GetMatrix(true).Normalize();
    const Vec3 xaxis(m[0].x, m[0].y, m[0].z);
    // Makes sure the turn moved the axis; otherwise local and global forces would point the same
    // way and prove nothing.
    ASSERT_FALSE(Near(xaxis, Vec3(1, 0, 0)));

    entity->AddForce(1, 0, 0, true);
    entity->AddForce(1, 0, 0, false);
    entity->AddTorque(0, 90, 0, true);
    const auto lines = PhysicsLinesOf(entity);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "PhysicsNode::AddForce 1 0 0");
    float x = 0, y = 0, z = 0;
    // Parsed into floats because the rotated components carry rounding errors that an exact text
    // comparison would trip over.
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "PhysicsNode::AddForce %f %f %f", &x, &y, &z), 3);
    EXPECT_TRUE(Near(Vec3(x, y, z), xaxis * 3.0f, 1e-4f)) << lines[1];
    ASSERT_EQ(std::sscanf(lines[2].c_str(), "PhysicsNode::AddTorque %f %f %f", &x, &y, &z), 3);
    EXPECT_TRUE(Near(Vec3(x, y, z), Vec3(0, float(std::numbers::pi / 2), 0))) << "degrees here, radians on the twin";

    // A local speed of 2 times the scale of 3 gives 6 along the entity's x axis; reading it back
    // locally undoes both steps.
    entity->SetVelocity(Vec3(2, 0, 0), false);
    EXPECT_TRUE(Near(entity->GetVelocity(true), xaxis * 6.0f));
    EXPECT_TRUE(Near(entity->GetVelocity(false), Vec3(2, 0, 0)));
    entity->SetAngularVelocity(Vec3(0, 0, 30), false);
    EXPECT_TRUE(Near(entity->GetAngularVelocity(false), Vec3(0, 0, 30), 1e-3f));
}

TEST_F(EntityPhysicsTest, ForcesWithoutATwinOrAWorldAreDropped)
{
    auto loose = NewEntity();
    // None of these calls creates a twin, and they are dropped rather than queued: the force still
    // doesn't appear once SetMass has made one.
    loose->AddForce(1, 1, 1);
    loose->AddTorque(1, 1, 1);
    loose->AddPointForce(Vec3(1, 0, 0), Vec3(0, 1, 0));
    EXPECT_FALSE(loose->HasPhysicsNode());
    loose->SetMass(1.0f);
    RunPhysics();
    EXPECT_EQ(CountLines("PhysicsNode::AddForce 1 1 1"), 0);
    loose->AddPointForce(Vec3(1, 0, 0), Vec3(0, 1, 0), false);
    EXPECT_EQ(PhysicsLinesOf(loose).back(), "PhysicsNode::AddPointForce 1 0 0 0 1 0 false");

    // Built without a world. SetMass still gives it a twin, but the force is not posted.
    auto orphan = std::make_shared<BoxEntity>();
    orphan->SetMass(1.0f);
    orphan->AddForce(1, 1, 1);
    EXPECT_TRUE(orphan->HasPhysicsNode());
    EXPECT_EQ(CountLines("PhysicsNode::AddForce 1 1 1"), 0);
}

TEST_F(EntityPhysicsTest, PointVelocityIsTheBodyVelocityPlusTheTurn)
{
    auto entity = NewEntity();
    // Puts the entity's origin at x = 5, so a query at that point has no lever arm and the spin
    // added later changes nothing there.
    entity->SetPosition(Vec3(5, 0, 0), true);
    entity->SetVelocity(Vec3(1, 2, 3));
    EXPECT_TRUE(Near(entity->GetPointVelocity(5, 0, 0), Vec3(1, 2, 3)));
    entity->SetAngularVelocity(Vec3(0, 90, 0));
    EXPECT_TRUE(Near(entity->GetPointVelocity(5, 0, 0), Vec3(1, 2, 3)));
    // A quarter turn a second about y carries a point one unit out along x towards -z at pi/2 units a second.
    EXPECT_TRUE(Near(entity->GetPointVelocity(6, 0, 0), Vec3(1, 2, 3 - float(std::numbers::pi / 2))));
}

TEST(ChangeToOmegaTest, TurnsBetweenRotationsInDegrees)
{
    // The sine and cosine of 45 degrees, half of the 90 degree turn that quarterY describes in x,
    // y, z, w order.
    const float h = float(std::sqrt(0.5));
    const Quat identity;
    const Quat quarterY(0, h, 0, h);
    const Quat halfX(1, 0, 0, 0);
    struct Case
    {
        const char* name;
        Quat from, to;
        double dt;
        Vec3 expected;
    };
    // Expected values are the angle divided by dt: -90 degrees in 0.5 gives -180, and 180 degrees
    // in 2 gives 90. A negated quaternion is the same rotation, so it must give 90 and not the
    // long way round. A dt of zero or less gives no turn.
    const Case cases[] = {
        {"equal", quarterY, quarterY, 1.0, Vec3()},
        {"quarter about y", identity, quarterY, 1.0, Vec3(0, 90, 0)},
        {"quarter about y, negated", identity, Quat(0, -h, 0, -h), 1.0, Vec3(0, 90, 0)},
        {"quarter back", quarterY, identity, 0.5, Vec3(0, -180, 0)},
        {"half about x over two", identity, halfX, 2.0, Vec3(90, 0, 0)},
        {"no time", identity, quarterY, 0.0, Vec3()},
        {"negative time", identity, quarterY, -1.0, Vec3()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Vec3 omega = ChangeToOmega(c.from, c.to, c.dt);
        EXPECT_TRUE(std::isfinite(omega.x) && std::isfinite(omega.y) && std::isfinite(omega.z));
        EXPECT_TRUE(Near(omega, c.expected, 1e-3f)) << omega.x << " " << omega.y << " " << omega.z;
    }
}

TEST_F(EntityPhysicsTest, CollisionReportingFollowsComponentsAndTheUsersRequest)
{
    auto entity = NewEntity();
    entity->SetMass(1.0f);
    auto other = NewEntity();
    // No components: the first collision switches reporting off.
    entity->InternalRecordCollisions(true);
    // With neither components nor a user request there is nobody to tell, so the hit itself posts
    // the command that stops reporting.
    EXPECT_FALSE(entity->Collide(other, Vec3(), Vec3(0, 1, 0), 1.0f, nullptr));
    EXPECT_EQ(PhysicsLinesOf(entity).back(), "PhysicsNode::SetCollisionReporting false");

    entity->RecordCollisions(true);
    EXPECT_EQ(PhysicsLinesOf(entity).back(), "PhysicsNode::SetCollisionReporting true");
    // Several hits, to show that the user's request holds beyond the first one.
    for (int hit = 0; hit < 3; ++hit)
        EXPECT_FALSE(entity->Collide(other, Vec3(), Vec3(0, 1, 0), 1.0f, nullptr));
    EXPECT_EQ(PhysicsLinesOf(entity).back(), "PhysicsNode::SetCollisionReporting true");

    // Clearing the request leaves reporting as it was.
    entity->RecordCollisions(false);
    // The last line is still the earlier true: clearing the request posts nothing, and reporting
    // stops only at the next hit.
    EXPECT_EQ(PhysicsLinesOf(entity).back(), "PhysicsNode::SetCollisionReporting true");
    EXPECT_FALSE(entity->Collide(other, Vec3(), Vec3(0, 1, 0), 1.0f, nullptr));
    EXPECT_EQ(PhysicsLinesOf(entity).back(), "PhysicsNode::SetCollisionReporting false");
}
