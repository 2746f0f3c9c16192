// The render thread's frame without a GPU: which visibility list a frame takes, what reaches the culling thread
// before its batch goes, how long released render twins live, the node id pool's end, the buffer pool and the
// default material.

#include "../culling/CullingTestSupport.h"
#include "../support/DevicelessRenderThread.h"

#include "assets/GameEngine.h"
#include "core/IDHandle.h"
#include "core/IDSystem.h"
#include "culling/CullingFrame.h"
#include "culling/CullingNode.h"
#include "culling/CullingThreadManager.h"
#include "culling/VisibilityList.h"
#include "io/Buffer.h"
#include "render/RenderCamera.h"
#include "render/RenderMaterial.h"
#include "render/RenderNode.h"
#include "render/RenderThreadResult.h"
#include "render/RenderWorld.h"
#include "render/RenderingThreadManager.h"
#include "render/frame/RenderBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

using namespace Vornek;

namespace
{
    // A culling thread that is sent batches but never runs them (no worker starts): the lists a test posts are the
    // only ones the render thread can take.
    class HeldCullingThread : public Core::CullingThreadManager
    {
    public:
        void Submit() override { ++submits; }
        int submits = 0;
    };

    // A held culling thread that lets go of every command it is sent, as if its twins had run them and dropped
    // what they held: only the render side keeps anything alive.
    class ForgettingCullingThread : public HeldCullingThread
    {
    public:
        void Submit() override
        {
            HeldCullingThread::Submit();
            current->clear();
        }
    };

    // An inline render thread with no device and the given culling thread, drawing one render world into a plain
    // render buffer.
    class FrameBench : public Testing::DevicelessRenderThread
    {
    public:
        using DevicelessRenderThread::DevicelessRenderThread;

        // One frame as the world's render step posts it; `work` runs among the frame's commands.
        std::shared_ptr<Render::RenderThreadResult> Frame(const std::function<void()>& work = {})
        {
            if (work)
                manager->AddCommand(work);
            manager->AddCommand([this] {
                manager->SetFrameState({}, {}, world);
                manager->SetRenderBuffer(target);
                manager->SetFrameParameters(0, iVec2(64, 64), ++frames);
            });
            manager->Submit();
            std::vector<std::shared_ptr<Object>> results;
            manager->GetResults(results);
            return results.empty() ? nullptr : std::dynamic_pointer_cast<Render::RenderThreadResult>(results.back());
        }

        // A list as a pass made after running culling batch `batch`, for `buffer` (the target's by default).
        std::shared_ptr<Culling::VisibilityList> Post(uint64_t batch,
                                                      std::shared_ptr<Culling::CullingBuffer> buffer = nullptr)
        {
            auto list = std::make_shared<Culling::VisibilityList>();
            list->buffer = buffer ? buffer : target->cullingbuffer;
            list->batchserial = batch;
            culling->PostResult(list);
            return list;
        }

        std::shared_ptr<Render::RenderWorld> world = std::make_shared<Render::RenderWorld>();
        std::shared_ptr<Render::RenderBuffer> target = std::make_shared<Render::RenderBuffer>();
        uint64_t frames = 0;
    };

    // A material that notes how many culling batches had been sent when its record was written.
    class NotingMaterial : public Render::RenderMaterial
    {
    public:
        explicit NotingMaterial(const Core::CullingThreadManager& culling) : culling(culling) {}
        void UpdateRecord() override { writtenafter.push_back(culling.sentbatches); }
        std::vector<uint64_t> writtenafter;

    private:
        const Core::CullingThreadManager& culling;
    };
}

TEST(RenderFrame, TwoWaitingListsTheOlderIsDrawnThisFrameAndTheNewerTheNext)
{
    FrameBench bench(std::make_shared<HeldCullingThread>());
    const auto older = bench.Post(0), newer = bench.Post(0);

    const auto first = bench.Frame();
    EXPECT_EQ(bench.world->visibilitylist, older);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->newframe);
    const auto second = bench.Frame();
    EXPECT_EQ(bench.world->visibilitylist, newer);
    // None waiting: the world keeps the list it had, and the frame brings no new one.
    const auto third = bench.Frame();
    EXPECT_EQ(bench.world->visibilitylist, newer);
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->newframe);
    EXPECT_EQ(bench.world->frame, 3u);
    EXPECT_EQ(bench.world->framecount, 3u);
}

TEST(RenderFrame, TheSkeletonIdsOfATakenListGoToThatFramesResultAndTheWorldKeepsNone)
{
    FrameBench bench(std::make_shared<HeldCullingThread>());
    bench.Post(0)->ids = std::make_shared<std::set<uint16_t>>(std::set<uint16_t>{4, 7});
    const auto first = bench.Frame();
    ASSERT_TRUE(first && first->ids);
    EXPECT_EQ(*first->ids, (std::set<uint16_t>{4, 7}));
    EXPECT_EQ(bench.world->ids, nullptr);

    // A new list that saw no skeleton: a new frame without ids. No new list: neither.
    bench.Post(0)->ids = std::make_shared<std::set<uint16_t>>();
    const auto second = bench.Frame();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->newframe);
    EXPECT_EQ(second->ids, nullptr);
    EXPECT_EQ(bench.world->ids, nullptr);
    const auto third = bench.Frame();
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->newframe);
    EXPECT_EQ(third->ids, nullptr);
}

TEST(RenderFrame, AListMadeForAnotherTargetLeavesTheWorldWithoutOne)
{
    FrameBench bench(std::make_shared<HeldCullingThread>());
    bench.Post(0);
    bench.Frame();
    ASSERT_TRUE(bench.world->visibilitylist);

    bench.Post(0, std::make_shared<Culling::CullingBuffer>(64, 64));
    const auto result = bench.Frame();
    EXPECT_FALSE(bench.world->visibilitylist);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->newframe);
}

TEST(RenderFrame, MaterialsChangedInAFrameAreWrittenBeforeItsCullingBatchGoes)
{
    auto culling = std::make_shared<HeldCullingThread>();
    FrameBench bench(culling);
    auto material = std::make_shared<NotingMaterial>(*culling);
    bench.Frame();
    bench.Frame([&] { bench.manager->pendingmaterials.insert(material); });
    bench.Frame([&] { bench.manager->pendingmaterials.insert(material); });
    // Written in frames 2 and 3, each time before that frame's batch (its culling commands with it) was sent.
    EXPECT_EQ(material->writtenafter, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(culling->sentbatches, 3u);
}

TEST(RenderFrame, WithAnInlineCullingThreadAFrameDrawsThePassMadeFromItsOwnBatch)
{
    Testing::InlineCullingThread culling;
    FrameBench bench(culling.manager);
    auto camera = std::make_shared<Render::RenderCamera>();
    bench.Frame([&] { camera->Initialize(bench.world, {}); });
    for (int frame = 1; frame <= 3; ++frame)
    {
        SCOPED_TRACE(frame);
        if (frame > 1)
            bench.Frame();
        ASSERT_TRUE(bench.world->visibilitylist);
        EXPECT_EQ(bench.world->visibilitylist->batchserial, uint64_t(frame));
        EXPECT_TRUE(bench.world->visibilitylist->Find(camera.get()));
        EXPECT_EQ(bench.manager->listserial, bench.world->visibilitylist->Find(camera.get())->serial);
    }
}

TEST(RenderFrame, AReleasedNodeLivesUntilAListMadeAfterItsReleaseRanIsTaken)
{
    auto culling = std::make_shared<HeldCullingThread>();
    FrameBench bench(culling);
    auto node = std::make_shared<Render::RenderNode>(1);
    node->LinkCullingTwin();
    const std::weak_ptr<Render::RenderNode> watch = node;
    // Each frame writes the records of the changed nodes, as a drawn frame does.
    bench.Frame([&, twin = node] { twin->SetWorld(bench.world); });
    bench.world->FlushNodeUpdates();
    // Released in frame 2: its culling twin's release goes with batch 2.
    bench.Frame([twin = std::move(node)] { twin->Release(); });
    bench.world->FlushNodeUpdates();
    EXPECT_FALSE(watch.expired());

    struct Step
    {
        uint64_t listbatch;
        bool alive;
    };
    // Lists made before batch 2 ran may name the node; the first made after it lets the node go.
    for (const Step& step : {Step{0, true}, Step{1, true}, Step{2, false}})
    {
        SCOPED_TRACE(step.listbatch);
        bench.Post(step.listbatch);
        bench.Frame();
        bench.world->FlushNodeUpdates();
        EXPECT_EQ(!watch.expired(), step.alive);
    }
}

// A view's list takes no share of a node's id handle: the ids a node gives up, by its release or by taking a
// larger block, stay out of the pool until no list made before the culling thread ran that batch can be taken.
TEST(RenderFrame, IdsANodeGivesUpStayTakenUntilAListMadeAfterThatBatchRanIsTaken)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::shared_ptr<Render::RenderNode>&)> giveup;
    };
    const Case cases[] = {
        {"released", [](const std::shared_ptr<Render::RenderNode>& node) { node->Release(); }},
        {"replaced by a larger block",
         [](const std::shared_ptr<Render::RenderNode>& node) {
             node->idcount = 3;
             node->AllocateID();
         }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        auto culling = std::make_shared<ForgettingCullingThread>();
        FrameBench bench(culling);
        const Core::IDSystem& pool = *bench.manager->nodeids;
        auto node = std::make_shared<Render::RenderNode>(1);
        node->LinkCullingTwin();
        bench.Frame([&, twin = node] { twin->SetWorld(bench.world); });
        bench.world->FlushNodeUpdates();
        const int32_t given = node->GetId();
        ASSERT_GE(given, 2);
        // Free: above the high-water mark (the top run came back) or in a free run below it.
        const auto isfree = [&pool, given] {
            if (given >= pool.GetNext())
                return true;
            const auto runs = pool.GetFreeRuns();
            const auto run = runs.upper_bound(given);
            return run != runs.begin() && std::prev(run)->first + std::prev(run)->second > given;
        };
        // Given up in frame 2: what tells the culling twin goes with batch 2.
        bench.Frame([&] { test.giveup(node); });
        bench.world->FlushNodeUpdates();
        node.reset();
        EXPECT_FALSE(isfree());

        for (const uint64_t listbatch : {0u, 1u, 2u})
        {
            SCOPED_TRACE(listbatch);
            bench.Post(listbatch);
            bench.Frame();
            bench.world->FlushNodeUpdates();
            EXPECT_EQ(isfree(), listbatch == 2) << "lists made before batch 2 ran may name id " << given;
        }
    }
}

TEST(RenderFrame, NodeIdsEndAt65536AndANodeFindingThePoolFullIsNotDrawnAndSaysSo)
{
    Testing::InlineCullingThread culling;
    FrameBench bench(culling.manager);
    Core::IDSystem& pool = *bench.manager->nodeids;
    // Ids 0 and 1 are the world block's; everything up to the last id is taken.
    EXPECT_EQ(pool.GetNext(), 2);
    const int32_t filler = pool.Allocate(Core::RenderingThreadManager::NodeIdCapacity - 3);
    ASSERT_EQ(filler, 2);
    auto last = std::make_shared<Render::RenderNode>(1), extra = std::make_shared<Render::RenderNode>(1);
    auto camera = std::make_shared<Render::RenderCamera>();
    testing::internal::CaptureStderr();
    bench.Frame([&] {
        last->SetWorld(bench.world);
        extra->SetWorld(bench.world);
        camera->Initialize(bench.world, {});
    });
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(last->GetId(), 65535);
    EXPECT_EQ(last->cullingnode->id, 65535);
    // Full: no ids, none on the culling side, so no list names a record the node does not write.
    EXPECT_EQ(extra->GetId(), -1);
    EXPECT_FALSE(extra->cullingnode->idhandle);
    EXPECT_LE(extra->cullingnode->id, 0);
    EXPECT_EQ(camera->GetId(), -1);
    EXPECT_EQ(errors.find("Error: The instance id pool is full (65536 ids)"), 0u) << errors;
    EXPECT_EQ(errors.find("Error:", 1), std::string::npos) << "said once: " << errors;

    // Ids that come back are handed out again.
    pool.Release(filler);
    auto later = std::make_shared<Render::RenderNode>(1);
    bench.Frame([&] { later->SetWorld(bench.world); });
    EXPECT_EQ(later->GetId(), 2);
}

TEST(RenderingThreadManager, RequestBufferTakesAPooledBufferOfThatSizeOrMakesOne)
{
    Core::RenderingThreadManager manager;
    const auto fresh = manager.RequestBuffer(64);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->GetSize(), 64u);

    const auto small = CreateBuffer(16), exact = CreateBuffer(64), large = CreateBuffer(128);
    for (const auto& buffer : {small, exact, large})
        manager.RecycleBuffer(buffer);
    EXPECT_EQ(manager.RequestBuffer(64), exact);
    EXPECT_EQ(manager.bufferpool, (std::vector<std::shared_ptr<Buffer>>{small, large}));
    // No buffer of the size: a new one, and the pooled ones stay with the pool alone.
    const auto other = manager.RequestBuffer(100);
    EXPECT_EQ(other->GetSize(), 100u);
    EXPECT_NE(other, large);
    EXPECT_EQ(manager.bufferpool.size(), 2u);
}

TEST(RenderingThreadManager, TheDefaultMaterialIsMadeOnFirstUseWithAMaterialIndex)
{
    Testing::InlineCullingThread culling;
    FrameBench bench(culling.manager);
    const auto material = bench.manager->GetDefaultMaterial();
    ASSERT_TRUE(material);
    EXPECT_GT(material->GetIndex(), 0);
    EXPECT_EQ(bench.manager->GetDefaultMaterial(), material);
    EXPECT_EQ(bench.manager->defaultmaterial, material);
    // The culling thread gives it to surfaces without a material of their own.
    culling.Pass();
    EXPECT_EQ(culling.manager->defaultmaterial, material->cullingmaterial);
}
