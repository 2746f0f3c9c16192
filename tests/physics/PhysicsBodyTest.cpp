/*
 * Runs small rigid-body worlds for a known number of steps and compares positions, velocities and
 * recorded contacts with values worked out by hand. Bodies are added to a simulation, pushed,
 * moved or changed, and then stepped; after a step the simulation lists the bodies that moved and
 * the contacts recorded. The tests cover the collision response table, contact reporting, forces,
 * mass, shape and scale, and end with static bodies and height fields that change after they
 * entered the world. Tests with a table of cases mostly build a new simulation for each, so that
 * no case inherits bodies or responses.
 */
#include "PhysicsTestSupport.h"

#include "math/Quat.h"
#include "physics/BulletMath.h"
#include "physics/PhysicsParticleSystem.h"

#include <btBulletDynamicsCommon.h>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // A magnitude: expected velocities and falls put the minus sign in themselves.
    constexpr float Gravity = 9.81f;

    class PhysicsBodyTest : public testing::Test
    {
    protected:
        // Mass 0 makes it static. It is 1 high and centred on the origin, so its top is at 0.5 and
        // its underside at -0.5.
        std::shared_ptr<Physics::PhysicsNode> Ground(int type = 1)
        {
            return simulation.Body(BoxShape(Vec3(20, 1, 20)), 0.0f, Vec3(0, 0, 0), type);
        }

        Simulation simulation;
    };
}

TEST_F(PhysicsBodyTest, ABodyFallsFreelyThenRestsOnTheGround)
{
    Ground();
    auto box = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(0, 5, 0));
    simulation.Step(30);
    EXPECT_NEAR(box->GetVelocity().y, -Gravity * 0.5f, 0.05f);
    // Thirty steps are half a second: 0.5 * 9.81 * 0.25 is a fall of 1.23, from 5 to about 3.77.
    // The tolerance leaves room for the fall being summed step by step.
    EXPECT_NEAR(box->GetMatrix().t.y, 5.0f - 0.5f * Gravity * 0.25f, 0.1f);
    ASSERT_EQ(simulation.moved.size(), 1u) << "only the falling body moved";
    EXPECT_EQ(simulation.moved[0], box.get());

    simulation.Step(240);
    EXPECT_NEAR(box->GetMatrix().t.y, 1.0f, 0.05f) << "resting on the ground's top at 0.5";
    EXPECT_TRUE(Near(box->GetVelocity(), Vec3(), 0.05f));
}

TEST_F(PhysicsBodyTest, ResponsesDecideWhichTypesMeet)
{
    // Each response entry holds two types and the response between them. The table is cleared
    // before the entries are set, and rests tells whether the box should stay on the ground.
    struct Case
    {
        const char* name;
        int groundtype, bodytype;
        std::vector<std::array<int, 3>> responses;
        bool clear;
        bool rests;
    };
    const Case cases[] = {
        {"default prop on prop", 1, 1, {}, false, true},
        {"scene against scene has no entry", 2, 2, {}, false, false},
        {"cleared table", 1, 1, {}, true, false},
        {"set in either order", 3, 5, {{5, 3, 1}}, false, true},
        {"response 2 collides", 1, 6, {{6, 1, 2}}, false, true},
        {"trigger passes through", 1, 6, {{1, 6, 4}}, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Simulation local;
        if (c.clear)
            local.world->ClearCollisionResponses();
        for (const auto& [a, b, r] : c.responses)
            local.world->SetCollisionResponse(a, b, r);
        // The table is symmetric: a response set for one order of the types must be read back for
        // the other.
        EXPECT_EQ(local.world->GetCollisionResponse(c.groundtype, c.bodytype),
                  local.world->GetCollisionResponse(c.bodytype, c.groundtype));
        local.Body(BoxShape(Vec3(20, 1, 20)), 0.0f, Vec3(), c.groundtype);
        auto box = local.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(0, 2, 0), c.bodytype);
        local.Step(120);
        // A box held by the ground has its centre near 1.0, while one that passes through has
        // fallen almost 20 units in two seconds, so 0.9 separates them clearly.
        EXPECT_EQ(box->GetMatrix().t.y > 0.9f, c.rests) << box->GetMatrix().t.y;
    }
}

TEST_F(PhysicsBodyTest, ATypeGivenAfterTheBodyWasMadeDecidesItsPairs)
{
    Ground(2);
    auto kept = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(-3, 2, 0), 1);
    auto changed = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(3, 2, 0), 1);
    // The body is already in the world with type 1, so its pairs have to follow the type it has
    // now and not the one it was made with.
    changed->SetCollisionType(2);
    simulation.Step(120);
    EXPECT_GT(kept->GetMatrix().t.y, 0.9f) << "a prop rests on the scene";
    EXPECT_LT(changed->GetMatrix().t.y, -1.0f) << "scene against scene has no response";
}

TEST_F(PhysicsBodyTest, TriggersReportEachOverlappingStepWithoutContacts)
{
    simulation.world->SetCollisionResponse(1, 6, 4);
    auto sensor = simulation.Body(BoxShape(Vec3(4, 1, 4)), 0.0f, Vec3(), 1);
    // Starts 0.2 above the sensor, so the first steps record nothing.
    auto box = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(0, 1.2f, 0), 6);
    int overlapping = 0;
    for (int step = 0; step < 50; ++step)
    {
        simulation.Step();
        for (const auto& record : simulation.collisions)
        {
            ++overlapping;
            EXPECT_EQ(record.position, Vec3());
            EXPECT_EQ(record.normal, Vec3());
            EXPECT_EQ(record.speed, 0.0f);
            EXPECT_EQ(record.part, 0);
        }
        // One record for the pair in a step, however many points touch.
        EXPECT_LE(simulation.collisions.size(), 1u);
    }
    // The boxes overlap while the centre falls from 1.0 to -1.0, roughly 0.2 to 0.67 seconds in.
    // That is about 28 steps, so more than 3 is a loose bound.
    EXPECT_GT(overlapping, 3);
    EXPECT_LT(box->GetMatrix().t.y, -1.5f) << "a trigger pushes nothing";
}

TEST_F(PhysicsBodyTest, ContactsAreRecordedOnlyForReportingBodies)
{
    auto ground = Ground();
    auto quiet = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(-3, 1.6f, 0));
    auto loud = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(3, 1.6f, 0));
    loud->SetCollisionReporting(true);
    std::vector<Physics::CollisionRecord> first;
    // Stops at the first step with records, because only the landing itself has the full impact
    // speed.
    for (int step = 0; step < 60 && first.empty(); ++step)
    {
        simulation.Step();
        first = simulation.collisions;
    }
    ASSERT_FALSE(first.empty());
    // The box's underside starts at 1.1 and the ground's top is at 0.5, a fall of 0.6: the square
    // root of 2 * 9.81 * 0.6 is about 3.43.
    const float impact = std::sqrt(2.0f * Gravity * 0.6f);
    for (const auto& record : first)
    {
        // The sign depends on which of the two bodies counts as the first, so both directions are
        // accepted.
        EXPECT_TRUE(Near(record.normal, Vec3(0, 1, 0), 1e-3f) || Near(record.normal, Vec3(0, -1, 0), 1e-3f));
        // The loud box covers x from 2.5 to 3.5, whereas the quiet one lands around -3.
        EXPECT_NEAR(record.position.x, 3.0f, 0.6f) << "the quiet body's contacts are not recorded";
        EXPECT_NEAR(record.position.y, 0.5f, 0.05f);
        EXPECT_NEAR(record.speed, impact, 0.3f);
    }
}

// Whether a box landing on the ground is recorded follows the bodies that report now, whichever went before.
TEST(PhysicsReportingTest, ContactsFollowTheBodiesThatReportNow)
{
    // The first three flags say who reports at the start; othergoes destroys the third body and
    // boxstops turns the box's reporting off again, both before the first step.
    struct Case
    {
        const char* name;
        bool groundreports, boxreports, otherreports, othergoes, boxstops;
        bool recorded;
    };
    const Case cases[] = {
        {"nobody reports", false, false, false, false, false, false},
        {"the box reports", false, true, false, false, false, true},
        {"the static ground reports", true, false, false, false, false, true},
        {"another reporting body went", false, true, true, true, false, true},
        {"the only reporting body went", false, false, true, true, false, false},
        {"the box stopped reporting", false, true, false, false, true, false},
    };
    for (const auto& c : cases)
    {
        Simulation simulation;
        auto ground = simulation.Body(BoxShape(Vec3(20, 1, 20)), 0.0f, Vec3());
        auto box = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(0, 1.6f, 0));
        // It starts at 8 and falls only about 1.2 in the thirty steps, so it never reaches the
        // ground and any record comes from the box landing.
        auto other = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(6, 8, 0));
        ground->SetCollisionReporting(c.groundreports);
        box->SetCollisionReporting(c.boxreports);
        other->SetCollisionReporting(c.otherreports);
        if (c.othergoes)
            other->DestroyBody();
        if (c.boxstops)
            box->SetCollisionReporting(false);
        size_t records = 0;
        // The box needs about 0.35 seconds for its fall of 0.6, some 21 steps, so thirty include
        // the landing.
        for (int step = 0; step < 30; ++step)
        {
            simulation.Step();
            records += simulation.collisions.size();
        }
        EXPECT_EQ(records > 0, c.recorded) << c.name;
    }
}

TEST_F(PhysicsBodyTest, ForcesAddUpAndApplyOnceOverTheStep)
{
    auto body = simulation.Body(BoxShape(Vec3(1, 1, 1)), 2.0f, Vec3());
    body->SetGravityMode(false);
    body->AddForce(10, 0, 0);
    body->AddForce(20, 0, 0);
    // One step cut into four substeps. The summed force of 30 on a mass of 2 gives 0.25 after a
    // sixtieth of a second; a force dropped after the first substep would give only a quarter of
    // that.
    simulation.Step(1, 60, 4);
    EXPECT_NEAR(body->GetVelocity().x, 30.0f / 2.0f / 60.0f, 1e-4f);
    simulation.Step();
    EXPECT_NEAR(body->GetVelocity().x, 30.0f / 2.0f / 60.0f, 1e-4f) << "the force lasted one step";

    body->SetGravityMode(true);
    const float before = body->GetVelocity().y;
    simulation.Step();
    // The mass is 2, yet the body gains the same speed as any other, since the pull grows with the
    // mass.
    EXPECT_NEAR(body->GetVelocity().y - before, -Gravity / 60.0f, 1e-3f) << "gravity scaled by the mass";
}

// A push belongs to the step after it: a body that goes before the step takes its push along, and a static body's
// push does not wait for the body to move.
TEST_F(PhysicsBodyTest, PushesEndWithTheirStepOrTheirBody)
{
    auto kept = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(0, 0, 0));
    auto gone = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(5, 0, 0));
    auto resting = simulation.Body(BoxShape(Vec3(1, 1, 1)), 0.0f, Vec3(-5, 0, 0));
    for (const auto& body : {kept, gone, resting})
    {
        body->SetGravityMode(false);
        body->AddForce(60, 0, 0);
    }
    // The push is still waiting when the body goes. The node is then taken out of the simulation's
    // list and released, so the next step must not reach for it through that push.
    gone->DestroyBody();
    simulation.nodes.erase(std::find(simulation.nodes.begin(), simulation.nodes.end(), gone));
    gone.reset();
    simulation.Step();
    // A force of 60 on a mass of 1 for a sixtieth of a second gives a speed of 1.
    EXPECT_NEAR(kept->GetVelocity().x, 1.0f, 1e-4f);

    // From here the body can move, so a push still waiting from before would show up as velocity.
    resting->SetMass(1.0f);
    resting->SetGravityMode(false);
    simulation.Step(2);
    EXPECT_NEAR(kept->GetVelocity().x, 1.0f, 1e-4f) << "the push lasted one step";
    EXPECT_TRUE(Near(resting->GetVelocity(), Vec3(), 1e-5f)) << "the static body's push ended with its step";
}

TEST_F(PhysicsBodyTest, PointForcesTurnOnlyOffTheOrigin)
{
    struct Case
    {
        Vec3 force, point;
        bool global;
        Vec3 omegadirection;
    };
    // The turn follows the cross product of point and force: (1, 0, 0) with (0, 10, 0) points
    // along +z. In the last case the point becomes (0, 0, -1) in the world, which gives +x; the
    // force lies along the turning axis and stays as it is.
    const Case cases[] = {
        {Vec3(0, 10, 0), Vec3(0, 0, 0), true, Vec3()},
        {Vec3(0, 10, 0), Vec3(1, 0, 0), true, Vec3(0, 0, 1)},
        // The body is turned a quarter about y: its own x axis is the world's -z.
        {Vec3(0, 10, 0), Vec3(1, 0, 0), false, Vec3(1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        Simulation local;
        auto body = local.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3());
        Mat4 turned;
        turned.SetRotation(0, 90, 0);
        body->SetMatrix(turned);
        body->SetGravityMode(false);
        body->AddPointForce(c.force.x, c.force.y, c.force.z, c.point.x, c.point.y, c.point.z, c.global);
        local.Step();
        const Vec3 omega = body->GetOmega();
        // A zero vector stands for no turning and has no direction to normalise, so it is compared
        // directly.
        if (c.omegadirection == Vec3())
            EXPECT_TRUE(Near(omega, Vec3(), 1e-5f));
        else
            EXPECT_TRUE(Near(omega.Normalize(), c.omegadirection, 1e-3f));
        // The point of attack changes only the turning; the body as a whole gains the same speed
        // in every case.
        EXPECT_NEAR(body->GetVelocity().y, 10.0f / 60.0f, 1e-4f);
    }
}

TEST_F(PhysicsBodyTest, MassZeroIsStaticAndAMassMakesItFall)
{
    auto body = simulation.Body(BoxShape(Vec3(1, 1, 1)), 0.0f, Vec3(0, 3, 0));
    simulation.Step(30);
    EXPECT_NEAR(body->GetMatrix().t.y, 3.0f, 1e-5f);
    // A new shape must not bring the body a mass it did not have.
    body->SetShape(SphereShape(0.5f));
    simulation.Step(30);
    EXPECT_NEAR(body->GetMatrix().t.y, 3.0f, 1e-5f) << "a new shape keeps the body static";
    body->SetMass(5.0f);
    simulation.Step(30);
    // Half a second of falling takes it from 3 to about 1.77.
    EXPECT_LT(body->GetMatrix().t.y, 2.0f);
}

TEST_F(PhysicsBodyTest, NoInertiaShapesGetASmallOne)
{
    auto body = simulation.Body(nullptr, 2.0f, Vec3());
    const btVector3 inverse = body->GetBody()->getInvInertiaDiagLocal();
    // Without a shape the inertia is the mass times 0.001, here 0.002, so its inverse is 500.
    EXPECT_NEAR(inverse.x(), 1.0f / (2.0f * 0.001f), 1.0f);
    EXPECT_NEAR(inverse.y(), 1.0f / (2.0f * 0.001f), 1.0f);
}

TEST_F(PhysicsBodyTest, ScaleRebuildsTheShapeOncePerScale)
{
    auto shape = BoxShape(Vec3(1, 1, 1));
    auto a = simulation.Body(shape, 1.0f, Vec3());
    auto b = simulation.Body(shape, 1.0f, Vec3(3, 0, 0));
    // Bodies that share a shape at the same scale also share one built Bullet shape, hence the
    // equal pointers and a count of 1.
    EXPECT_EQ(a->GetBody()->getCollisionShape(), b->GetBody()->getCollisionShape());
    EXPECT_EQ(shape->CountBuilt(), 1);
    const btCollisionShape* before = a->GetBody()->getCollisionShape();
    // The scale goes into the collision shape and not into the body, so the new scale needs a
    // second built shape beside the one the other body still uses.
    a->SetMatrix(Mat4(Vec3(), Quat(), Vec3(2, 2, 2)));
    EXPECT_NE(a->GetBody()->getCollisionShape(), before);
    EXPECT_EQ(shape->CountBuilt(), 2);
    const btCollisionShape* scaled = a->GetBody()->getCollisionShape();
    a->SetMatrix(Mat4(Vec3(1, 0, 0), Quat(), Vec3(2, 2, 2)));
    EXPECT_EQ(a->GetBody()->getCollisionShape(), scaled) << "the same scale builds nothing";
    EXPECT_NEAR(a->GetMatrix().i.Length(), 1.0f, 1e-5f) << "the body's matrix has no scale";
}

TEST_F(PhysicsBodyTest, SubstepsReportAMovedBodyOnce)
{
    auto box = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(0, 5, 0));
    simulation.Step(1, 60, 4);
    // Four substeps move the body four times, but the list must name it once.
    EXPECT_EQ(simulation.moved.size(), 1u);
    EXPECT_NEAR(box->GetVelocity().y, -Gravity / 60.0f, 1e-3f);
}

TEST_F(PhysicsBodyTest, AMatrixWithoutAWorldIsKeptForLater)
{
    // Made directly rather than through the simulation, so it has neither a world nor a body yet.
    Physics::PhysicsNode loose;
    loose.SetMatrix(Mat4(Vec3(1, 2, 3), Quat(), Vec3(2, 2, 2)));
    EXPECT_EQ(loose.GetMatrix().GetTranslation(), Vec3(1, 2, 3));
    EXPECT_EQ(loose.settings.scale, Vec3(2, 2, 2));
    loose.world = simulation.world;
    // The body is made from the settings stored above, so it starts at the matrix given before
    // there was a world.
    loose.CreateBody();
    ASSERT_NE(loose.GetBody(), nullptr);
    EXPECT_TRUE(Near(Physics::FromBullet(loose.GetBody()->getWorldTransform().getOrigin()), Vec3(1, 2, 3), 1e-6f));
    loose.DestroyBody();
    EXPECT_EQ(loose.GetBody(), nullptr);
    EXPECT_EQ(loose.world, simulation.world) << "the world stays, so a body made again has one";
}

TEST_F(PhysicsBodyTest, MakeStaticStopsABodyOnlyInASimulatingWorld)
{
    struct Case
    {
        const char* name;
        bool inWorld;
        int engine;
        float massAfter;
    };
    const Case cases[] = {{"simulating world", true, 1, 0.0f},
                          {"world that does not simulate", true, 0, 2.0f},
                          {"no world", false, 1, 2.0f}};
    for (const Case& c : cases)
    {
        Physics::PhysicsNode node;
        if (c.inWorld)
        {
            node.world = simulation.world;
            node.world->engine = c.engine;
        }
        node.SetMass(2.0f);
        // The argument does not become the mass: 7 leads to 0 in a simulating world and leaves 2
        // otherwise.
        node.MakeStatic(7.0f);
        EXPECT_EQ(node.GetMass(), c.massAfter) << c.name;
        // The world is shared by all cases and by the falling box below, so it has to simulate
        // again before the next use.
        simulation.world->engine = 1;
    }

    auto box = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(0, 5, 0));
    simulation.Step(10);
    const float falling = box->GetMatrix().t.y;
    EXPECT_LT(falling, 5.0f);
    box->MakeStatic(0.0f);
    simulation.Step(30);
    EXPECT_NEAR(box->GetMatrix().t.y, falling, 1e-5f) << "a static body stays where it was";
    EXPECT_EQ(box->GetMass(), 0.0f);
}

TEST_F(PhysicsBodyTest, ParticleSystemsKeepTheirDataWithASlotPerParticle)
{
    struct Case
    {
        int count;
        size_t slots;
    };
    // A negative particle count gives no slots, just as zero does.
    for (const Case& c : {Case{3, 3}, Case{0, 0}, Case{-2, 0}})
    {
        Physics::PhysicsParticleSystem system;
        system.particlecount = c.count;
        auto data = std::make_shared<Object>();
        system.SetParticles(data);
        EXPECT_EQ(system.GetParticles(), data) << c.count;
        EXPECT_EQ(system.GetSlots().size(), c.slots) << c.count;
        system.SetParticles(nullptr);
        EXPECT_EQ(system.GetParticles(), nullptr) << c.count;
    }
    // It is a body like any other: made static it stays where it is put.
    auto system = std::make_shared<Physics::PhysicsParticleSystem>();
    system->world = simulation.world;
    // Written straight into the settings before the body exists, so CreateBody places it there.
    system->settings.matrix = At(Vec3(0, 4, 0));
    system->CreateBody();
    system->SetShape(SphereShape(0.5f));
    system->SetMass(1.0f);
    system->MakeStatic(0.0f);
    // A body that still fell would drop about 0.14 in these ten steps, far beyond the tolerance.
    simulation.Step(10);
    EXPECT_NEAR(system->GetMatrix().t.y, 4.0f, 1e-5f);
}

namespace
{
    // A hovering body that reports its contacts: in the worlds below, the only contacts recorded are its own.
    std::shared_ptr<Physics::PhysicsNode> Hovering(Simulation& simulation, std::shared_ptr<Physics::PhysicsShape> shape,
                                                   const Vec3& position)
    {
        auto node = simulation.Body(std::move(shape), 1.0f, position);
        // Without gravity it stays in place until something touches it, so a record means that the
        // other body came to it.
        node->SetGravityMode(false);
        node->SetCollisionReporting(true);
        return node;
    }
}

// Static bodies keep their broadphase bounds between steps; moving one brings them up to date in the next step, as
// often as it moves.
TEST_F(PhysicsBodyTest, AStaticBodyPlacedAfterItEnteredMeetsBodiesAtItsNewPlace)
{
    auto hovering = Hovering(simulation, BoxShape(Vec3(1, 1, 1)), Vec3(10, 0, 0));
    auto wall = simulation.Body(BoxShape(Vec3(1, 1, 1)), 0.0f, Vec3(0, 0, 0));
    simulation.Step(2);
    EXPECT_TRUE(simulation.collisions.empty());

    // Two boxes of height 1 with centres 0.95 apart overlap by 0.05, enough for a contact in the
    // very next step.
    wall->SetMatrix(At(Vec3(10, 0.95f, 0)));
    simulation.Step(1);
    EXPECT_FALSE(simulation.collisions.empty()) << "moved against the hovering box";

    wall->SetMatrix(At(Vec3(-10, 0, 0)));
    simulation.Step(2);
    EXPECT_TRUE(simulation.collisions.empty()) << "moved away again";
    // The second approach shows that the bounds are refreshed on every move and not just on the
    // first.
    wall->SetMatrix(At(Vec3(10, -0.95f, 0)));
    simulation.Step(1);
    EXPECT_FALSE(simulation.collisions.empty()) << "and back, below it";
}

// A terrain edit widens the height field's range in place: a body above the old range meets the raised ground.
TEST_F(PhysicsBodyTest, ABodyAboveAFlatHeightFieldMeetsItOnceTheGroundIsRaisedUnderIt)
{
    auto terrain = std::make_shared<Physics::PhysicsShape>();
    terrain->heightField = true;
    terrain->gridWidth = 8;
    terrain->gridDepth = 8;
    simulation.Body(terrain, 0.0f, Vec3());
    // The ball hangs well clear of the flat field. Once the ground is raised to 2.0 its centre is
    // only 0.1 above it, less than its radius.
    Hovering(simulation, SphereShape(0.3f), Vec3(0.5f, 2.1f, 0.5f));
    simulation.Step(2);
    EXPECT_TRUE(simulation.collisions.empty());

    // 0x4000 is 2.0 as a half: the four corners of the cell under the ball, grid cell (4, 4).
    terrain->SetHeights(4, 4, 2, 2, std::make_shared<std::vector<uint16_t>>(std::vector<uint16_t>(4, 0x4000)));
    // The terrain is static and was not moved, so the edit alone has to bring its bounds up to the
    // ball; with the flat field's bounds the two would never be paired.
    simulation.Step(1);
    EXPECT_FALSE(simulation.collisions.empty());
}
