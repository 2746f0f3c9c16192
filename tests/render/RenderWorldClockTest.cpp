// A render world's frame clock: how far between their previous and newest transform the nodes that moved in the last
// batch are drawn, worked out here from the times alone (0.06 a millisecond from a reference pulled half-way towards
// each batch plus half a 60 Hz step), and the frames between batches that draw them further on.

#include "assets/GameEngine.h"
#include "render/RenderNode.h"
#include "render/RenderingThreadManager.h"
#include "render/RenderWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace Vornek;
using Render::RenderNode;
using Render::RenderWorld;

namespace
{
    // The engine's multithreaded setting for the test's duration.
    class Threading
    {
    public:
        explicit Threading(bool on) : engine(*Core::GetGameEngine()), kept(engine.multithreaded)
        {
            engine.multithreaded = on;
        }
        ~Threading() { engine.multithreaded = kept; }
        Threading(const Threading&) = delete;
        Threading& operator=(const Threading&) = delete;

    private:
        Core::GameEngine& engine;
        bool kept;
    };

    // A world whose clock reads `now`.
    struct ClockedWorld
    {
        ClockedWorld()
        {
            world->clock = [this] { return now; };
        }
        // A batch ran, then the frame's clock.
        void Batch(double at)
        {
            world->batchdone = true;
            Frame(at);
        }
        void Frame(double at)
        {
            now = at;
            world->Update();
        }
        double now = 0.0;
        std::shared_ptr<RenderWorld> world = std::make_shared<RenderWorld>();
    };

    Mat4 Translation(Vec3 position)
    {
        Mat4 m;
        m.t = Vec4(position, 1);
        return m;
    }

    void Move(RenderNode& node, Vec3 position)
    {
        node.SetMatrix(Translation(position), position, Quat(), Vec3(1.0f), Vec4(1.0f), Vec3(), Vec3());
    }

    float BlockFloat(RenderWorld& world, size_t word)
    {
        const auto block = world.FillWorldBlock();
        float value;
        std::memcpy(&value, &block[word], 4);
        return value;
    }
}

TEST(RenderWorldClock, TheTweenRunsFromZeroToOneOverOneStepAfterEachBatch)
{
    Threading threading(true);
    ClockedWorld clocked;
    RenderWorld& world = *clocked.world;

    clocked.Frame(1000.0);
    EXPECT_EQ(world.tween, 0.0f) << "the first update anchors the reference at its own time";
    EXPECT_EQ(world.tweenreference, 1000.0);
    EXPECT_FALSE(world.batchdone);

    // Frames without a batch measure from the reference.
    clocked.Frame(1005.0);
    EXPECT_FLOAT_EQ(world.tween, float(5.0 * 0.06));
    EXPECT_EQ(BlockFloat(world, 1), world.tween) << "word 1 of the world block";
    EXPECT_EQ(world.FillWorldBlock()[0], uint32_t(int64_t(1005.0 - world.starttime)))
        << "word 0: the clock's time since the world was made";
    clocked.Frame(1017.0);
    EXPECT_EQ(world.tween, 1.0f) << "17 ms or more without a batch";
    clocked.Frame(1500.0);
    EXPECT_EQ(world.tween, 1.0f);

    // A batch: measured from the old reference, which moves half-way towards the batch plus half a step.
    struct Step
    {
        double at;
        bool batch;
    };
    double reference = world.tweenreference;
    for (const Step step : {Step{1510.0, true}, Step{1512.0, false}, Step{1520.0, true}, Step{1521.0, true},
                            Step{1540.0, false}})
    {
        SCOPED_TRACE(step.at);
        const double elapsed = step.at - reference;
        if (step.batch)
        {
            reference = (step.at + reference) * 0.5 + 8.333333333333334;
            clocked.Batch(step.at);
        }
        else
            clocked.Frame(step.at);
        EXPECT_EQ(world.tween, std::clamp(float(elapsed * 0.06), 0.0f, 1.0f));
        EXPECT_EQ(world.tweenreference, reference);
        EXPECT_EQ(world.time, step.at);
    }
}

TEST(RenderWorldClock, WithoutThreadsEveryFrameDrawsTheNewestTransforms)
{
    Threading threading(false);
    ClockedWorld clocked;
    clocked.Frame(1000.0);
    EXPECT_EQ(clocked.world->tween, 1.0f) << "the first update too";
    clocked.Batch(1004.0);
    EXPECT_EQ(clocked.world->tween, 1.0f);
    EXPECT_EQ(BlockFloat(*clocked.world, 1), 1.0f);
}

// A node that moved in a batch glides over the frames that follow without another batch, and stops at its newest
// place; the next batch first puts it there for good, and it leaves the motion list.
TEST(RenderWorldClock, AMovingNodeGlidesBetweenBatchesAndComesToRestAtItsNewestPlace)
{
    Threading threading(true);
    ClockedWorld clocked;
    RenderWorld& world = *clocked.world;
    auto node = std::make_shared<RenderNode>(1);
    node->SetWorld(clocked.world);
    Move(*node, Vec3(0, 0, 0));
    clocked.Frame(1000.0);
    ++world.framecount;
    world.SettleMotion();

    Move(*node, Vec3(2, 0, 0));
    ASSERT_EQ(world.motionlist.size(), 1u);
    // The batch's frame measures from the old reference; the frames after it from the new one.
    const double first = world.tweenreference + 4.0;
    const double reference = (first + world.tweenreference) * 0.5 + 8.333333333333334;
    for (const double at : {first, reference + 4.0, reference + 10.0, reference + 30.0})
    {
        SCOPED_TRACE(at);
        const double from = at == first ? world.tweenreference : reference;
        if (at == first)
            clocked.Batch(at);
        else
            clocked.Frame(at);
        const float tween = std::clamp(float((at - from) * 0.06), 0.0f, 1.0f);
        EXPECT_EQ(world.tween, tween);
        EXPECT_FLOAT_EQ(node->GetInstanceData()[12], 2.0f * tween) << "the record the frame uploads";
        EXPECT_FLOAT_EQ(node->GetRenderMatrix().t.x, 2.0f * tween);
        EXPECT_EQ(world.motionlist.size(), 1u) << "still moving until the next batch";
        ++world.framecount;
    }
    EXPECT_EQ(node->GetInstanceData()[12], 2.0f) << "at rest at its newest place";

    // Drawn short of its newest place, then the next batch comes: the node stands at its newest transform before
    // the batch's commands run.
    Move(*node, Vec3(4, 0, 0));
    clocked.Batch(world.tweenreference + 5.0);
    ASSERT_LT(world.tween, 1.0f);
    ASSERT_LT(node->GetInstanceData()[12], 4.0f);
    world.SettleMotion();
    EXPECT_EQ(node->GetInstanceData()[12], 4.0f);
    EXPECT_TRUE(world.motionlist.empty());
}

// Before a batch runs, the moving nodes of the frame's world and of each of its sub-worlds (listed as often as they
// were added) stand at their newest transforms and leave the motion lists.
TEST(RenderWorldClock, BeforeABatchTheSubWorldsMovingNodesReachTheirNewestTransformsToo)
{
    Threading threading(true);
    ClockedWorld clocked, sub;
    clocked.world->AddSubWorld(sub.world);
    clocked.world->AddSubWorld(sub.world);
    EXPECT_EQ(clocked.world->GetSubWorlds().size(), 2u) << "added twice, listed twice";

    auto node = std::make_shared<RenderNode>(1);
    node->SetWorld(sub.world);
    Move(*node, Vec3(0, 0, 0));
    sub.Frame(1000.0);
    ++sub.world->framecount;
    sub.world->SettleMotion();
    Move(*node, Vec3(2, 0, 0));
    sub.Batch(sub.world->tweenreference + 4.0);
    ASSERT_LT(node->GetInstanceData()[12], 2.0f) << "drawn short of its newest place";

    auto manager = std::make_shared<Core::RenderingThreadManager>();
    manager->makesdevice = false;
    manager->currentrenderworld = clocked.world;
    manager->framevalue = 2;
    manager->BeginUpdate();
    EXPECT_EQ(node->GetInstanceData()[12], 2.0f);
    EXPECT_TRUE(sub.world->motionlist.empty());
    manager->currentrenderworld.reset();
}
