/*
 * Exercises the path by which commands reach the physics thread and results come back. Commands
 * are gathered in a batch, Submit or a world's Update hands the batch over, and a later wait or
 * Update picks up its result. The tests cover a command that throws, a world that is not
 * simulating, a manager running on its own thread, and several separate worlds stepped at once.
 */
#include "PhysicsTestSupport.h"

#include "../support/RecordingRenderThread.h"

#include "core/Print.h"
#include "physics/PhysicsThreadManager.h"
#include "scene/Pivot.h"
#include "scene/World.h"

#include <thread>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Returns an empty string when nothing was thrown, so "" in the checks below stands for
    // success. Exceptions not derived from std::exception pass through and fail the test.
    std::string ErrorOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const std::exception& failure)
        {
            return failure.what();
        }
        return "";
    }
}

// The step still runs and posts its result, so the world reports the error once and goes on.
TEST(PhysicsThreadTest, AThrowingCommandStillEndsInAResult)
{
    RecordingRenderThread render;
    auto world = CreateWorld();
    world->Update();
    world->physicsthreads->AddCommand([] { RuntimeError("Assert failed."); });
    bool ranafter = false;
    world->physicsthreads->AddCommand([&ranafter] { ranafter = true; });
    // Hands the batch over. The error must not surface yet, as nothing catches it on this line; it
    // comes out of the next Update, and the two after that show it is not repeated.
    world->Update();
    EXPECT_EQ(ErrorOf([&] { world->Update(); }), "Assert failed.");
    EXPECT_TRUE(ranafter) << "the rest of the batch ran";
    EXPECT_EQ(ErrorOf([&] { world->Update(); }), "");
    EXPECT_EQ(ErrorOf([&] { world->Update(); }), "");
    world.reset();
}

TEST(PhysicsThreadTest, AWorldThatDoesNotSimulatePostsEmptyResults)
{
    auto owner = Physics::CreatePhysicsThreadManager();
    auto& manager = *owner;
    manager.SetInline(true);
    manager.world = std::make_shared<Physics::PhysicsWorld>();
    manager.world->engine = 0;
    manager.AddCommand([&] { manager.SetStepSettings({}); });
    manager.Submit();
    EXPECT_EQ(manager.WaitResult(), nullptr);
    manager.world->engine = 1;
    manager.AddCommand([&] { manager.SetStepSettings({60, 7, 1, 0, 1}); });
    manager.Submit();
    // The cast yields null both for a missing result and for one of another type, so the ASSERT
    // below covers the two cases. The 7 in the settings must come back as the frame stamp.
    auto result = std::dynamic_pointer_cast<Physics::PhysicsThreadResult>(manager.WaitResult());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->framestamp, 7u);
    EXPECT_TRUE(result->descriptions.empty());
    EXPECT_TRUE(result->collisions.empty());
}

// Each world steps its own Bullet world on its own thread; run under ThreadSanitizer this shows they share nothing.
TEST(PhysicsThreadTest, WorldsStepConcurrentlyOnTheirOwnThreads)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never reallocates under them. Each thread
    // writes its own element, and the joins come before the reads, so no lock is needed.
    std::vector<float> heights(3);
    for (size_t n = 0; n < heights.size(); ++n)
        threads.emplace_back([&heights, n] {
            Simulation simulation;
            simulation.Body(BoxShape(Vec3(40, 1, 40)), 0.0f, Vec3());
            std::shared_ptr<Physics::PhysicsNode> last;
            // Lays boxes in rows of seven, 2 apart along x and 2 apart in height; k / 7 is a
            // whole-number division. The last box, k = 49, starts row seven at x -7 and y 15.
            for (int k = 0; k < 50; ++k)
                last = simulation.Body(BoxShape(Vec3(1, 1, 1)), 1.0f, Vec3(float(k % 7) * 2 - 7, 1 + float(k / 7) * 2, 0));
            simulation.Step(120);
            heights[n] = last->GetMatrix().t.y;
        });
    for (auto& thread : threads)
        thread.join();
    // Compared exactly, without a tolerance: equal scenes stepped by equal amounts must agree to
    // the last bit.
    EXPECT_EQ(heights[0], heights[1]) << "the same scene steps the same way in every world";
    EXPECT_EQ(heights[0], heights[2]);
}

// A new manager runs its batches on a thread of its own, started by the first Submit, and its results are waited
// for.
TEST(PhysicsThreadTest, ACreatedManagerStepsOnItsOwnThread)
{
    auto manager = Physics::CreatePhysicsThreadManager();
    EXPECT_NE(manager, Physics::CreatePhysicsThreadManager());
    manager->world = std::make_shared<Physics::PhysicsWorld>();
    // Written on the manager's thread and read after WaitResult has returned, by which time the
    // batch is done.
    std::thread::id ran;
    manager->AddCommand([&] {
        ran = std::this_thread::get_id();
        manager->SetStepSettings({60, 3, 1, 0, 1});
    });
    // A command is already queued here, but without a Submit there is no batch to wait for, so the
    // call must return and not block.
    EXPECT_EQ(manager->WaitResult(), nullptr) << "nothing submitted: no wait";
    manager->Submit();
    auto result = std::dynamic_pointer_cast<Physics::PhysicsThreadResult>(manager->WaitResult());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->framestamp, 3u);
    EXPECT_NE(ran, std::this_thread::get_id());
    manager->Finish();
}
