// Render twins of destroyed entities while the culling thread is in the middle of a pass: every render node a
// visibility list names is alive when the render thread takes the list (AddressSanitizer checks the reads), and the
// released twins go once a list made after their release has been taken.

#include "../support/DevicelessRenderThread.h"

#include "assets/GameEngine.h"
#include "culling/CameraVisibilityList.h"
#include "culling/CullingThreadManager.h"
#include "culling/VisibilityList.h"
#include "render/RenderModel.h"
#include "render/RenderNode.h"
#include "render/RenderWorld.h"
#include "render/RenderingThreadManager.h"
#include "render/frame/RenderBuffer.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"
#include "scene/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace Vornek;

namespace
{
    // The engine's render thread (inline, without a device) and a culling thread with a worker whose passes can be
    // held at the point where the views are culled and the list is not yet built.
    class HeldPasses : public Testing::DevicelessRenderThread
    {
    public:
        HeldPasses() : DevicelessRenderThread(std::make_shared<Core::CullingThreadManager>())
        {
            culling->SetTimeSource({[] { return uint64_t(0); }, [](int) {}});
            culling->SetPassHook([this] {
                std::unique_lock lock(mutex);
                paused = true;
                changed.notify_all();
                changed.wait(lock, [this] { return !holding; });
                paused = false;
            });
        }
        ~HeldPasses()
        {
            Let();
            culling->AddCommand([c = culling.get()] { c->SetTarget(0, nullptr, nullptr); });
            culling->Submit();
            culling->Finish();
        }
        HeldPasses(const HeldPasses&) = delete;
        HeldPasses& operator=(const HeldPasses&) = delete;

        void Hold()
        {
            std::lock_guard lock(mutex);
            holding = true;
        }
        void Let()
        {
            std::lock_guard lock(mutex);
            holding = false;
            changed.notify_all();
        }
        bool WaitPaused()
        {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, std::chrono::seconds(30), [this] { return paused; });
        }

    private:
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false;
        bool paused = false;
    };
}

TEST(ReleasedRenderNodes, EveryNodeAListNamesIsAliveWhenTheListIsTakenThoughItsEntityWentDuringThePass)
{
    HeldPasses threads;
    auto world = CreateWorld();
    auto camera = CreateCamera(world);
    camera->SetPosition(Vec3(0.0f, 0.0f, -30.0f));
    std::vector<std::shared_ptr<Model>> boxes;
    // Every twin made, by address, to tell a live one from a freed one.
    std::map<const Render::RenderNode*, std::weak_ptr<Render::RenderNode>> twins;
    for (int n = 0; n < 40; ++n)
    {
        boxes.push_back(CreateBox(world));
        boxes.back()->SetPosition(Vec3(float(n % 8) - 4.0f, float(n / 8) - 2.0f, 0.0f));
        const auto twin = boxes.back()->GetRenderModel();
        twins[twin.get()] = twin;
    }
    auto target = std::make_shared<Render::RenderBuffer>();
    uint64_t frames = 0;
    const auto frame = [&] {
        world->FlushOctree();
        world->SyncMovedEntities();
        threads.manager->AddCommand([&, renderworld = world->renderworld] {
            threads.manager->SetFrameState({}, {}, renderworld);
            threads.manager->SetRenderBuffer(target);
            threads.manager->SetFrameParameters(0, iVec2(64, 64), ++frames);
        });
        threads.manager->Submit();
        // A drawn frame writes the changed records; this buffer is not drawn into.
        world->renderworld->FlushNodeUpdates();
    };
    // Reads every node the world's list names, as a consumer of the list would.
    const auto namedNodes = [&] {
        size_t named = 0;
        const auto& list = world->renderworld->visibilitylist;
        if (!list)
            return named;
        for (const auto& [key, cameralist] : list->cameralists)
            for (const Render::RenderNode* node : cameralist->nodes)
            {
                if (!node)
                    continue;
                ++named;
                const auto known = twins.find(node);
                EXPECT_TRUE(known != twins.end() && !known->second.expired()) << "a list names a freed twin";
                EXPECT_GE(node->GetId(), 2);
            }
        return named;
    };
    const auto frameUntil = [&](const std::function<bool()>& done) {
        for (int tries = 0; tries < 3000 && !done(); ++tries)
        {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };

    ASSERT_TRUE(frameUntil([&] { return namedNodes() == boxes.size(); })) << "the boxes never reached a list";

    // A pass stands between culling its views and building the list; meanwhile half the boxes go, and the render
    // thread runs their twins' releases.
    threads.Hold();
    frame();
    ASSERT_TRUE(threads.WaitPaused());
    std::vector<std::weak_ptr<Render::RenderNode>> gone;
    for (size_t n = 0; n < boxes.size(); n += 2)
        gone.push_back(boxes[n]->GetRenderModel());
    for (size_t n = 0; n < boxes.size(); n += 2)
        boxes[n].reset();
    std::erase(boxes, nullptr);
    frame();
    EXPECT_TRUE(std::none_of(gone.begin(), gone.end(), [](const auto& twin) { return twin.expired(); }))
        << "released while a pass may still name them";
    threads.Let();

    // The held pass's list (it names the released twins) is taken and read, then lists made after the releases.
    ASSERT_TRUE(frameUntil([&] {
        namedNodes();
        return std::all_of(gone.begin(), gone.end(), [](const auto& twin) { return twin.expired(); });
    })) << "the released twins were never let go";
    ASSERT_TRUE(frameUntil([&] { return namedNodes() == boxes.size(); }));
}
