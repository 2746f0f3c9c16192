/*
 * Drives World::Update and checks what each call does to components, collision records and entity
 * transforms. The fixture tests write a physics result by hand through Outgoing(), call Update
 * once to submit it with a step and again to have it applied, so an effect is looked for one
 * update after its report. They then read world->collisions, the hits a Listener kept, the
 * entities' state, or the physics calls that twins logged, which RunPhysics() has to bring up to
 * date first. The last test does the same with a running physics thread and fills the result from
 * a command.
 */
#include "SceneTestSupport.h"

#include "physics/PhysicsNode.h"
#include "physics/PhysicsThreadResult.h"
#include "scene/Component.h"
#include "scene/Terrain.h"

#include <algorithm>
#include <numbers>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Counts its updates and keeps every collision it is handed (it never declines either).
    class Listener : public Component
    {
    public:
        void Update() override { ++updates; }
        void Collide(std::shared_ptr<Entity> other, const Vec3& position, const Vec3& normal, float speed) override
        {
            hits.push_back({other, position, normal, speed});
        }
        struct Hit
        {
            // A strong reference: once a hit is stored, the other entity lives at least as long as
            // the listener's record of it.
            std::shared_ptr<Entity> other;
            Vec3 position, normal;
            float speed;
        };
        int updates = 0;
        std::vector<Hit> hits;
    };

    constexpr int Fast = 1000;

    class WorldUpdateTest : public SceneTest
    {
    protected:
        // The box is centred on the origin and the entity is never positioned here, so a body that
        // physics leaves alone stays at Vec3().
        std::shared_ptr<Entity> NewBody(float mass)
        {
            auto entity = BoxEntity::Create(world, Aabb(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f)));
            entity->SetMass(mass);
            return entity;
        }

        // What the next physics step reports.
        Physics::PhysicsThreadResult& Outgoing()
        {
            // Created only when absent, so several reports made before one update share a result:
            // Report(a, b) then Report(b, a) gives one step with two collisions.
            if (!world->physicsthreads->outgoing)
                world->physicsthreads->outgoing = std::make_shared<Physics::PhysicsThreadResult>();
            return *world->physicsthreads->outgoing;
        }

        void Report(const std::shared_ptr<Entity>& a, const std::shared_ptr<Entity>& b, float speed = 3.0f)
        {
            Outgoing().collisions.push_back({a, b, Vec3(1, 2, 3), Vec3(0, 1, 0), speed, 0});
        }

        // The returned description is the same object the result holds, so a caller can still
        // change it after it is queued, as the airborne case does.
        std::shared_ptr<Physics::PhysicsBodyDescription> ReportBody(const std::shared_ptr<Entity>& entity,
                                                                     const Vec3& at)
        {
            auto body = std::make_shared<Physics::PhysicsBodyDescription>();
            body->entity = entity;
            body->matrix = Mat4(at, Quat(), Vec3(1, 1, 1));
            body->velocity = Vec3(4, 5, 6);
            // Half a turn per second in radians; the entity is expected to report it as 180
            // degrees about Y.
            body->omega = Vec3(0, float(std::numbers::pi), 0);
            Outgoing().descriptions.push_back(body);
            return body;
        }

        int CountLines(const std::string& line)
        {
            // Kept in a local so that begin and end belong to the same container even if Lines()
            // returns a fresh copy.
            const auto lines = twins.Lines();
            return int(std::count(lines.begin(), lines.end(), line));
        }
    };
}

TEST_F(WorldUpdateTest, ArgumentsAreCheckedInOrderAfterTheComponentPass)
{
    struct Case
    {
        int frequency, threads, iterations, substeps;
        std::string error;
    };
    // Rows with several bad values pin the order of the checks: threads, iterations, substeps,
    // then frequency. {0, -1, -1, 0} is wrong in all four and must name threads; {0, 0, 1, 0} must
    // name substeps although its frequency is bad too. Zero threads and zero iterations are
    // accepted.
    const Case cases[] = {
        {0, 0, 1, 1, "Frequency must be greater than zero."},
        {60, -1, 1, 1, "Threads must be zero or greater."},
        {0, -1, -1, 0, "Threads must be zero or greater."},
        {0, 0, -1, 0, "Iterations must be zero or greater."},
        {0, 0, 1, 0, "Substeps must be one or greater."},
        {60, 0, 1, 0, "Substeps must be one or greater."},
        {-5, 0, 0, 1, "Frequency must be greater than zero."},
        {Fast, 0, 0, 1, ""},
        {Fast, 8, 1, 4, ""},
    };
    auto entity = BoxEntity::Create(world, Aabb(Vec3(), Vec3(1, 1, 1)));
    auto listener = std::make_shared<Listener>();
    entity->AddComponent(listener);
    int updates = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.frequency) + " " + std::to_string(c.threads) + " " + std::to_string(c.iterations) +
                     " " + std::to_string(c.substeps));
        EXPECT_EQ(ErrorOf([&] { world->Update(c.frequency, c.threads, c.iterations, c.substeps); }), c.error);
        // Rises on rejected calls as well, which shows that components run before the arguments
        // are checked.
        EXPECT_EQ(listener->updates, ++updates);
    }
}

TEST_F(WorldUpdateTest, CollisionsReachComponentsOneFrameLate)
{
    auto a = NewBody(1.0f);
    auto b = NewBody(1.0f);
    auto listener = std::make_shared<Listener>();
    a->AddComponent(listener);
    b->AddComponent(std::make_shared<Component>());
    Report(a, b, 7.5f);
    world->Update(Fast);
    EXPECT_TRUE(world->collisions.empty());
    EXPECT_TRUE(listener->hits.empty());

    // The first update only submitted the step holding the report; this one collects it, fills the
    // records and calls the components.
    world->Update(Fast);
    ASSERT_EQ(world->collisions.size(), 1u);
    EXPECT_EQ(world->collisions[0].entitya.lock(), a);
    EXPECT_EQ(world->collisions[0].entityb.lock(), b);
    EXPECT_TRUE(Near(world->collisions[0].position, Vec3(1, 2, 3)));
    ASSERT_EQ(listener->hits.size(), 1u);
    EXPECT_EQ(listener->hits[0].other, b);
    EXPECT_TRUE(Near(listener->hits[0].normal, Vec3(0, 1, 0)));
    EXPECT_FLOAT_EQ(listener->hits[0].speed, 7.5f);

    // b's only component declined: its first collision switches its reporting off; a keeps reporting.
    RunPhysics();
    EXPECT_EQ(twins.LinesOf(b->GetPhysicsNode()).back(), "PhysicsNode::SetCollisionReporting false");
    const auto linesOfA = twins.LinesOf(a->GetPhysicsNode());
    EXPECT_EQ(std::count(linesOfA.begin(), linesOfA.end(), "PhysicsNode::SetCollisionReporting false"), 0);

    // The next step reported nothing: the records of the last one are gone.
    world->Update(Fast);
    EXPECT_TRUE(world->collisions.empty());
    EXPECT_EQ(listener->hits.size(), 1u);
}

TEST_F(WorldUpdateTest, RecordedCollisionsKeepReportingWhenNoComponentTakesThem)
{
    auto a = NewBody(1.0f);
    auto b = NewBody(1.0f);
    a->RecordCollisions(true);
    // Submits an empty step, so frame 0 of the loop has nothing to collect, and frame 1 collects
    // what frame 0 reported.
    world->Update(Fast);
    for (int frame = 0; frame < 3; ++frame)
    {
        Report(a, b);
        world->Update(Fast);
        EXPECT_EQ(world->collisions.size(), frame == 0 ? 0u : 1u);
    }
    // No new report is made, yet one record remains expected: it is the one from the loop's last
    // frame.
    world->Update(Fast);
    EXPECT_EQ(world->collisions.size(), 1u);
    RunPhysics();
    const auto lines = twins.LinesOf(a->GetPhysicsNode());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "PhysicsNode::SetCollisionReporting false"), 0);
    EXPECT_EQ(lines.back(), "PhysicsNode::SetCollisionReporting true");
}

TEST_F(WorldUpdateTest, CollisionsWithADeadEntityAreDropped)
{
    auto a = NewBody(1.0f);
    auto b = NewBody(1.0f);
    auto listener = std::make_shared<Listener>();
    a->AddComponent(listener);
    world->Update(Fast);
    Report(a, b);
    // The same pair reversed, so the dead entity is tried both as the first and as the second of a
    // collision.
    Report(b, a);
    world->Update(Fast);
    // Dropped between the update that submits the step and the one that collects it, so the result
    // outlives the entity it names.
    b.reset();
    world->Update(Fast);
    EXPECT_TRUE(world->collisions.empty());
    EXPECT_TRUE(listener->hits.empty());
}

TEST_F(WorldUpdateTest, BodyResultsMoveEntitiesAndKeepTheirScale)
{
    auto moved = NewBody(2.0f);
    moved->SetScale(2, 2, 2);
    auto massless = BoxEntity::Create(world, Aabb(Vec3(), Vec3(1, 1, 1)));
    massless->InitPhysics();
    massless->SetPosition(Vec3(7, 7, 7), true);
    auto synced = NewBody(1.0f);
    // A terrain keeps the place it was given whatever its body reports, even with a mass.
    auto terrain = CreateTerrain(world, 64, 64);
    ASSERT_TRUE(terrain);
    terrain->SetMass(3.0f);
    terrain->SetPosition(Vec3(-5, 0, -5), true);
    // Without a mass and a physics mode the terrain would stay put for the same reason as the
    // massless box, and the test would prove nothing about terrains.
    ASSERT_GT(terrain->GetMass(), 0.0f);
    ASSERT_NE(terrain->GetPhysicsMode(), 0);
    world->Update(Fast);
    ReportBody(moved, Vec3(10, 20, 30))->airborne = true;
    ReportBody(massless, Vec3(10, 20, 30));
    ReportBody(synced, Vec3(10, 20, 30));
    ReportBody(terrain, Vec3(10, 20, 30));
    // Called after the body was reported but before the result is applied; that result must then
    // be ignored, leaving the entity at the origin.
    synced->Sync();
    world->Update(Fast);
    RunPhysics();
    // Earlier matrix calls from the setup are discarded, so a SetMatrix line found below can only
    // stem from the update that applies the results.
    twins.Clear();
    world->Update(Fast);

    EXPECT_TRUE(Near(moved->GetPosition(true), Vec3(10, 20, 30)));
    // The reported matrix has scale 1, so only position and rotation may be taken from it.
    EXPECT_EQ(moved->GetScale(), Vec3(2, 2, 2));
    EXPECT_TRUE(Near(moved->GetVelocity(true), Vec3(4, 5, 6)));
    EXPECT_TRUE(Near(moved->GetAngularVelocity(true), Vec3(0, 180, 0), 1e-3f));
    EXPECT_FALSE(moved->GetAirborne()) << "airborne counts in player mode only";
    EXPECT_TRUE(Near(massless->GetPosition(true), Vec3(7, 7, 7)));
    EXPECT_TRUE(Near(synced->GetPosition(true), Vec3()));
    EXPECT_TRUE(Near(terrain->GetPosition(true), Vec3(-5, 0, -5)));
    EXPECT_TRUE(Near(terrain->GetVelocity(true), Vec3()));
    // The move came from physics and is not sent back to it.
    RunPhysics();
    // rfind with position 0 matches only at the start of the line, so npos means the line does not
    // begin with that call.
    for (const auto& line : twins.LinesOf(moved->GetPhysicsNode()))
        EXPECT_EQ(line.rfind("PhysicsNode::SetMatrix", 0), std::string::npos) << line;
}

TEST_F(WorldUpdateTest, APausedWorldRunsComponentsAndChecksButNoPhysics)
{
    auto a = NewBody(1.0f);
    auto b = NewBody(1.0f);
    auto listener = std::make_shared<Listener>();
    a->AddComponent(listener);
    world->Update(Fast);
    Report(a, b);
    world->Update(Fast);
    world->Update(Fast);
    ASSERT_EQ(world->collisions.size(), 1u);

    world->Pause();
    // Stays in the outgoing result during the pause, since no step is submitted to carry it.
    Report(a, b);
    world->Update(Fast);
    EXPECT_EQ(ErrorOf([&] { world->Update(Fast, -1); }), "Threads must be zero or greater.");
    // Three updates before the pause and two during it, the rejected one included.
    EXPECT_EQ(listener->updates, 5);
    EXPECT_EQ(world->collisions.size(), 1u) << "the previous frame's records stay";
    EXPECT_EQ(listener->hits.size(), 1u);

    world->Resume();
    world->Update(Fast);
    EXPECT_TRUE(world->collisions.empty()) << "the step submitted before the pause reported nothing";
    // The resumed update submitted the report made during the pause; this one collects it.
    world->Update(Fast);
    EXPECT_EQ(world->collisions.size(), 1u);
}

TEST_F(WorldUpdateTest, StepsCarryTheirSettingsAndTheFrameStamp)
{
    world->rendercount = 41;
    world->Update(Fast, 3, 2, 5);
    const auto settings = world->physicsthreads->GetStepSettings();
    EXPECT_EQ(settings.frequency, Fast);
    EXPECT_EQ(settings.framestamp, 41u);
    EXPECT_EQ(settings.threads, 3);
    EXPECT_EQ(settings.iterations, 2);
    EXPECT_EQ(settings.substeps, 5);
    EXPECT_EQ(CountLines("PhysicsWorld::Start"), 1);
    // A second update must reuse the started physics world, so the count stays at 1.
    world->Update(Fast);
    EXPECT_EQ(CountLines("PhysicsWorld::Start"), 1);
}

// On the physics thread itself: every update waits for the step submitted by the one before.
TEST(WorldUpdateThreadTest, ThePhysicsThreadRunsOneStepBehind)
{
    RecordingRenderThread render;
    auto world = CreateWorld();
    auto a = CreatePivot(world);
    auto b = CreatePivot(world);
    a->SetMass(1.0f);
    b->SetMass(1.0f);
    // Neither pivot has a component to take a collision, so recording is what keeps the reporting
    // on over the 20 frames.
    a->RecordCollisions(true);
    for (int frame = 0; frame < 20; ++frame)
    {
        // Runs as a physics command, so the result is written there and not from the test's own
        // thread. The lambda holds its own copies of the manager and both entities, and it
        // replaces the result each frame, so collisions cannot pile up.
        world->physicsthreads->AddCommand([manager = world->physicsthreads, a, b] {
            manager->outgoing = std::make_shared<Physics::PhysicsThreadResult>();
            manager->outgoing->collisions.push_back({a, b, Vec3(), Vec3(0, 1, 0), 1.0f, 0});
        });
        world->Update(Fast);
        // Frame 0 has no earlier step to collect. From frame 1 on a count of 0 would mean that
        // Update did not wait for the previous step.
        EXPECT_EQ(world->collisions.size(), frame == 0 ? 0u : 1u);
    }
    world.reset();
    render.Run();
}
