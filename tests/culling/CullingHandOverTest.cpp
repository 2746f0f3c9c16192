// What the culling thread hands the render thread: the order in which a pass culls the worlds, what its culling
// time counts, the batch each list was made after, and which posted list the render thread takes.

#include "CullingTestSupport.h"

#include "culling/CullingFrame.h"
#include "render/RenderWorld.h"
#include "render/frame/RenderBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vornek;
using namespace Vornek::Culling;
using namespace Vornek::Testing;

namespace
{
    // A camera that notes the world it is culled for, in order, and culls nothing.
    class NotingCamera : public CullingCamera
    {
    public:
        NotingCamera(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
        std::shared_ptr<CameraVisibilityList> Cull(const std::shared_ptr<CullingWorld>&,
                                                   const std::shared_ptr<CullingBuffer>&, VisibilityList&) override
        {
            log.push_back(name);
            return nullptr;
        }
        using CullingCamera::Cull;

    private:
        std::vector<std::string>& log;
        std::string name;
    };
}

TEST(CullingThreadManager, APassCullsTheSubWorldsInTheirOrderAndThenTheWorld)
{
    InlineCullingThread thread;
    std::vector<std::string> log;
    auto world = std::make_shared<CullingWorld>();
    std::vector<std::shared_ptr<CullingWorld>> subs;
    std::vector<std::shared_ptr<NotingCamera>> cameras;
    const auto camera = [&](const std::shared_ptr<CullingWorld>& in, const std::string& name) {
        cameras.push_back(std::make_shared<NotingCamera>(log, name));
        cameras.back()->SetWorld(in);
    };
    camera(world, "world");
    for (const char* name : {"second", "first", "third"})
    {
        subs.push_back(std::make_shared<CullingWorld>());
        camera(subs.back(), name);
    }
    // Added in an order other than their making.
    for (size_t index : {1u, 0u, 2u})
        world->AddSubWorld(subs[index]);
    auto buffer = std::make_shared<CullingBuffer>(64, 64);
    thread.manager->AddCommand([&] { thread.manager->SetTarget(1, world, buffer); });

    const auto list = thread.Pass();

    ASSERT_TRUE(list);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "third", "world"}));
    EXPECT_FALSE(thread.manager->HasResults()) << "one list a pass";
}

TEST(CullingThreadManager, TheCullingTimeCountsTheViewsAndNotWhatComesAfterThem)
{
    InlineCullingThread thread;
    // The clock moves 7 ms a reading; whatever runs after the views are culled (the test hook stands where the list
    // is built) moves it 500 ms more.
    uint64_t now = 1000;
    thread.manager->SetTimeSource({[&now] { return now += 7; }, [](int) {}});
    thread.manager->SetPassHook([&now] { now += 500; });
    auto world = std::make_shared<CullingWorld>();
    TestCamera camera;
    camera.culled->SetWorld(world);
    auto buffer = std::make_shared<CullingBuffer>(64, 64);
    thread.manager->AddCommand([&] { thread.manager->SetTarget(1, world, buffer); });

    const auto list = thread.Pass();

    ASSERT_TRUE(list);
    EXPECT_EQ(list->stats.cullingtime, 7);
}

TEST(CullingFrame, EachListCarriesTheNewestBatchItWasMadeAfterAndTheOldestIsTakenFirst)
{
    // A pass per send, each list kept waiting: the render thread takes them oldest first, one a call.
    InlineCullingThread thread;
    auto renderworld = std::make_shared<Render::RenderWorld>();
    auto target = std::make_shared<Render::RenderBuffer>();
    TestCamera camera;
    camera.culled->SetWorld(renderworld->cullingworld);
    std::vector<uint64_t> sent;
    for (int64_t frame = 1; frame <= 3; ++frame)
        sent.push_back(SendCullingData(*thread.manager, frame, renderworld, target, iVec2(64, 64)));
    EXPECT_EQ(sent, (std::vector<uint64_t>{1, 2, 3}));

    for (uint64_t batch : sent)
    {
        SCOPED_TRACE(batch);
        const auto list = TakeVisibilityList(*thread.manager, target);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->batchserial, batch);
    }
    EXPECT_FALSE(TakeOldestVisibilityList(*thread.manager));
}
